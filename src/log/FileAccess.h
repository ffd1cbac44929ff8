#pragma once
// Opening files by path on every system: Windows keeps file names in UTF-16,
// which the narrow C calls cannot reach. The program keeps file names as UTF-8
// text and turns them into paths, and back, through the functions here.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavisk {

// std::fopen for a path. The mode may hold "x" (create the file; fail when it
// exists), also where the C runtime does not know that letter.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// The path in UTF-8, as the program keeps file names and libraries that take
// narrow file names want them. Windows: half of a surrogate pair alone (a name
// no UTF-8 can spell) becomes U+FFFD. Linux: the bytes as they are.
std::string Utf8Path(const std::filesystem::path& path);

// The path that the UTF-8 text `text` names: every file name the program holds
// as text (arguments, lists, job files, names joined from them) becomes a path
// here. Linux: the bytes as they are. Windows: the text in UTF-16, with a byte
// that is no part of well-formed UTF-8 read as Windows-1252 (a list saved in the
// ANSI code page) and the five bytes it leaves unassigned as U+FFFD. A
// std::string handed to std::filesystem::path itself would be read there in the
// C runtime's narrow code page, one character a byte, which garbles every name
// past ASCII.
std::filesystem::path PathFromUtf8(std::string_view text);

// Windows: whether `path` begins with two separators, as a network path does
// (\\server\share\...) and the system's verbatim forms (\\?\C:\..., \\?\UNC\...,
// \\.\...). Such a path is full as it stands, though the standard library of
// mingw-w64 finds no root in it and would take it for one on the current drive.
// Always false elsewhere.
bool IsNetworkOrVerbatimPath(const std::filesystem::path& path);

// Whether `path` needs no folder to start from: absolute, or as above.
bool IsFullPath(const std::filesystem::path& path);

// `path` made absolute against the current folder, with "." and ".." resolved by
// its text; kept as it is when that fails. A network or verbatim path (above)
// stays exactly as given: "\\?\" asks the system to take every character as it
// stands.
std::filesystem::path AbsolutePath(const std::filesystem::path& path);

} // namespace tavisk
