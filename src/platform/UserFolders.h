#pragma once
// The few folders of the user and of the program that the core needs from the
// operating system. The core takes them as parameters, so tests can give their own.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavisk::platform {

struct UserFolders {
    // Linux: $HOME; Windows: %USERPROFILE%.
    std::filesystem::path home;
    // Linux: $XDG_CACHE_HOME or ~/.cache; Windows: %LOCALAPPDATA%\Quarvel Tavisk.
    std::filesystem::path cache;
    // Linux: ($XDG_DATA_HOME or ~/.local/share)/quarvel-tavisk; Windows: %APPDATA%\Quarvel Tavisk.
    std::filesystem::path data;
    // The folder of the running program.
    std::filesystem::path executableFolder;
};

// Reads an environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The folder named by the base-directory variable `variable` when it holds an absolute
// path, otherwise `home` joined with `defaultUnderHome`. Empty and relative values are
// ignored, as the XDG base-directory rules ask.
std::filesystem::path XdgFolder(const EnvironmentLookup& environment, std::string_view variable,
                                const std::filesystem::path& home,
                                const std::filesystem::path& defaultUnderHome);

// The cache and data folders from the environment and the home folder.
std::filesystem::path CacheFolderFor(const EnvironmentLookup& environment,
                                     const std::filesystem::path& home);
std::filesystem::path DataFolderFor(const EnvironmentLookup& environment,
                                    const std::filesystem::path& home);

// The process environment.
std::optional<std::string> ProcessEnvironment(std::string_view name);

// The home folder: $HOME (Windows: %USERPROFILE%) when it is an absolute path, else
// the user database's entry (the profile folder) of the current user; empty when
// neither is known.
std::filesystem::path HomeFolder();

// The folder of the running executable; empty when the system does not tell.
std::filesystem::path ExecutableFolder();

// Where the event log and the user settings are written: the program's own folder
// when files can be created there (a portable installation), otherwise the user's
// data folder, created when missing.
std::filesystem::path WritableStateFolder(const UserFolders& folders);

// All of the above for the current user and process.
UserFolders CurrentUserFolders();

} // namespace tavisk::platform
