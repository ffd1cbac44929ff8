#pragma once
// The files a run makes in folders it shares with other programs and other runs:
// its reserved output name, the output it writes there, the temporary files it
// writes beside it. A run replaces or removes only a file it made itself (the same
// file, not just the same name); an interrupted run removes the ones it has not
// finished, and a later run removes those that a killed run left behind.
//
// One record for the whole process. While a journal is set, every change is also
// appended to it, so that what a killed run left can be found again. A file is
// known by its size and modification time (to the nanosecond) as the run last
// left it: another file put under the name has its own. The standard library
// tells the time to the second only on some systems (Windows): programs give the
// platform's stamp reader, which reads it to the system's own precision.

#include "merge/package/ZipArchive.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace tavisk {

class OwnedFiles {
public:
    // The process's record.
    static OwnedFiles& Instance();

    // The file now under `path` was made by this run and is not finished: it is
    // removed when the run is interrupted. Called again after the file was
    // replaced by another file of the run (a save renamed over it).
    void Made(const std::filesystem::path& path);
    // A temporary file of this run, being written: known by its name alone, which
    // the run made up and created exclusively.
    void MadeTemporary(const std::filesystem::path& path);
    // The run is done with the file under `path`: it stays.
    void Finished(const std::filesystem::path& path);
    // The run removed the file itself.
    void Forgotten(const std::filesystem::path& path);
    // Renames the file `written` over `target` and records the target as a
    // finished file of this run, in one step as far as the record goes: no
    // removal of unfinished files (RemoveUnfinished, here or, through the
    // journal, after a killed run) ever sees the target as unfinished, whose
    // old version is gone once the rename is done. `ec` tells why the rename
    // failed; the record is then unchanged.
    void PutInPlace(const std::filesystem::path& written, const std::filesystem::path& target, std::error_code& ec);
    // Whether the entry under `path` is a file this run made (and has not
    // forgotten). A name that another program took over is not ours any more.
    bool IsOurs(const std::filesystem::path& path) const;
    // Removes `path` when it is still a file this run made; true when it did.
    bool RemoveIfOurs(const std::filesystem::path& path);
    // Removes every unfinished file that is still ours: the run is stopping.
    void RemoveUnfinished();

    // Reads sizes and modification times with `reader` from now on (null: the
    // standard library). Set once, before the first file is recorded.
    static void SetStampReader(FileStampReader reader);

    // Appends every change to `journal` from now on (empty: no journal).
    void SetJournal(const std::filesystem::path& journal);
    // Removes the unfinished files a run that is no longer alive listed in its
    // journal, each only when the entry under its name is still the file the run
    // made.
    static void CleanUpAfter(const std::filesystem::path& journal);

private:
    struct Entry {
        std::filesystem::path path;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified{};
        bool finished = false;
        bool byName = false;
    };

    Entry* find(const std::filesystem::path& path);
    const Entry* find(const std::filesystem::path& path) const;
    void remember(const Entry& made);
    void record(char kind, const Entry& entry);

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::filesystem::path m_journal;
};

} // namespace tavisk
