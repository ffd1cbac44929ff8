#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavisk {

class PresentationDocument;

// A placeholder without a frame of its own takes its position from the
// placeholder of its layout that it matches (by type for titles, dates, footers
// and slide numbers, by index for the rest). On a pasted slide whose new layout
// has no such counterpart, the placeholder would lose its position; it keeps the
// one it had in the source: its source layout's frame, else the source master's.
struct PlaceholderAnchors {
    // What each placeholder of a slide had of its own as pasted, in document
    // order: what `release` needs to undo `anchor` without the source slide.
    struct Original {
        bool frame = false;
        bool autofit = false;
        std::optional<std::string> idx;
    };
    using Originals = std::vector<Original>;

    // The placeholders of a layout and of its master, read once for all the
    // slides anchored on that layout while neither part changes.
    struct Design;

    // Gives the unmatched placeholders of `outputSlide` (as pasted, still in the
    // source's coordinates) an explicit frame. Returns how many were anchored.
    // Placeholders that leave shrinking text on overflow to the design get the
    // design's choice written on themselves. A placeholder whose index the layout gives to a placeholder of another
    // kind (a body with the index of the slide number) gets a free index too, so
    // that it does not take that placeholder's place and look.
    // `originals` receives the placeholders as they were before.
    static int anchor(const PresentationDocument& source, const std::string& sourceLayout, PresentationDocument& output,
                      const std::string& outputSlide, Originals& originals);
    // Reads the design of an output layout for the slides pasted onto it, before
    // anything of a paste is written: a layout that cannot be read (a damaged
    // base deck) fails the paste while the output is still as it was.
    static void prepare(PresentationDocument& output, const std::string& layoutPart);

    // Undoes `anchor` before the slide goes back onto its source layout: frames
    // and autofit choices the placeholders did not have are removed and indexes
    // are those they had.
    static void release(const Originals& originals, PresentationDocument& output, const std::string& outputSlide);
};

} // namespace tavisk
