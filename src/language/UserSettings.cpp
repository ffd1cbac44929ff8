#include "language/UserSettings.h"

#include "language/LanguageManager.h"
#include "language/ProfileFile.h"

#include <system_error>

namespace tavisk {

namespace {
constexpr std::string_view kSection = "Language";
constexpr std::string_view kKey = "CurrentLanguage";
} // namespace

std::string ReadRememberedLanguage(const std::filesystem::path& settingsFile)
{
    auto value = ProfileFile(settingsFile).ReadString(kSection, kKey, "");
    std::error_code ec;
    if (value.empty() || !std::filesystem::is_regular_file(value, ec)) {
        return {};
    }
    return value;
}

void SaveCurrentLanguage(const std::filesystem::path& settingsFile, const TMLanguage& language)
{
    ProfileFile(settingsFile).WriteString(kSection, kKey, language.CurrentFile());
}

} // namespace tavisk
