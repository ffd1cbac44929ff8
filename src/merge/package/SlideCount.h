#pragma once
// How many slides a deck has, read from its presentation part alone: the zip
// directory, the content types, the package relationships and the one XML
// part are read; no slide is.

#include "merge/package/ZipArchive.h"

#include <filesystem>
#include <optional>

namespace tavisk {

// The number of entries in the slide list of the deck's presentation part
// (hidden slides count). Nothing for a file that is no Office Open XML
// presentation: a legacy binary deck, a damaged or unreadable file. Never throws.
std::optional<int> ReadSlideCount(const std::filesystem::path& path, const ReadLimits& limits = {}) noexcept;

} // namespace tavisk
