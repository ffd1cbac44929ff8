#pragma once
// How many slides a deck has and their size, read from its presentation part
// alone: the zip directory, the content types, the package relationships and
// the one XML part are read; no slide is.

#include "merge/package/ZipArchive.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tavisk {

// The number of entries in the slide list of the deck's presentation part
// (hidden slides count). Nothing for a file that is no Office Open XML
// presentation: a legacy binary deck, a damaged or unreadable file. Never throws.
std::optional<int> ReadSlideCount(const std::filesystem::path& path, const ReadLimits& limits = {}) noexcept;

// What the presentation part says of the whole deck.
struct DeckOutline {
    // Entries of the slide list (hidden slides count).
    int slides = 0;
    // The slide size in EMU; a missing or unusable p:sldSz reads as the size
    // the engine takes for it (16:9, 13.333 x 7.5 in).
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The outline of a deck; nothing where ReadSlideCount has no count. Never throws.
std::optional<DeckOutline> ReadDeckOutline(const std::filesystem::path& path, const ReadLimits& limits = {}) noexcept;

} // namespace tavisk
