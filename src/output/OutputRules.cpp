#include "output/OutputRules.h"

#include "log/FileAccess.h"

#include <filesystem>
#include <system_error>

namespace tavisk {
namespace {

// What tells the two flavours apart; the rules themselves are shared.
struct FlavourTraits {
    char separator;          // the folder separator
    char foreignSeparator;   // refused while typing, turned into `separator` on repair
    std::size_t keptPrefix;  // leading characters the repair leaves alone ("C:")
    std::size_t rootIndex;   // where the separator of a full path must stand
    std::size_t shortestTrimmed;  // a trailing separator goes only from a longer text
};

FlavourTraits Traits(PathFlavour flavour)
{
    if (flavour == PathFlavour::Windows)
        return {'\\', '/', 2, 2, 0};
    return {'/', '\\', 0, 0, 1};
}

// Characters that cannot stand in a folder name on either system, the separators
// aside. The colon is accepted while typing (it belongs to the drive) but dropped
// by the repair after the drive.
constexpr std::string_view kRefusedCharacters = "\"*<>?|";

bool IsRefused(char c)
{
    return kRefusedCharacters.find(c) != std::string_view::npos;
}

// Home folder (or any folder) joined with "/Output", without a doubled separator.
std::string PosixOutputUnder(std::string_view folder)
{
    std::string result(folder);
    while (!result.empty() && result.back() == '/')
        result.pop_back();
    return result + "/Output";
}

std::string DriveOutput(std::string_view folderOnDrive)
{
    return std::string(folderOnDrive.substr(0, 1)) + ":\\Output";
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

char PathSeparator(PathFlavour flavour)
{
    return Traits(flavour).separator;
}

bool HasUsableDrive(PathFlavour flavour, std::string_view text)
{
    if (flavour == PathFlavour::Posix)
        return !text.empty() && text.front() == '/';
    if (text.find(':') != 1)
        return false;
    const char drive = static_cast<char>(text.front() & ~0x20);  // ASCII upper case
    return drive >= 'C' && drive <= 'Z';
}

std::string DefaultOutputFolder(PathFlavour flavour, std::string_view tempFolderOrHome)
{
    return flavour == PathFlavour::Windows ? DriveOutput(tempFolderOrHome)
                                           : PosixOutputUnder(tempFolderOrHome);
}

std::string UserOutputFolder(PathFlavour flavour, std::string_view home)
{
    const char separator = Traits(flavour).separator;
    std::string result(home);
    // A root keeps its separator ("C:\\" or "/"); other folders lose a trailing one.
    const std::size_t root = flavour == PathFlavour::Windows ? 3 : 1;
    while (result.size() > root && result.back() == separator)
        result.pop_back();
    if (result.empty() || result.back() != separator)
        result += separator;
    return result + "Output";
}

std::string FallbackOutputFolder(PathFlavour flavour, std::string_view systemFolderOrHome)
{
    return flavour == PathFlavour::Windows ? DriveOutput(systemFolderOrHome)
                                           : PosixOutputUnder(systemFolderOrHome);
}

std::string OutputTextAfterChange(PathFlavour flavour, std::string text)
{
    if (flavour == PathFlavour::Windows && text == "\\Output")
        return "C:\\Output";
    return text;
}

bool AcceptsTypedCharacter(PathFlavour flavour, std::string_view text, char32_t key)
{
    if (key > 0x7F)
        return true;
    const auto c = static_cast<char>(key);
    const FlavourTraits traits = Traits(flavour);
    if (IsRefused(c) || c == traits.foreignSeparator)
        return false;
    if (c == traits.separator && !text.empty() && text.back() == traits.separator)
        return false;
    return true;
}

OutputFolderRepair RepairOutputFolderText(PathFlavour flavour, std::string_view original,
                                          std::string_view fallbackFolder)
{
    const FlavourTraits traits = Traits(flavour);
    const std::size_t minimumLength = traits.rootIndex + 1;
    OutputFolderRepair result;
    auto fallback = [&] {
        result.text = OutputTextAfterChange(flavour, std::string(fallbackFolder));
        return result;
    };
    // Each step changes the edit's text, which runs the text-change rule.
    auto setText = [&](std::string text) {
        result.text = OutputTextAfterChange(flavour, std::move(text));
    };

    if (original.size() < minimumLength)
        return fallback();
    for (char c : original) {
        if (IsRefused(c) || c == traits.foreignSeparator) {
            result.keepFocus = true;
            break;
        }
    }

    std::string text(original);
    for (char& c : text) {
        if (c == traits.foreignSeparator)
            c = traits.separator;
    }
    setText(std::move(text));

    std::string kept = result.text.substr(0, traits.keptPrefix);
    for (std::size_t i = kept.size(); i < result.text.size(); ++i) {
        const char c = result.text[i];
        if (c != ':' && !IsRefused(c))
            kept += c;
    }
    setText(std::move(kept));

    if (result.text.size() < minimumLength)
        return fallback();
    if (result.text[traits.rootIndex] != traits.separator)
        return fallback();
    // One trailing separator goes. "C:\" becomes "C:", but the POSIX root "/" stays:
    // an empty text would name no folder at all.
    if (result.text.back() == traits.separator && result.text.size() > traits.shortestTrimmed)
        result.text.pop_back();
    if (!HasUsableDrive(flavour, result.text))
        return fallback();
    return result;
}

std::optional<std::string> OutputFolderFromPicker(PathFlavour flavour, std::string_view picked)
{
    if (picked.empty())
        return std::nullopt;
    const bool isRoot = flavour == PathFlavour::Windows ? picked.size() == 3 : picked == "/";
    std::string text(picked);
    if (!isRoot)
        text += PathSeparator(flavour);
    return text + "Output";
}

std::string CollapseDoubledSeparators(PathFlavour flavour, std::string_view path)
{
    const char separator = PathSeparator(flavour);
    std::string result;
    result.reserve(path.size());
    // A Windows path that begins with two separators is a network path
    // (\\server\share) or one of the system's verbatim forms (\\?\D:\...): those two stay.
    std::size_t i = 0;
    if (flavour == PathFlavour::Windows && path.size() > 2 && path[0] == separator && path[1] == separator
        && path[2] != separator) {
        result.append(2, separator);
        i = 2;
    }
    for (; i < path.size(); ++i) {
        result += path[i];
        if (path[i] == separator && i + 1 < path.size() && path[i + 1] == separator)
            ++i;
    }
    return result;
}

std::string JoinOutputPath(PathFlavour flavour, std::string_view folder, std::string_view fileName)
{
    std::string path(folder);
    path += PathSeparator(flavour);
    path += fileName;
    return CollapseDoubledSeparators(flavour, path);
}

bool IsExistingNonFolder(const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path named = PathFromUtf8(path);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(named, ec)))
        return false;
    return !fs::is_directory(fs::status(named, ec));
}

std::string UniqueFileName(PathFlavour flavour, std::string_view path,
                           const FileExistsPredicate& fileExists)
{
    // The file name begins after the last separator (or, on Windows, the drive colon);
    // its extension runs from its last dot to the end.
    const std::string_view nameStarts = flavour == PathFlavour::Windows ? "\\/:" : "/";
    const std::size_t nameBegin = [&] {
        const std::size_t last = path.find_last_of(nameStarts);
        return last == std::string_view::npos ? std::size_t{0} : last + 1;
    }();
    const std::size_t dot = path.rfind('.');
    const std::string_view extension =
        (dot != std::string_view::npos && dot >= nameBegin) ? path.substr(dot) : std::string_view{};

    std::string lowerExtension;
    for (char c : extension)
        lowerExtension += AsciiLower(c);

    std::string candidate = CollapseDoubledSeparators(flavour, path);
    const std::string stem = candidate.substr(0, candidate.size() - extension.size());
    for (unsigned long long n = 1; fileExists(candidate); ++n)
        candidate = CollapseDoubledSeparators(flavour, stem + std::to_string(n) + lowerExtension);
    return candidate;
}

} // namespace tavisk
