#include "output/TempFolder.h"

#include "output/FolderTree.h"

#include <system_error>
#include <vector>

namespace tavisk {

namespace fs = std::filesystem;

void CreatePrivateFolders(const fs::path& folder)
{
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        if (fs::exists(fs::symlink_status(p, ec)))
            break;
        missing.push_back(p);
        if (p == p.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!fs::create_directory(*it, ec))
            return;
        fs::permissions(*it, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
}

fs::path TempFolderPath(const fs::path& cacheFolder)
{
    return cacheFolder / "ConvertTemp";
}

void ResetPrivateFolder(const fs::path& folder)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (fs::is_directory(status))
        DeleteFolderTree(folder);
    else if (fs::exists(status))
        fs::remove(folder, ec);  // a link or a file: removed itself, never its target

    CreatePrivateFolders(folder);
    // A folder that could not be deleted (part of its content is locked) is reused;
    // it is still made private.
    if (fs::is_directory(fs::symlink_status(folder, ec)))
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
}

} // namespace tavisk
