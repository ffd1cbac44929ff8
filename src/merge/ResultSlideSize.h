#pragma once
// The slide size a merge's output will have, worked out before the merge from
// the sources' outlines (ReadDeckOutline) and the size choice, and how many
// sources will be fitted to it. Front ends show it while the list is edited.

#include "merge/MergeOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavisk {

// A slide size in EMU.
struct SlideExtent {
    std::int64_t width = 0;
    std::int64_t height = 0;

    bool operator==(const SlideExtent&) const = default;
};

struct ResultSlideSize {
    // Where the size comes from.
    enum class From { FirstDeck, BaseDeck, Largest, Fixed };
    From from = From::FirstDeck;
    // Nothing while the deck that gives it is not known (a legacy deck before
    // its conversion, a file that cannot be read, no deck at all).
    std::optional<SlideExtent> size;
    // Sources of a known size other than the result's: their slides are fitted.
    int fitted = 0;
    // Sources whose size is not known beforehand.
    int unknown = 0;

    bool operator==(const ResultSlideSize&) const = default;
};

// The output's size as the engine chooses it: a base deck's size when there is
// one, else the choice's rule applied to the sources in merge order (`sources`:
// each one's size, nothing where unknown). `base` is the base deck's size;
// nothing when there is none or it is not known, `hasBase` tells which.
ResultSlideSize PlanResultSlideSize(const SlideSizeChoice& choice, bool hasBase, std::optional<SlideExtent> base,
                                    const std::vector<std::optional<SlideExtent>>& sources);

// "16:9", "4:3", "16:10" or "A4" for a size of that shape (either way up);
// empty for any other shape.
std::string SlideShapeName(SlideExtent size);
// Width x height in inches with up to two decimals: "13.33 × 7.5 in".
std::string SlideInchesText(SlideExtent size);

} // namespace tavisk
