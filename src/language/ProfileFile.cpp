/*
 * Serves ProfileFile by loading the whole file, or the text it was built from, at every call and
 * splitting it into lines that keep their own line breaks. Locate then finds the first matching
 * section header and the first matching key inside it. ReadString returns that key's value
 * trimmed, unquoted and cut to length, or the default. WriteString edits the line list and writes
 * every line back with its ending and any UTF-8 byte-order mark, so lines it does not touch come
 * out as they were. Nothing is cached, so each call sees the file as it is at that moment.
 */
#include "language/ProfileFile.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace tavisk {

namespace {

// Line breaks are not listed because SplitLines has already removed them from every line.
constexpr std::string_view kBlanks = " \t\v\f";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// An all-blank input gives an empty view; for example " a b\t" gives "a b".
std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters fold, so bytes above 127, such as UTF-8 letters, must match exactly.
bool SameName(std::string_view a, std::string_view b)
{
    a = Trim(a);
    b = Trim(b);
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// One line of the file with the line break that ended it ("" for the last).
struct Line {
    std::string text;
    std::string ending;
};

struct ParsedFile {
    std::string bom;
    std::vector<Line> lines;
};

// Splits at "\r\n", a lone "\r" or a lone "\n" and keeps each break so that WriteString can write
// it back; "a\r\nb" gives {"a","\r\n"} and {"b",""}. A break at the very end adds no empty line,
// and empty content gives no lines.
ParsedFile SplitLines(std::string content)
{
    ParsedFile parsed;
    std::string_view rest = content;
    if (rest.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        parsed.bom = kUtf8Bom;
        rest.remove_prefix(kUtf8Bom.size());
    }
    while (!rest.empty()) {
        const auto brk = rest.find_first_of("\r\n");
        if (brk == std::string_view::npos) {
            parsed.lines.push_back({std::string(rest), {}});
            break;
        }
        // "\r\n" counts as one two-byte ending; a "\r" at the end of the content is a one-byte
        // ending.
        const std::size_t endLength = (rest[brk] == '\r' && brk + 1 < rest.size() && rest[brk + 1] == '\n') ? 2 : 1;
        parsed.lines.push_back({std::string(rest.substr(0, brk)), std::string(rest.substr(brk, endLength))});
        rest.remove_prefix(brk + endLength);
    }
    return parsed;
}

// A section header's name, or nullopt when the line is no header. The name runs
// from the opening bracket to the last closing bracket of the line.
std::optional<std::string_view> SectionName(std::string_view line)
{
    // "[ Info ]" gives "Info", and "[]" gives an empty name rather than nullopt.
    line = Trim(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    const auto close = line.rfind(']');
    if (close == 0 || close == std::string_view::npos) {
        return std::nullopt;
    }
    return Trim(line.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// The key and value of a "key=value" line, or nullopt for comments and lines
// without an equals sign.
std::optional<KeyLine> ParseKeyLine(std::string_view line)
{
    // The ';' test runs on the trimmed text, so indented comments count as comments too; "=x"
    // gives an empty key.
    const auto trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') {
        return std::nullopt;
    }
    const auto eq = trimmed.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    return KeyLine{Trim(trimmed.substr(0, eq)), Trim(trimmed.substr(eq + 1))};
}

// Where a key lives in the parsed lines.
struct Location {
    std::optional<std::size_t> sectionHeader; // index of the first matching header
    std::size_t sectionEnd = 0;               // one past the section's last line
    std::optional<std::size_t> keyLine;       // index of the first matching key
};

// Only the first matching section is searched, and keys before its header are ignored. When no
// header matches, sectionHeader stays empty and sectionEnd stays 0. When the section is the file's
// last, sectionEnd stays lines.size().
Location Locate(const std::vector<Line>& lines, std::string_view section, std::string_view key)
{
    Location where;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i].text);
        if (!where.sectionHeader) {
            if (name && SameName(*name, section)) {
                where.sectionHeader = i;
                where.sectionEnd = lines.size();
            }
            continue;
        }
        if (name) {
            where.sectionEnd = i;
            break;
        }
        if (!where.keyLine) {
            const auto entry = ParseKeyLine(lines[i].text);
            if (entry && SameName(entry->key, key)) {
                where.keyLine = i;
            }
        }
    }
    return where;
}

// Binary mode passes "\r" bytes through unchanged to SplitLines. The result is nullopt when the
// file cannot be opened or the stream goes bad while it is copied.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return std::move(buffer).str();
}

// One pair of quotes is removed only when both ends match: "'x'" gives x, but "\"x'" is kept as it
// is. The length cut happens after the quotes are removed.
std::string Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value.substr(0, ProfileFile::kMaxValueLength));
}

} // namespace

ProfileWriteError::ProfileWriteError(const std::filesystem::path& path)
    : std::runtime_error("Unable to write to " + path.string()), m_path(path)
{
}

ProfileFile::ProfileFile(std::filesystem::path path) : m_path(std::move(path)) {}

ProfileFile ProfileFile::FromText(std::filesystem::path name, std::string text)
{
    ProfileFile file(std::move(name));
    file.m_text = std::move(text);
    return file;
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const
{
    // The built-in text is copied because SplitLines takes its content by value.
    std::optional<std::string> content = m_text;
    if (!content) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(m_path, ec)) {
            return std::string(defaultValue);
        }
        content = ReadWholeFile(m_path);
    }
    if (!content) {
        return std::string(defaultValue);
    }
    const auto parsed = SplitLines(std::move(*content));
    const auto where = Locate(parsed.lines, section, key);
    if (!where.keyLine) {
        return std::string(defaultValue);
    }
    // Dereferencing is valid because Locate sets keyLine only for a line that ParseKeyLine
    // accepted.
    return Unquote(ParseKeyLine(parsed.lines[*where.keyLine].text)->value);
}

void ProfileFile::WriteString(std::string_view section, std::string_view key, std::string_view value) const
{
    if (m_text) {
        throw ProfileWriteError(m_path);
    }
    std::error_code ec;
    const auto status = std::filesystem::status(m_path, ec);
    ParsedFile parsed;
    if (std::filesystem::exists(status)) {
        // Never rewrite a file whose present content we could not read: the
        // other sections and keys would be lost.
        if (!std::filesystem::is_regular_file(status)) {
            throw ProfileWriteError(m_path);
        }
        auto content = ReadWholeFile(m_path);
        if (!content) {
            throw ProfileWriteError(m_path);
        }
        parsed = SplitLines(std::move(*content));
    }

    auto& lines = parsed.lines;
    // Added lines use the first line break found in the file, or "\n" for a new file or a single
    // line without a break.
    std::string newline = "\n";
    for (const auto& line : lines) {
        if (!line.ending.empty()) {
            newline = line.ending;
            break;
        }
    }
    // Trimmed names are used only for added lines; an existing key keeps the spelling it has in
    // the file.
    const std::string sectionName(Trim(section));
    const std::string keyName(Trim(key));

    const auto where = Locate(lines, section, key);
    if (where.keyLine) {
        auto& line = lines[*where.keyLine];
        // The whole line is rebuilt, so blanks and quotes around the old value are lost and value
        // is written exactly as given.
        line.text = std::string(ParseKeyLine(line.text)->key) + "=" + std::string(value);
    } else if (where.sectionHeader) {
        // After the section's last non-blank line, so blank lines that part it
        // from the next section stay where they are.
        std::size_t insertAt = *where.sectionHeader + 1;
        // For "[A]\nk=1\n\n[B]", adding j puts it at index 2, right after k=1, so the blank line
        // stays before [B].
        for (std::size_t i = insertAt; i < where.sectionEnd; ++i) {
            if (!Trim(lines[i].text).empty()) {
                insertAt = i + 1;
            }
        }
        // insertAt - 1 is at least the header line; when it was the file's last line it had no
        // ending, so one is added before the new line.
        if (lines[insertAt - 1].ending.empty()) {
            lines[insertAt - 1].ending = newline;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), Line{keyName + "=" + std::string(value), newline});
    } else {
        // When the last line is not blank, an empty line is added so the new section is set apart
        // from the one before it.
        if (!lines.empty()) {
            if (lines.back().ending.empty()) {
                lines.back().ending = newline;
            }
            if (!Trim(lines.back().text).empty()) {
                lines.push_back({{}, newline});
            }
        }
        lines.push_back({"[" + sectionName + "]", newline});
        lines.push_back({keyName + "=" + std::string(value), newline});
    }

    std::string out = parsed.bom;
    for (const auto& line : lines) {
        out += line.text;
        out += line.ending;
    }
    std::ofstream file(m_path, std::ios::binary | std::ios::trunc);
    if (!file) {
        throw ProfileWriteError(m_path);
    }
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    file.close();
    // close() flushes the buffer, so a failed flush shows up only in this check.
    if (!file) {
        throw ProfileWriteError(m_path);
    }
}

} // namespace tavisk
