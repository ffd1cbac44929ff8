#pragma once
// The one choice remembered between runs: the language file in use, kept as
// [Language] CurrentLanguage in the settings file UserSettings.ini.

#include <filesystem>
#include <string>
#include <string_view>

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

} // namespace tavisk
