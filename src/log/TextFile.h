#pragma once
// The two plain-text file operations the event log is built on, and the
// reading of text other programs wrote. Text is written byte for byte as
// given; the line end is always CR LF.

#include <filesystem>
#include <string>
#include <string_view>

namespace tavisk {

// Creates the file empty, or empties it when it exists. Throws IoError.
void NewTxt(const std::filesystem::path& path);

// Appends `line` and CR LF to the file in one open, write, close. Throws IoError
// when opening, writing or closing fails; the file is created when missing.
void AppendTxt(const std::filesystem::path& path, std::string_view line);

// The text of a file another program wrote (a list of paths), in UTF-8. A
// byte-order mark tells the encoding and is dropped: UTF-8 (EF BB BF), UTF-16
// little endian (FF FE, what PowerShell's ">" writes) or big endian (FE FF),
// each turned into UTF-8. Text without a mark is returned byte for byte.
// Throws std::invalid_argument for UTF-16 that is not well-formed (an odd
// number of bytes, half of a surrogate pair alone), naming the fault and where.
std::string TextAsUtf8(std::string_view bytes);

} // namespace tavisk
