/*
 * Keeps the user's remembered language file, main window size, column widths, maximised state and
 * show view state in the settings file, through ProfileFile string reads and writes. Each Read
 * function opens the file, reads each key with "" as the default and checks the text, so a missing
 * or malformed value comes back as zero, false or an empty list rather than failing. Each Save
 * function writes the fields back as text in the form its Read partner accepts: lengths as plain
 * decimal digits, lists joined with commas. Read and Save pairs share the section and key
 * constants below, so whatever is saved reads back under the same names.
 */
#include "language/UserSettings.h"

#include "language/LanguageManager.h"
#include "language/ProfileFile.h"
#include "log/FileAccess.h"

#include <charconv>
#include <system_error>

namespace tavisk {

namespace {
constexpr std::string_view kSection = "Language";
constexpr std::string_view kKey = "CurrentLanguage";
constexpr std::string_view kWindowSection = "Window";
constexpr std::string_view kWidthKey = "Width";
constexpr std::string_view kHeightKey = "Height";
constexpr std::string_view kColumnsKey = "ColumnWidths";
constexpr std::string_view kShowViewKey = "ShowView";
constexpr std::string_view kShowViewSplitKey = "ShowViewSplit";
constexpr std::string_view kMaximizedKey = "Maximized";
// Upper bound for any remembered width, height or column width; larger numbers read as not
// remembered.
constexpr int kLargestLength = 100000;

// A whole number from 1 to kLargestLength written with digits only, or 0.
int ParseLength(std::string_view text)
{
    int value = 0;
    // from_chars takes no sign, blank or prefix, and reports overflow as an error, so "12px"
    // (stops before 'p'), " 12", "0", "-5" and digits past int's range all come back as 0.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kLargestLength)
        return 0;
    return value;
}

// Comma-separated lengths; empty when any of them is not one.
std::vector<int> ParseLengths(std::string_view text)
{
    std::vector<int> lengths;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const int length = ParseLength(text.substr(0, comma));
        // An empty piece (",10" or "10,,20") fails in ParseLength, and a comma as the last
        // character fails here; either makes the whole list empty. Trace "10,20": comma 2 gives 10
        // and leaves "20", then no comma gives 20 and leaves "", so {10,20}.
        if (length == 0 || (comma != std::string_view::npos && comma + 1 == text.size()))
            return {};
        lengths.push_back(length);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return lengths;
}

// Commas only between values, so an empty list becomes "", which ParseLengths reads back as empty.
// Values are not checked: one outside 1..kLargestLength makes the whole list read back empty.
std::string JoinLengths(const std::vector<int>& lengths)
{
    std::string text;
    for (const int length : lengths)
        text += (text.empty() ? "" : ",") + std::to_string(length);
    return text;
}
} // namespace

std::string ReadRememberedLanguage(const std::filesystem::path& settingsFile)
{
    auto value = ProfileFile(settingsFile).ReadString(kSection, kKey, "");
    std::error_code ec;
    // The value is UTF-8 text, so it must become a path through PathFromUtf8. The error_code
    // overload makes an unreadable path count as not a file.
    if (value.empty() || !std::filesystem::is_regular_file(PathFromUtf8(value), ec)) {
        return {};
    }
    return value;
}

void SaveCurrentLanguage(const std::filesystem::path& settingsFile, const TMLanguage& language)
{
    // Stores the file name exactly as the language reports it, with no check that it exists.
    ProfileFile(settingsFile).WriteString(kSection, kKey, language.CurrentFile());
}

WindowLayout ReadWindowLayout(const std::filesystem::path& settingsFile)
{
    const ProfileFile file(settingsFile);
    WindowLayout layout;
    const int width = ParseLength(file.ReadString(kWindowSection, kWidthKey, ""));
    const int height = ParseLength(file.ReadString(kWindowSection, kHeightKey, ""));
    // Both values or neither: one bad value leaves the size at 0 by 0.
    if (width > 0 && height > 0) {
        layout.width = width;
        layout.height = height;
    }
    // Any text other than exactly "1", including "true" or a missing key, reads as not maximised.
    layout.maximized = file.ReadString(kWindowSection, kMaximizedKey, "") == "1";
    layout.columnWidths = ParseLengths(file.ReadString(kWindowSection, kColumnsKey, ""));
    return layout;
}

void SaveWindowLayout(const std::filesystem::path& settingsFile, const WindowLayout& layout)
{
    const ProfileFile file(settingsFile);
    // An unset size is written as "0", which ParseLength reads back as not remembered.
    file.WriteString(kWindowSection, kWidthKey, std::to_string(layout.width));
    file.WriteString(kWindowSection, kHeightKey, std::to_string(layout.height));
    file.WriteString(kWindowSection, kColumnsKey, JoinLengths(layout.columnWidths));
    file.WriteString(kWindowSection, kMaximizedKey, layout.maximized ? "1" : "0");
}

ShowViewLayout ReadShowViewLayout(const std::filesystem::path& settingsFile)
{
    const ProfileFile file(settingsFile);
    ShowViewLayout layout;
    layout.shown = file.ReadString(kWindowSection, kShowViewKey, "") == "1";
    layout.split = ParseLengths(file.ReadString(kWindowSection, kShowViewSplitKey, ""));
    // The split needs exactly two widths; one or three valid widths still count as none.
    if (layout.split.size() != 2)
        layout.split.clear();
    return layout;
}

void SaveShowViewLayout(const std::filesystem::path& settingsFile, const ShowViewLayout& layout)
{
    const ProfileFile file(settingsFile);
    file.WriteString(kWindowSection, kShowViewKey, layout.shown ? "1" : "0");
    file.WriteString(kWindowSection, kShowViewSplitKey, JoinLengths(layout.split));
}

} // namespace tavisk
