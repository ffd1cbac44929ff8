#pragma once
// The work folder of one run of a program. Every run (a window, a tavisk-merge
// command) works in a private folder of its own inside the user's ConvertTemp
// folder and holds a lock on it for as long as the process lives. Starting a run
// removes the folders of runs that are no longer alive, together with the
// unfinished files their journals list (see OwnedFiles); the folders of runs that
// are alive are never touched.

#include <filesystem>
#include <memory>

namespace tavisk::platform {

class RunFolder {
public:
    // Creates the run's folder inside `parent` (made private when missing) and
    // cleans up after dead runs there. Throws std::system_error when no folder
    // can be made.
    static std::unique_ptr<RunFolder> Start(const std::filesystem::path& parent);
    ~RunFolder();

    // The names inside `parent` and inside a run's folder.
    static constexpr const char* kRunPrefix = "run-";
    static constexpr const char* kLockName = "lock";
    static constexpr const char* kJournalName = "journal";
    static constexpr const char* kWorkName = "work";

    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // The folder the run keeps its pictures and conversions in.
    const std::filesystem::path& path() const { return m_work; }
    // The journal of the files the run makes elsewhere.
    std::filesystem::path journal() const;
    // Empties the work folder (and makes it again when it is gone).
    void Reset();
    // Removes the whole run folder now (again, when something was made in it
    // since); the destructor does it otherwise.
    void Remove();

private:
    RunFolder(std::filesystem::path folder, int lock);

    std::filesystem::path m_folder; // the run's own folder, holding the lock, the journal and work/
    std::filesystem::path m_work;
    int m_lock = -1;
};

} // namespace tavisk::platform
