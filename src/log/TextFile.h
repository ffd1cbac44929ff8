#pragma once
// The two plain-text file operations the event log is built on. Text is written
// byte for byte as given; the line end is always CR LF.

#include <filesystem>
#include <string_view>

namespace tavisk {

// Creates the file empty, or empties it when it exists. Throws IoError.
void NewTxt(const std::filesystem::path& path);

// Appends `line` and CR LF to the file in one open, write, close. Throws IoError
// when opening, writing or closing fails; the file is created when missing.
void AppendTxt(const std::filesystem::path& path, std::string_view line);

} // namespace tavisk
