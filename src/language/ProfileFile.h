#pragma once
// Reading and writing INI-style profile files with the rules of the Windows
// profile functions, which the language files and UserSettings.ini are built for:
//
// - "[name]" opens a section; "key=value" gives one value; lines starting with
//   ';' are comments; keys before the first section belong to no section;
// - section and key names match without regard to ASCII letter case and to
//   blanks around them; the first matching section and, inside it, the first
//   matching key win;
// - a value is returned without the blanks around it and without one pair of
//   enclosing quotes (both " or both '), and cut at 2047 characters;
// - a missing file, section or key gives the caller's default;
// - a write keeps every other line of the file as it is, replaces the value of
//   an existing key, adds a missing key at the end of its section and a missing
//   section at the end of the file, and creates the file when it is missing.
//
// Text is taken byte for byte: no code-page conversion and no escapes. A UTF-8
// byte-order mark at the start of the file is skipped.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavisk {

// Raised when a profile file cannot be written; the message reads
// "Unable to write to <path>".
class ProfileWriteError : public std::runtime_error {
public:
    explicit ProfileWriteError(const std::filesystem::path& path);
    const std::filesystem::path& path() const noexcept { return m_path; }

private:
    std::filesystem::path m_path;
};

class ProfileFile {
public:
    // The longest value a read returns (the Windows functions read into a
    // 2048-byte buffer, terminator included).
    static constexpr std::size_t kMaxValueLength = 2047;

    explicit ProfileFile(std::filesystem::path path);

    // A profile file that is `text` rather than a file (a copy built into the
    // program), known by `name`. It reads as a file with that content does and
    // cannot be written: WriteString raises ProfileWriteError.
    static ProfileFile FromText(std::filesystem::path name, std::string text);

    const std::filesystem::path& path() const noexcept { return m_path; }

    // The value of [section] key as the file holds it at the time of the call,
    // or defaultValue when the file, the section or the key is missing.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // Sets [section] key = value in the file. Throws ProfileWriteError when the
    // file cannot be read back or written (read-only, missing folder, a folder
    // in its place).
    void WriteString(std::string_view section, std::string_view key, std::string_view value) const;

private:
    std::filesystem::path m_path;
    std::optional<std::string> m_text; // set for a profile file made from text
};

} // namespace tavisk
