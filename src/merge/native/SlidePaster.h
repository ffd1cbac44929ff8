#pragma once

#include <string>

namespace tavisk {

class PresentationDocument;
struct ClipboardSlide;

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
