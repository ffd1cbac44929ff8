#pragma once
// How many slides a deck has and their size, read from its presentation part
// alone: the zip directory, the content types, the package relationships and
// the one XML part are read; no slide is.

#include "merge/package/ZipArchive.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tavisk {

// The number of entries in the slide list of the deck's presentation part
// (hidden slides count). Nothing for a file that is no Office Open XML
// presentation: a legacy binary deck, a damaged or unreadable file. Never throws.
std::optional<int> ReadSlideCount(const std::filesystem::path& path, const ReadLimits& limits = {}) noexcept;

// What a deck tells of itself without a slide being read: its slide count and
// size, and the picture of its first slide that the package keeps (the part
// its package relationship of type thumbnail names, usually
// docProps/thumbnail.jpeg).
struct DeckOutline {
    // Entries of the slide list (hidden slides count), as ReadSlideCount.
    std::optional<int> slideCount;
    // The slide size in EMU, set with the count; a missing or unusable p:sldSz
    // reads as the size the engine takes for it (16:9, 13.333 x 7.5 in).
    std::int64_t width = 0;
    std::int64_t height = 0;
    // The picture's bytes as stored (JPEG, PNG, ...); empty when the package
    // has none, or none smaller than `maxThumbnail` bytes (0: not read).
    std::string thumbnail;
};

// The same as ReadSlideCount, with the size and the stored picture; a package
// whose presentation part is unusable may still have its picture. Never throws.
DeckOutline ReadDeckOutline(const std::filesystem::path& path, const ReadLimits& limits = {},
                            std::uint64_t maxThumbnail = std::uint64_t{4} << 20) noexcept;

} // namespace tavisk
