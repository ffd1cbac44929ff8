#pragma once
// What is remembered between runs, in the settings file UserSettings.ini: the
// language file in use ([Language] CurrentLanguage) and the main window's size
// and list column widths ([Window] Width, Height, ColumnWidths), and whether the
// show view beside the list is open and how the two share the width ([Window]
// ShowView, ShowViewSplit).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavisk {

class TMLanguage;

inline constexpr std::string_view kUserSettingsFileName = "UserSettings.ini";

// The remembered language file, or "" when the settings file, the key or the
// value is missing, or the value names no existing file (a folder does not
// count). Whether the file is a usable language file is not checked here.
std::string ReadRememberedLanguage(const std::filesystem::path& settingsFile);

// Writes the language manager's current file as it is (also when it names no
// existing file), creating the settings file when missing. Throws
// ProfileWriteError ("Unable to write to <path>") when the file cannot be written.
void SaveCurrentLanguage(const std::filesystem::path& settingsFile, const TMLanguage& language);

// The main window as it was left.
struct WindowLayout {
    // 0 and 0 when no usable size is remembered.
    int width = 0;
    int height = 0;
    // The merge list's column widths from left to right; empty when none.
    std::vector<int> columnWidths;
    // The window was maximised (width and height are then its normal size).
    bool maximized = false;

    bool operator==(const WindowLayout&) const = default;
};

// The remembered layout. A size is taken only when both values are whole
// numbers from 1 to 100000, the column widths only when every one of them is
// (written comma-separated); anything else reads as not remembered. Maximised
// only when the file says exactly "1".
WindowLayout ReadWindowLayout(const std::filesystem::path& settingsFile);

// Writes the layout, creating the settings file when missing and keeping its
// other keys. Throws ProfileWriteError when the file cannot be written.
void SaveWindowLayout(const std::filesystem::path& settingsFile, const WindowLayout& layout);

// The show view beside the merge list as it was left.
struct ShowViewLayout {
    bool shown = false;
    // The widths of the list and of the view; empty when none are remembered.
    std::vector<int> split;

    bool operator==(const ShowViewLayout&) const = default;
};

// The remembered show view: shown only for "1"; the split only when it is two
// widths of the kind ColumnWidths takes.
ShowViewLayout ReadShowViewLayout(const std::filesystem::path& settingsFile);

// Writes the show view's state, keeping the file's other keys. Throws
// ProfileWriteError when the file cannot be written.
void SaveShowViewLayout(const std::filesystem::path& settingsFile, const ShowViewLayout& layout);

} // namespace tavisk
