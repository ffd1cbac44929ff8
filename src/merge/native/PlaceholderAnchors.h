#pragma once

#include <string>

namespace tavisk {

class PresentationDocument;

// A placeholder without a frame of its own takes its position from the
// placeholder of its layout that it matches (by type for titles, dates, footers
// and slide numbers, by index for the rest). On a pasted slide whose new layout
// has no such counterpart, the placeholder would lose its position; it keeps the
// one it had in the source: its source layout's frame, else the source master's.
struct PlaceholderAnchors {
    // Gives the unmatched placeholders of `outputSlide` (as pasted, still in the
    // source's coordinates) an explicit frame. Returns how many were anchored.
    // Placeholders that leave shrinking text on overflow to the design get the
    // design's choice written on themselves. A placeholder whose index the layout gives to a placeholder of another
    // kind (a body with the index of the slide number) gets a free index too, so
    // that it does not take that placeholder's place and look.
    static int anchor(const PresentationDocument& source, const std::string& sourceLayout, PresentationDocument& output,
                      const std::string& outputSlide);

    // Undoes `anchor` before the slide goes back onto its source layout: frames
    // and autofit choices the source slide did not have are removed and indexes
    // are those of the source.
    static void release(const PresentationDocument& source, const std::string& sourceSlide, PresentationDocument& output,
                        const std::string& outputSlide);
};

} // namespace tavisk
