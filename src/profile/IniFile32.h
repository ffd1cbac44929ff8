#pragma once
// TIniFile32: the program's own line-based reader for VerInfo.ini.
//
// Its rules differ on purpose from the profile-file rules used for the language
// files and UserSettings.ini:
//
// - the whole file is read into memory when the reader is created (line breaks
//   CR LF, LF or CR); a missing file reads as no lines;
// - a section header is a whole line equal to "[" + section + "]", letter case
//   ignored; blanks before or after the brackets make it a different line;
// - the section runs up to the next line that, with blanks trimmed, begins with
//   '[' and ends with ']';
// - a line's key is the text before its first '=', blanks trimmed, and must
//   equal the key exactly, letter case included; a line without '=' has an
//   empty key;
// - the first line with the key ends the search: its value (the text after the
//   first '=', blanks trimmed) is the result, unless it is empty, in which case
//   the caller's default is.
//
// Blanks are spaces and control characters such as tabs. Text is taken byte for
// byte, without code-page conversion.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavisk {

// Raised when a file that exists cannot be read (no permission, locked, I/O error).
class IniFileError : public std::runtime_error {
public:
    explicit IniFileError(const std::filesystem::path& path);
    const std::filesystem::path& path() const noexcept { return m_path; }

private:
    std::filesystem::path m_path;
};

class TIniFile32 {
public:
    // Reads every line of the file at once. Throws IniFileError when the file
    // exists but cannot be read.
    explicit TIniFile32(const std::filesystem::path& fileName);

    // A reader of `text` as if it were a file's content (a copy built into the
    // program).
    static TIniFile32 FromText(std::string_view text);

    // The value of key in section, or defaultValue when the section, the key or
    // a non-empty value is missing.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

private:
    TIniFile32() = default;

    std::vector<std::string> m_lines;
};

} // namespace tavisk
