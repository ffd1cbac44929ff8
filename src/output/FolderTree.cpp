#include "output/FolderTree.h"

#include <system_error>
#include <vector>

namespace tavisk {

namespace fs = std::filesystem;

void DeleteFolderTree(const fs::path& folder)
{
    std::error_code ec;
    const fs::file_status self = fs::symlink_status(folder, ec);
    if (fs::is_symlink(self)) {
        fs::remove(folder, ec);
        return;
    }
    if (!fs::is_directory(self))
        return;

    // List first, delete afterwards, so the listing does not run over its own deletions.
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);

    for (const fs::directory_entry& entry : entries) {
        std::error_code entryError;
        if (fs::is_directory(entry.symlink_status(entryError)))
            DeleteFolderTree(entry.path());
        else
            fs::remove(entry.path(), entryError);
    }
    fs::remove(folder, ec);
}

} // namespace tavisk
