#pragma once
// Opening files by path on every system: Windows keeps file names in UTF-16,
// which the narrow C calls cannot reach.

#include <cstdio>
#include <filesystem>
#include <string>

namespace tavisk {

// std::fopen for a path. The mode may hold "x" (create the file; fail when it
// exists), also where the C runtime does not know that letter.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// The path in UTF-8, as libraries that take narrow file names want it (libzip
// takes UTF-8 on Windows).
std::string Utf8Path(const std::filesystem::path& path);

} // namespace tavisk
