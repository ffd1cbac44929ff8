#pragma once

#include "merge/native/BlankTemplate.h"
#include "merge/native/MergeNotes.h"
#include "merge/native/PlaceholderAnchors.h"

#include <cstdint>
#include <map>
#include <string>

namespace tavisk {

class PresentationDocument;
class MergeTarget;
struct ClipboardSlide;
struct SourceImport;

// Everything one paste works with. A pass that changes the pasted slide after
// its closure is copied (fitting a slide of another size, say) finds here the
// parts it may touch and both slide sizes.
struct PasteContext {
    PasteContext(PresentationDocument& from, PresentationDocument& to, MergeTarget& merge, SourceImport& record)
        : source(from)
        , output(to)
        , target(merge)
        , import(record)
    {
    }

    PresentationDocument& source;
    PresentationDocument& output;
    MergeTarget& target;
    SourceImport& import;
    std::string sourceSlide;
    std::string outputSlide;
    std::uint32_t slideId = 0;
    std::uint32_t creationId = 0;
    std::string sourceLayout;                       // empty when the slide had none
    SlideSize sourceSize;
    SlideSize outputSize;                           // after the first source set it
    std::map<std::string, std::string> copiedParts; // folded source part -> output part
    PlaceholderAnchors::Originals placeholders;     // as pasted, before anchoring
    SlideScan scan;                                 // of the source slide, for the merge notes
};

// Slides.Paste on the native backend: the copied slide becomes the last slide
// of the output, with everything it references, on the output's master and
// the layout of the same kind (destination formatting). Keep-source
// formatting is applied afterwards through Slide.SetDesign (DesignImporter).
class SlidePaster {
public:
    // Returns the new slide's part name.
    static std::string paste(PresentationDocument& output, const ClipboardSlide& copied);

    // The layout of the output's first master a slide of `source` goes onto.
    static std::string destinationLayout(PresentationDocument& output, PresentationDocument& source,
                                         const std::string& sourceLayout, const std::string& sourceSlide);
};

} // namespace tavisk
