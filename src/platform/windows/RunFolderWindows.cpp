// Run folders on Windows: a run is alive while it holds its lock file open
// without sharing. Windows closes the handle when the process ends, however it
// ends, so a lock file that opens belongs to a dead run.

#include "platform/RunFolder.h"

#include "output/FolderTree.h"
#include "output/OwnedFiles.h"
#include "output/TempFolder.h"

#include <windows.h>
#include <io.h>

#include <cstdio>
#include <random>
#include <system_error>

namespace tavisk::platform {

namespace fs = std::filesystem;

namespace {

// The lock file opened for this process alone, as a C runtime descriptor (the
// run keeps an int); -1 when it cannot be opened, also when another process
// holds it.
int OpenLock(const fs::path& file, DWORD disposition)
{
    HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
    if (descriptor < 0)
        ::CloseHandle(handle);
    return descriptor;
}

void CloseLock(int descriptor)
{
    if (descriptor >= 0)
        ::_close(descriptor);
}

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
        const int lock = OpenLock(folder / RunFolder::kLockName, OPEN_EXISTING);
        if (lock < 0)
            continue; // alive, or being made (no lock file yet)
        // Files cannot be deleted while open here: the lock is let go first. A
        // dead run's folder does not come back to life meanwhile.
        CloseLock(lock);
        OwnedFiles::CleanUpAfter(folder / RunFolder::kJournalName);
        DeleteFolderTree(folder);
    }
}

std::string RandomSuffix()
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
    std::string suffix;
    for (int i = 0; i < 8; ++i)
        suffix += kLetters[pick(device)];
    return suffix;
}

} // namespace

std::unique_ptr<RunFolder> RunFolder::Start(const fs::path& parent)
{
    CreatePrivateFolders(parent);
    // Another run passes over a run folder without a lock file, so the folder
    // may take its run name at once. (A folder with an open file in it cannot
    // be renamed on Windows.)
    fs::path folder;
    for (int attempt = 0;; ++attempt) {
        folder = parent / (RunFolder::kRunPrefix + RandomSuffix());
        if (::CreateDirectoryW(folder.c_str(), nullptr))
            break;
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS || attempt > 100)
            throw std::system_error(static_cast<int>(error), std::system_category(),
                                    "cannot create a work folder in " + parent.string());
    }
    const int lock = OpenLock(folder / RunFolder::kLockName, CREATE_NEW);
    if (lock < 0) {
        const DWORD error = ::GetLastError();
        DeleteFolderTree(folder);
        throw std::system_error(static_cast<int>(error), std::system_category(),
                                "cannot lock a work folder in " + parent.string());
    }
    std::unique_ptr<RunFolder> run(new RunFolder(folder, lock));
    run->Reset();
    CleanUpDeadRuns(parent, folder);
    return run;
}

void RunFolder::Remove()
{
    // An open lock file keeps its folder from being deleted on Windows.
    CloseLock(m_lock);
    m_lock = -1;
    DeleteFolderTree(m_folder);
}

} // namespace tavisk::platform
