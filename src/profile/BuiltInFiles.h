#pragma once
// Copies of the data files the programs ship with, built into the program from
// resources/ when it is built (cmake/EmbedFiles.cmake writes them as a C++
// source). A program copied without its folder still has its default settings
// and its English texts this way; a file beside the program always wins over
// its copy.

#include <optional>
#include <string_view>

namespace tavisk {

// The built-in copies, by their paths relative to the program folder.
inline constexpr std::string_view kBuiltInProfileFile = "VerInfo.ini";
inline constexpr std::string_view kBuiltInLanguageFile = "Language/Default.Ini";

// The content of the built-in copy of `name` (one of the names above), byte for
// byte as the file was when the program was built; nullopt for a name that has
// no copy.
std::optional<std::string_view> BuiltInFile(std::string_view name);

} // namespace tavisk
