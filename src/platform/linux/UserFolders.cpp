// The user's and the program's folders on Linux.

#include "platform/UserFolders.h"

#include "platform/SystemInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <system_error>
#include <vector>

namespace tavisk::platform {

namespace fs = std::filesystem;

fs::path HomeFolder()
{
    // HOME is used only when it is absolute. A relative or unset value falls back to the password
    // database entry for the real user id.
    if (const std::optional<std::string> home = ProcessEnvironment("HOME")) {
        const fs::path folder(*home);
        if (folder.is_absolute())
            return folder;
    }
    // sysconf may return -1 when there is no fixed limit, and a 16384-byte buffer is used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr)
        return fs::path(found->pw_dir);
    // An empty path means that neither HOME nor the password database gave a home folder.
    return {};
}

fs::path ExecutableFolder()
{
    return ExecutablePath().parent_path();
}

UserFolders CurrentUserFolders()
{
    UserFolders folders;
    folders.home = HomeFolder();
    // The cache and data folders are derived from the environment and the home folder, so home has
    // to be filled in first.
    folders.cache = CacheFolderFor(ProcessEnvironment, folders.home);
    folders.data = DataFolderFor(ProcessEnvironment, folders.home);
    folders.executableFolder = ExecutableFolder();
    return folders;
}

} // namespace tavisk::platform
