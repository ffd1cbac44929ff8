#pragma once

// Opens presentations in LibreOffice, as an independent reader of what the
// engine writes.

#include <filesystem>
#include <optional>
#include <string>

namespace tavisk::fixtures {

// Converts `deck` to PDF with a throw-away LibreOffice profile and returns the
// number of pages, or nothing when LibreOffice could not open it.
std::optional<int> libreOfficePages(const std::filesystem::path& deck);

// The same conversion, returning the PDF's text (pdftotext), or nothing.
std::optional<std::string> libreOfficeText(const std::filesystem::path& deck);

// The page count pdfinfo reads from a PDF file, or nothing.
std::optional<int> pdfPages(const std::filesystem::path& pdf);

} // namespace tavisk::fixtures
