#pragma once

#include <string>

namespace tavisk {

class PresentationDocument;

// Slides.AddTitleSlide on the native backend.
struct TitleSlide {
    // Appends a slide on the title layout of the output's first slide master
    // (else its first layout with a title placeholder, else its first layout)
    // whose one shape is a title placeholder holding `title`; returns its part.
    static std::string add(PresentationDocument& output, const std::string& title);
};

} // namespace tavisk
