/*
 * Loads the program's interface texts from language files in the Language subfolder of the program
 * folder. TMLanguage keeps the current file's path and a text table indexed like
 * kLanguageTextKeys. Construction loads the saved or default file and lists the menu names of
 * usable files, those whose [Info] Version is "1.0"; ChangeLanguage later picks a file by its
 * [Info] Language name, reloads the texts and pushes captions to the host. Text looks an entry up
 * by section and key ignoring case. Free helpers map language ids to ISO codes and parse ids
 * written in decimal or hex.
 */
#include "language/LanguageManager.h"

#include "log/FileAccess.h"
#include "profile/BuiltInFiles.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace tavisk {

namespace {

constexpr std::string_view kInfoSection = "Info";
constexpr std::string_view kUsableVersion = "1.0";
constexpr std::string_view kDefaultFileName = "Default.Ini";

bool IsExistingFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(PathFromUtf8(path), ec);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    // Only ASCII letters are folded, and names of different lengths never match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

std::string IsoLanguageCode(int languageId)
{
    // The primary language is the id's low 10 bits.
    static constexpr std::pair<int, std::string_view> kCodes[] = {
        {0x01, "ar"}, {0x02, "bg"}, {0x03, "ca"}, {0x04, "zh"}, {0x05, "cs"}, {0x06, "da"}, {0x07, "de"},
        {0x08, "el"}, {0x09, "en"}, {0x0A, "es"}, {0x0B, "fi"}, {0x0C, "fr"}, {0x0D, "he"}, {0x0E, "hu"},
        {0x10, "it"}, {0x11, "ja"}, {0x12, "ko"}, {0x13, "nl"}, {0x14, "nb"}, {0x15, "pl"}, {0x16, "pt"},
        {0x18, "ro"}, {0x19, "ru"}, {0x1A, "hr"}, {0x1B, "sk"}, {0x1D, "sv"}, {0x1F, "tr"}, {0x22, "uk"},
        {0x24, "sl"}, {0x25, "et"}, {0x26, "lv"}, {0x27, "lt"},
    };
    // For example 0x0409 & 0x3FF is 0x09, giving "en"; a primary language not in the table gives
    // an empty code.
    const int primary = languageId & 0x3FF;
    for (const auto& [id, code] : kCodes) {
        if (id == primary)
            return std::string(code);
    }
    return {};
}

int ParseLanguageId(std::string_view text)
{
    // A "0x", "0X" or "$" prefix means hex, so "$0409" gives 1033; empty, malformed or
    // out-of-range text, or trailing characters, give 0.
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    } else if (text.starts_with("$")) {
        text.remove_prefix(1);
        base = 16;
    }
    if (text.empty()) {
        return 0;
    }
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (base == 16) {
        // Hexadecimal takes all 32 bits, as the Windows ids are 32-bit values.
        std::uint32_t value = 0;
        const auto [end, ec] = std::from_chars(first, last, value, 16);
        // Read unsigned, then cast through int32, so "0xFFFFFFFF" gives -1 instead of failing as
        // out of range.
        return (ec == std::errc() && end == last) ? static_cast<int>(static_cast<std::int32_t>(value)) : 0;
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, 10);
    return (ec == std::errc() && end == last) ? value : 0;
}

TMLanguage::TMLanguage(std::filesystem::path programFolder, std::string savedPath)
    : m_languageFolder(std::move(programFolder) / "Language"),
      m_texts(std::size(kLanguageTextKeys))
{
    // An empty saved path means the default file; if the chosen file is missing or unusable,
    // m_texts keeps its empty strings.
    m_currentFile = savedPath.empty() ? DefaultLanguageFile() : std::move(savedPath);
    if (IsExistingFile(m_currentFile) && IsUsableLanguageFile(m_currentFile)) {
        LoadTexts(ProfileFile(PathFromUtf8(m_currentFile)));
    }
    // The menu follows the sorted file-name order of ListLanguageFiles.
    for (const auto& path : ListLanguageFiles()) {
        if (IsUsableLanguageFile(path)) {
            m_menuEntries.push_back(ReadLanguageName(path));
        }
    }
}

void TMLanguage::ChangeLanguage(std::string_view name)
{
    // An empty name keeps the current file; a name no file carries empties m_currentFile, which
    // then falls back to the default file.
    if (!name.empty()) {
        m_currentFile = FindFileByName(name);
    }
    if (m_currentFile.empty()) {
        m_currentFile = DefaultLanguageFile();
    }
    // An unusable file leaves the earlier texts in place and the host untouched.
    if (!IsExistingFile(m_currentFile) || !IsUsableLanguageFile(m_currentFile)) {
        return;
    }
    const ProfileFile file(PathFromUtf8(m_currentFile));
    LoadTexts(file);
    ApplyToMainWindow(file);
}

void TMLanguage::LoadTexts(const ProfileFile& file)
{
    for (std::size_t i = 0; i < std::size(kLanguageTextKeys); ++i) {
        const auto& [section, key] = kLanguageTextKeys[i];
        // The key doubles as the fallback, so a text missing from the file shows its own key.
        m_texts[i] = file.ReadString(section, key, key);
    }
}

bool TMLanguage::LoadBuiltInTextsWhenFileIsMissing()
{
    std::error_code ec;
    // The built-in texts are used only when the path does not exist and a built-in file is
    // present; symlink_status counts a dangling link as present, and an existing but unusable file
    // returns false.
    const auto status = std::filesystem::symlink_status(m_currentFile, ec);
    const std::optional<std::string_view> builtIn = BuiltInFile(kBuiltInLanguageFile);
    if (status.type() != std::filesystem::file_type::not_found || !builtIn) {
        return false;
    }
    LoadTexts(ProfileFile::FromText(std::string(kBuiltInLanguageFile), std::string(*builtIn)));
    return true;
}

std::vector<ControlCaption> TMLanguage::ReadCaptions(const ProfileFile& file)
{
    std::vector<ControlCaption> captions;
    captions.reserve(std::size(kCaptionTable));
    for (const auto& entry : kCaptionTable) {
        auto text = file.ReadString(kCaptionSection, entry.key, entry.key);
        // The table marks some captions to get a leading space.
        if (entry.leadingBlank) {
            text.insert(text.begin(), ' ');
        }
        captions.push_back({std::string(entry.controlName), std::move(text)});
    }
    return captions;
}

void TMLanguage::ApplyToMainWindow(const ProfileFile& file)
{
    // Without a host, only the texts change.
    if (m_host == nullptr) {
        return;
    }
    for (const auto& [controlName, caption] : ReadCaptions(file)) {
        m_host->SetControlCaption(controlName, caption);
    }
    m_host->SetMainCaption();
    m_host->SetSavingCaption(Text("Mainform", "L0033"));
}

std::vector<std::string> TMLanguage::ListLanguageFiles() const
{
    std::vector<std::string> names;
    std::error_code ec;
    // An iteration error ends the listing quietly, so a missing folder gives no files; sorting
    // makes the order independent of the iterator.
    for (std::filesystem::directory_iterator it(m_languageFolder, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(Utf8Path(it->path().filename()));
    }
    std::sort(names.begin(), names.end());

    std::vector<std::string> files;
    for (const auto& name : names) {
        auto path = Utf8Path(m_languageFolder / PathFromUtf8(name));
        // Entries without an [Info] Language value are skipped.
        if (!ReadLanguageName(path).empty()) {
            files.push_back(std::move(path));
        }
    }
    return files;
}

std::string TMLanguage::ReadLanguageName(const std::string& path)
{
    return ProfileFile(PathFromUtf8(path)).ReadString(kInfoSection, "Language", "");
}

int TMLanguage::ReadLanguageId(const std::string& path)
{
    return ParseLanguageId(ProfileFile(PathFromUtf8(path)).ReadString(kInfoSection, "LanguageID", "0"));
}

bool TMLanguage::IsUsableLanguageFile(const std::string& path) const
{
    std::string checked = path;
    if (!IsExistingFile(checked)) {
        checked = m_currentFile.empty() ? DefaultLanguageFile() : m_currentFile;
    }
    // Only an exact "1.0" makes a file usable.
    return ProfileFile(PathFromUtf8(checked)).ReadString(kInfoSection, "Version", "") == kUsableVersion;
}

std::string TMLanguage::FindFileByName(std::string_view name) const
{
    for (const auto& path : ListLanguageFiles()) {
        // Names compare exactly, and the first file in sorted order wins when two share a name.
        if (ReadLanguageName(path) == name) {
            return path;
        }
    }
    return {};
}

std::string TMLanguage::FindFileByLanguageId(int id, const std::string& fallback) const
{
    for (const auto& path : ListLanguageFiles()) {
        if (ReadLanguageId(path) == id) {
            return path;
        }
    }
    return fallback;
}

std::string TMLanguage::DefaultLanguageFile() const
{
    // With no file carrying kDefaultLanguageId, the default is Default.Ini in the Language folder,
    // whether or not it exists.
    return FindFileByLanguageId(kDefaultLanguageId, Utf8Path(m_languageFolder / kDefaultFileName));
}

std::size_t TMLanguage::IndexOf(std::string_view section, std::string_view key) const
{
    // A linear scan on each call; the index found is the slot LoadTexts filled for that key.
    for (std::size_t i = 0; i < std::size(kLanguageTextKeys); ++i) {
        if (SameNameIgnoringCase(kLanguageTextKeys[i].section, section) &&
            SameNameIgnoringCase(kLanguageTextKeys[i].key, key)) {
            return i;
        }
    }
    // A section and key not in the table throw, naming both, so Text never returns a text for an
    // entry outside the table.
    throw std::out_of_range("no language text [" + std::string(section) + "] " + std::string(key));
}

std::string TMLanguage::Text(std::string_view section, std::string_view key) const
{
    return m_texts[IndexOf(section, key)];
}

} // namespace tavisk
