#pragma once

#include <pugixml.hpp>

#include <string>

namespace tavisk {

class PresentationDocument;

// A slide's background: its own p:bg, or the one it inherits from its layout
// or master.
struct SlideBackground {
    static bool hasOwnBackground(const PresentationDocument& document, const std::string& slide);
    static void removeOwnBackground(PresentationDocument& document, const std::string& slide);
    // Gives the slide a p:bg of its own, a copy of the one it shows now
    // (pictures it uses are related to the slide as well).
    static void ensureOwnBackground(PresentationDocument& document, const std::string& slide);
    // The part whose p:bg the slide shows (the slide, its layout or its master).
    static std::string effectiveOwner(const PresentationDocument& document, const std::string& slide);
};

// The p:bg of an XML part's p:cSld, if any.
pugi::xml_node backgroundElement(const pugi::xml_document& xml);

} // namespace tavisk
