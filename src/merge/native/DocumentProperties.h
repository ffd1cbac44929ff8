#pragma once

#include <ctime>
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
};

} // namespace tavisk
