#pragma once

// Opens presentations in LibreOffice, as an independent reader of what the
// engine writes.

#include <filesystem>
#include <optional>

namespace tavisk::fixtures {

// Converts `deck` to PDF with a throw-away LibreOffice profile and returns the
// number of pages, or nothing when LibreOffice could not open it.
std::optional<int> libreOfficePages(const std::filesystem::path& deck);

} // namespace tavisk::fixtures
