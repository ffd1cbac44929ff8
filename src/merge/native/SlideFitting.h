#pragma once

#include "merge/native/SlideScaler.h"

#include <map>
#include <string>

namespace tavisk {

class PresentationDocument;

// Slides of a source whose slide size differs from the output's are fitted
// to the output: the copies the paste and the design import make are scaled
// and centred (SlideScaler). Every part a copy made is new to the output and
// used by that copy alone, so scaling it there scales it exactly once; a
// layout or master is imported (and scaled) once per source and size.
struct SlideFitting {
    // The fit of slides of `source` into `output` (identity for the same size).
    static SlideTransform slideTransform(const PresentationDocument& source, const PresentationDocument& output);

    // Scales the XML parts of one copy run (folded source part -> output part):
    // slides, layouts and masters to the slide size, notes pages, the notes
    // master and the handout master to the notes size (handouts are printed on
    // the notes page), and diagram drawings and charts with the frame that
    // shows them.
    // Layouts and masters also get the source's default text sizes pinned
    // (SlideScaler::pinTextDefaults). Media and other parts are left alone.
    static void fitCopiedParts(PresentationDocument& source, PresentationDocument& output,
                               const std::map<std::string, std::string>& copiedParts);

    // Keep-source formatting of a fitted slide: text that takes its size from
    // the source's presentation-wide defaults gets those sizes, scaled, written
    // into its own list style. Nothing happens for slides of another source or
    // of the output's own size.
    static void pinTextDefaults(PresentationDocument& source, PresentationDocument& output, const std::string& outputSlide);
};

} // namespace tavisk
