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
constexpr std::string_view kMaximizedKey = "Maximized";
constexpr int kLargestLength = 100000;

// A whole number from 1 to kLargestLength written with digits only, or 0.
int ParseLength(std::string_view text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kLargestLength)
        return 0;
    return value;
}
} // namespace

std::string ReadRememberedLanguage(const std::filesystem::path& settingsFile)
{
    auto value = ProfileFile(settingsFile).ReadString(kSection, kKey, "");
    std::error_code ec;
    if (value.empty() || !std::filesystem::is_regular_file(PathFromUtf8(value), ec)) {
        return {};
    }
    return value;
}

void SaveCurrentLanguage(const std::filesystem::path& settingsFile, const TMLanguage& language)
{
    ProfileFile(settingsFile).WriteString(kSection, kKey, language.CurrentFile());
}

WindowLayout ReadWindowLayout(const std::filesystem::path& settingsFile)
{
    const ProfileFile file(settingsFile);
    WindowLayout layout;
    const int width = ParseLength(file.ReadString(kWindowSection, kWidthKey, ""));
    const int height = ParseLength(file.ReadString(kWindowSection, kHeightKey, ""));
    if (width > 0 && height > 0) {
        layout.width = width;
        layout.height = height;
    }
    layout.maximized = file.ReadString(kWindowSection, kMaximizedKey, "") == "1";
    const std::string columns = file.ReadString(kWindowSection, kColumnsKey, "");
    std::string_view rest = columns;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const int column = ParseLength(rest.substr(0, comma));
        if (column == 0 || (comma != std::string_view::npos && comma + 1 == rest.size()))
            return {layout.width, layout.height, {}, layout.maximized};
        layout.columnWidths.push_back(column);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return layout;
}

void SaveWindowLayout(const std::filesystem::path& settingsFile, const WindowLayout& layout)
{
    const ProfileFile file(settingsFile);
    file.WriteString(kWindowSection, kWidthKey, std::to_string(layout.width));
    file.WriteString(kWindowSection, kHeightKey, std::to_string(layout.height));
    std::string columns;
    for (const int width : layout.columnWidths)
        columns += (columns.empty() ? "" : ",") + std::to_string(width);
    file.WriteString(kWindowSection, kColumnsKey, columns);
    file.WriteString(kWindowSection, kMaximizedKey, layout.maximized ? "1" : "0");
}

} // namespace tavisk
