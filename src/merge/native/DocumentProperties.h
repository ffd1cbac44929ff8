#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <ctime>
#include <map>
#include <string>

namespace tavisk {

class PresentationDocument;

// docProps/app.xml and docProps/core.xml of a document about to be saved:
// app.xml is written anew from the package (slide, notes and hidden-slide
// counts, themes and slide titles); core.xml keeps what it says and gets the
// new modification time.
struct DocumentProperties {
    static void update(PresentationDocument& document, std::time_t now);

    // "2024-05-01T12:00:00Z"
    static std::string w3cTime(std::time_t time);
    // The title text of a slide part, from its title placeholder.
    static std::string slideTitle(const PresentationDocument& document, const std::string& slidePart);

    // What app.xml says of one slide, as of one revision of its part.
    struct SlideSummary {
        std::uint64_t revision = 0;
        bool hidden = false;
        std::string title;
    };
    // Slide part name -> summary.
    using SlideSummaries = std::map<std::string, SlideSummary>;
    static SlideSummary summarize(const pugi::xml_document& slide);
    // Sums up the document's slides as its package lets go of their parsed
    // parts, so that a save does not parse them again.
    static void watchSlides(PresentationDocument& document);
};

} // namespace tavisk
