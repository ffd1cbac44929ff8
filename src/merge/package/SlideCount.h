#pragma once
// How many slides a deck has, read from its presentation part alone: the zip
// directory, the content types, the package relationships and the one XML
// part are read; no slide is.

#include "merge/package/ZipArchive.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tavisk {

// The number of entries in the slide list of the deck's presentation part
// (hidden slides count). Nothing for a file that is no Office Open XML
// presentation: a legacy binary deck, a damaged or unreadable file. Never throws.
std::optional<int> ReadSlideCount(const std::filesystem::path& path, const ReadLimits& limits = {}) noexcept;

// What a deck tells of itself without a slide being read: its slide count and
// the picture of its first slide that the package keeps (the part its package
// relationship of type thumbnail names, usually docProps/thumbnail.jpeg).
struct DeckOutline {
    std::optional<int> slideCount;
    // The picture's bytes as stored (JPEG, PNG, ...); empty when the package
    // has none, or none smaller than `maxThumbnail` bytes.
    std::string thumbnail;
};

// The same as ReadSlideCount, with the stored picture; a package whose
// presentation part is unusable may still have its picture. Never throws.
DeckOutline ReadDeckOutline(const std::filesystem::path& path, const ReadLimits& limits = {},
                            std::uint64_t maxThumbnail = std::uint64_t{4} << 20) noexcept;

} // namespace tavisk
