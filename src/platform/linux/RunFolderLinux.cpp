// Run folders on Linux: a run is alive while it holds an exclusive flock on the
// lock file in its folder. The kernel lets the lock go when the process ends,
// however it ends, so a lock that can be taken belongs to a dead run.

#include "platform/RunFolder.h"

#include "output/FolderTree.h"
#include "output/OwnedFiles.h"
#include "output/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace tavisk::platform {

namespace fs = std::filesystem;

namespace {

int OpenLock(const fs::path& file, int flags)
{
    return ::open(file.c_str(), flags | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Removes the folders of runs whose lock can be taken, with the unfinished files
// their journals list. A folder without a lock file is one being made: left alone.
void CleanUpDeadRuns(const fs::path& parent, const fs::path& own)
{
    std::error_code ec;
    for (fs::directory_iterator it{parent, ec}, end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        if (folder == own || folder.filename().string().rfind(RunFolder::kRunPrefix, 0) != 0)
            continue;
        std::error_code statEc;
        if (!fs::is_directory(fs::symlink_status(folder, statEc)))
            continue;
        const int lock = OpenLock(folder / RunFolder::kLockName, 0);
        if (lock < 0)
            continue;
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            OwnedFiles::CleanUpAfter(folder / RunFolder::kJournalName);
            DeleteFolderTree(folder);
        }
        ::close(lock);
    }
}

} // namespace

std::unique_ptr<RunFolder> RunFolder::Start(const fs::path& parent)
{
    CreatePrivateFolders(parent);
    // The folder is made under a name other runs pass over, locked, and only then
    // given its run name, so no run ever sees it unlocked.
    std::string pattern = (parent / ".new-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "cannot create a work folder in " + parent.string());
    const fs::path fresh(pattern);
    const int lock = OpenLock(fresh / RunFolder::kLockName, O_CREAT | O_EXCL);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (lock >= 0)
            ::close(lock);
        DeleteFolderTree(fresh);
        throw std::system_error(error, std::generic_category(), "cannot lock a work folder in " + parent.string());
    }
    const fs::path folder = parent / (RunFolder::kRunPrefix + fresh.filename().string().substr(5));
    std::error_code ec;
    fs::rename(fresh, folder, ec);
    if (ec) {
        ::close(lock);
        DeleteFolderTree(fresh);
        throw std::system_error(ec, "cannot create a work folder in " + parent.string());
    }
    std::unique_ptr<RunFolder> run(new RunFolder(folder, lock));
    run->Reset();
    CleanUpDeadRuns(parent, folder);
    return run;
}

void RunFolder::Remove()
{
    DeleteFolderTree(m_folder);
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

} // namespace tavisk::platform
