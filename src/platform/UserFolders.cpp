/*
 * Works out the program's cache, data and state folders from an environment lookup and a home
 * folder. XdgFolder is shared by the cache and data lookups, and the data folder gets a program
 * subfolder. WritableStateFolder prefers the executable's folder when a probe file can be created
 * there, otherwise the data folder.
 */
#include "platform/UserFolders.h"

#include <cstdlib>
#include <fstream>

namespace tavisk::platform {

namespace fs = std::filesystem;

fs::path XdgFolder(const EnvironmentLookup& environment, std::string_view variable,
                   const fs::path& home, const fs::path& defaultUnderHome)
{
    if (const std::optional<std::string> value = environment(variable)) {
        const fs::path folder(*value);
        if (folder.is_absolute())
            return folder;
    }
    return home / defaultUnderHome;
}

fs::path CacheFolderFor(const EnvironmentLookup& environment, const fs::path& home)
{
    return XdgFolder(environment, "XDG_CACHE_HOME", home, ".cache");
}

fs::path DataFolderFor(const EnvironmentLookup& environment, const fs::path& home)
{
    // With home /home/u and XDG_DATA_HOME unset, this gives /home/u/.local/share/quarvel-tavisk.
    return XdgFolder(environment, "XDG_DATA_HOME", home, fs::path(".local") / "share") /
           "quarvel-tavisk";
}

std::optional<std::string> ProcessEnvironment(std::string_view name)
{
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

fs::path WritableStateFolder(const UserFolders& folders)
{
    const fs::path probe = folders.executableFolder / ".quarvel-tavisk-write-probe";
    if (!folders.executableFolder.empty()) {
        // The probe is removed whether or not it opened, and a failed removal is ignored.
        const bool writable = static_cast<bool>(std::ofstream{probe});
        std::error_code ec;
        fs::remove(probe, ec);
        if (writable)
            return folders.executableFolder;
    }
    std::error_code ec;
    fs::create_directories(folders.data, ec);
    return folders.data;
}

} // namespace tavisk::platform
