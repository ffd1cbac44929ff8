#pragma once

#include <map>
#include <string>

namespace tavisk {

class PresentationDocument;
class MergeTarget;
struct SourceImport;

// Keep-source formatting: brings a source's layout with its master and theme
// into the output and puts an output slide on it. Only layouts that slides use
// are imported, and a design already present in the output (compared by
// content, not by name) is used again instead of being added twice.
class DesignImporter {
public:
    // Puts output slide `slidePart` on the design (`masterPart` of `source`):
    // the slide's own source layout when it belongs to that master, else the
    // master's layout that fits the slide best.
    static void apply(PresentationDocument& output, const std::string& slidePart, PresentationDocument& source,
                      const std::string& masterPart);

    // The output copy of a source layout (and of its master and theme).
    static std::string importLayout(PresentationDocument& output, PresentationDocument& source, const std::string& layoutPart);
    static std::string importMaster(PresentationDocument& output, PresentationDocument& source, const std::string& masterPart);

    // Content key of a design part: its XML without creation ids and
    // relationship ids, with what the relationships point at folded in.
    static std::string designKey(const PresentationDocument& document, const std::string& part);
};

} // namespace tavisk
