#pragma once
// The slides of a merge's result, in the order the engine writes them, worked
// out from the job alone (no deck is opened): the base deck's slides first,
// then for each checked source its title slide (when title slides are on) and
// the slides its selection takes. Counts that are not known yet leave the
// source without slides and the numbers after it unknown.

#include "merge/MergeOptions.h"
#include "merge/SlideSelection.h"

#include <optional>
#include <string>
#include <vector>

namespace tavisk {

// One row of the job.
struct ResultSource {
    std::string path;
    bool checked = true;
    SlideSelection slides;
    // The deck's slide count; nothing while it is not known.
    std::optional<int> count;
};

struct ResultSlide {
    enum class Kind { Base, Title, Source };
    Kind kind = Kind::Source;
    // The slide's number in its own deck (1-based); 0 for a title slide.
    int slide = 0;
    // Its number in the result (1-based); 0 while an earlier count is unknown.
    int number = 0;
};

struct ResultGroup {
    // The source's index in the job's rows; -1 for the base deck.
    int source = -1;
    std::string path;
    std::optional<int> count;
    // The selection takes none of the deck's slides, so the merge fails the
    // source (a deck without slides taken whole adds nothing and is no failure).
    bool selectsNone = false;
    // The slides the result takes from it, in their order there.
    std::vector<ResultSlide> slides;
};

// The groups of the result: the base deck's (when `options.basePath` names
// one, with `baseCount` slides), then one for each checked source in order.
std::vector<ResultGroup> ResultSlides(const std::vector<ResultSource>& sources, const MergeOptions& options,
                                      std::optional<int> baseCount);

// The selection that takes `slides` in that order from a deck of `count`
// slides: every slide when they are 1 to `count` in order. `slides` is not empty.
SlideSelection SelectionOfSlides(const std::vector<int>& slides, int count);

// `selection` with `slide` taken in (placed before the first slide it takes
// with a higher number) or left out; nothing when no slide would be left.
std::optional<SlideSelection> ToggleSlide(const SlideSelection& selection, int count, int slide);

// The text of a title slide before the source at `path`: its file name without
// the extension, as the engine writes it.
std::string TitleSlideText(const std::string& path);

} // namespace tavisk
