/*
 * Reads a whole file into memory as separate lines and looks values up in it. Each lookup first
 * scans for a line equal to the section header, letter case ignored, and then checks the following
 * lines, up to the next section line, for the first line whose key matches. The reader keeps only
 * its list of lines. Blank trimming and case folding are done byte by byte in ASCII.
 */
#include "profile/IniFile32.h"

#include <cstddef>
#include <fstream>
#include <system_error>

namespace tavisk {

namespace {

bool isBlank(char c)
{
    // The cast to unsigned keeps bytes of 0x80 and above from becoming negative and being trimmed
    // as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

bool isSectionLine(std::string_view line)
{
    const std::string_view text = trimmed(line);
    return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

std::string readWholeFile(const std::filesystem::path& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw IniFileError(fileName);

    std::string text;
    char buffer[16384];
    // The last read stops short of a full buffer and returns false, but gcount still holds the
    // bytes it got, so they are appended before the loop stops at end of file.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (in.eof())
            break;
    }
    // Reaching end of file also sets failbit, so only badbit tells a real read error apart from a
    // normal end.
    if (in.bad())
        throw IniFileError(fileName);
    return text;
}

// Splits at CR LF, LF and CR. A break at the very end adds no empty line.
std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    // "a\r\n\nb" gives "a", "" and "b": CR LF counts as one break, and the lone LF after it ends
    // an empty line.
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.emplace_back(text.substr(start, i - start));
        i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

} // namespace

IniFileError::IniFileError(const std::filesystem::path& path)
    : std::runtime_error("Cannot read " + path.string()), m_path(path)
{
}

TIniFile32::TIniFile32(const std::filesystem::path& fileName)
{
    std::error_code ec;
    // A path that is missing, a directory, or cannot be checked leaves no lines, so every lookup
    // returns its default.
    if (!std::filesystem::is_regular_file(fileName, ec))
        return;
    m_lines = splitLines(readWholeFile(fileName));
}

TIniFile32 TIniFile32::FromText(std::string_view text)
{
    TIniFile32 ini;
    ini.m_lines = splitLines(text);
    return ini;
}

std::string TIniFile32::readString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const
{
    std::string header;
    header.reserve(section.size() + 2);
    header.append("[").append(section).append("]");

    std::size_t index = 0;
    // The header is compared with the untrimmed line, so " [data]" never matches, while "[DATA]"
    // matches a section given as "data".
    while (index < m_lines.size() && !equalsIgnoringCase(m_lines[index], header))
        ++index;
    if (index == m_lines.size())
        return std::string(defaultValue);

    for (++index; index < m_lines.size(); ++index) {
        const std::string_view line = m_lines[index];
        if (isSectionLine(line))
            break;
        const std::size_t equals = line.find('=');
        const std::string_view keyPart =
            equals == std::string_view::npos ? std::string_view() : trimmed(line.substr(0, equals));
        // The key comparison is case-sensitive and exact. A line without '=' has an empty key, so
        // it matches only an empty key, and its value then falls back to the default.
        if (keyPart != key)
            continue;
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : trimmed(line.substr(equals + 1));
        // For "version = 7.2" the result is "7.2". For "version =" the default is returned, and
        // the search stops there, so a later "version" line is never read.
        return std::string(value.empty() ? defaultValue : value);
    }
    return std::string(defaultValue);
}

} // namespace tavisk
