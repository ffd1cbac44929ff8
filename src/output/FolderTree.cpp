#include "output/FolderTree.h"

#include <system_error>
#include <vector>

namespace tavisk {

namespace fs = std::filesystem;

namespace {

void RemoveFile(const fs::path& file)
{
    std::error_code ec;
    if (fs::remove(file, ec) || !ec)
        return;
#ifdef _WIN32
    // Windows refuses to delete a read-only file (POSIX asks the folder only):
    // such a file loses its read-only mark and goes.
    std::error_code ignored;
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow, ignored);
    fs::remove(file, ignored);
#endif
}

} // namespace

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
            RemoveFile(entry.path());
    }
    fs::remove(folder, ec);
}

} // namespace tavisk
