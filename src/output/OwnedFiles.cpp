/*
 * Keeps one process-wide list of the files a run made, each with the size and modification time it
 * had when last recorded, so a file is judged ours only while its stamp still matches (a temporary
 * file only needs to still be a regular file). Every change is made under one mutex and, when a
 * journal path is set, appended to it as a line of kind, size, ticks and UTF-8 name. Made,
 * MadeTemporary and PutInPlace add entries, Finished and Forgotten mark or drop them, and
 * RemoveUnfinished or CleanUpAfter delete the unfinished ones that still match.
 */
#include "output/OwnedFiles.h"

#include "log/FileAccess.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace tavisk {

namespace fs = std::filesystem;

namespace {

// Shared by every caller without the mutex, hence atomic; null means the standard library is
// asked.
std::atomic<FileStampReader> stampReader{nullptr};

// Size and modification time of the regular file under `path` (a link is not
// followed and does not count).
bool Identify(const fs::path& path, std::uintmax_t& size, fs::file_time_type& modified)
{
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec)))
        return false;
    // The reader's ticks are wrapped into a file_time_type unchanged, so journal lines and later
    // comparisons use the same unit as long as the same reader is set.
    if (const FileStampReader reader = stampReader.load()) {
        const FileStamp stamp = reader(path, ec);
        size = stamp.size;
        // Only compared and written down, never read as a time.
        modified = fs::file_time_type(fs::file_time_type::duration(stamp.modified));
        return !ec;
    }
    size = fs::file_size(path, ec);
    if (ec)
        return false;
    modified = fs::last_write_time(path, ec);
    return !ec;
}

// A temporary file is checked by name alone, because its stamp changes while it is being written.
bool Matches(const fs::path& path, std::uintmax_t size, fs::file_time_type modified, bool byName)
{
    if (byName) {
        std::error_code ec;
        return fs::is_regular_file(fs::symlink_status(path, ec));
    }
    std::uintmax_t nowSize = 0;
    fs::file_time_type nowModified;
    return Identify(path, nowSize, nowModified) && nowSize == size && nowModified == modified;
}

fs::path Key(const fs::path& path)
{
    return AbsolutePath(path);
}

} // namespace

OwnedFiles& OwnedFiles::Instance()
{
    static OwnedFiles instance;
    return instance;
}

OwnedFiles::Entry* OwnedFiles::find(const fs::path& path)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.path == path; });
    return it == m_entries.end() ? nullptr : &*it;
}

const OwnedFiles::Entry* OwnedFiles::find(const fs::path& path) const
{
    // Reuses the non-const search; nothing is changed through the result.
    return const_cast<OwnedFiles*>(this)->find(path);
}

void OwnedFiles::record(char kind, const Entry& entry)
{
    const std::string name = Utf8Path(entry.path);
    // The journal is read line by line, so a name holding a newline would split its line; such an
    // entry stays in memory but is left out of the journal.
    if (m_journal.empty() || name.find('\n') != std::string::npos)
        return;
    std::ofstream out(m_journal, std::ios::app);
    out << kind << ' ' << entry.size << ' ' << entry.modified.time_since_epoch().count() << ' ' << name << '\n';
}

void OwnedFiles::remember(const Entry& made)
{
    std::lock_guard lock(m_mutex);
    if (Entry* known = find(made.path))
        *known = made;
    else
        m_entries.push_back(made);
    // 'T' marks a temporary file and 'M' a made one; CleanUpAfter treats both as unfinished.
    record(made.byName ? 'T' : 'M', made);
}

void OwnedFiles::Made(const fs::path& path)
{
    Entry made{Key(path), 0, {}, false};
    // A path that is not a regular file, or whose stamp cannot be read, is not recorded at all.
    if (Identify(made.path, made.size, made.modified))
        remember(made);
}

void OwnedFiles::MadeTemporary(const fs::path& path)
{
    remember(Entry{Key(path), 0, {}, false, true});
}

void OwnedFiles::Finished(const fs::path& path)
{
    std::lock_guard lock(m_mutex);
    if (Entry* known = find(Key(path))) {
        known->finished = true;
        record('F', *known);
    }
}

void OwnedFiles::Forgotten(const fs::path& path)
{
    std::lock_guard lock(m_mutex);
    const fs::path absolute = Key(path);
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.path == absolute; });
    if (it == m_entries.end())
        return;
    // The 'X' line makes a later CleanUpAfter treat the name as done, so it does not delete a file
    // that has since appeared there.
    record('X', *it);
    m_entries.erase(it);
}

void OwnedFiles::PutInPlace(const fs::path& written, const fs::path& target, std::error_code& ec)
{
    // Held across the rename, so that removing the unfinished files waits for
    // the record to say where the file went.
    std::lock_guard lock(m_mutex);
    fs::rename(written, target, ec);
    if (ec)
        return;
    const fs::path from = Key(written);
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.path == from; });
    // The written file is dropped from the list before the target is added.
    if (it != m_entries.end()) {
        record('X', *it);
        m_entries.erase(it);
    }
    Entry placed{Key(target), 0, {}, true};
    // When the target's stamp cannot be read, the target stays unrecorded.
    if (!Identify(placed.path, placed.size, placed.modified))
        return;
    if (Entry* known = find(placed.path))
        *known = placed;
    else
        m_entries.push_back(placed);
    record('F', placed);
}

bool OwnedFiles::IsOurs(const fs::path& path) const
{
    std::lock_guard lock(m_mutex);
    const Entry* known = find(Key(path));
    return known && Matches(known->path, known->size, known->modified, known->byName);
}

bool OwnedFiles::RemoveIfOurs(const fs::path& path)
{
    // IsOurs takes and releases the lock itself, so it is called before any lock is held here.
    if (!IsOurs(path))
        return false;
    std::error_code ec;
    const bool removed = fs::remove(path, ec);
    // Called whether or not the removal succeeded.
    Forgotten(path);
    return removed;
}

void OwnedFiles::RemoveUnfinished()
{
    std::lock_guard lock(m_mutex);
    for (const Entry& entry : m_entries) {
        // Removed files stay in the list.
        if (!entry.finished && Matches(entry.path, entry.size, entry.modified, entry.byName)) {
            std::error_code ec;
            fs::remove(entry.path, ec);
        }
    }
}

void OwnedFiles::SetStampReader(FileStampReader reader)
{
    stampReader = reader;
}

void OwnedFiles::SetJournal(const fs::path& journal)
{
    std::lock_guard lock(m_mutex);
    m_journal = journal;
}

void OwnedFiles::CleanUpAfter(const fs::path& journal)
{
    // The last line about a name tells where the run left it.
    std::map<std::string, Entry> last;
    std::ifstream in(journal);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        char kind = 0;
        std::uintmax_t size = 0;
        fs::file_time_type::rep ticks = 0;
        // Each line must read "kind size ticks name" with one space before the name, e.g. "M 120
        // 5000 /out/a.pptx"; anything else is skipped.
        if (!(fields >> kind >> size >> ticks) || fields.get() != ' ')
            continue;
        std::string name;
        std::getline(fields, name);
        if (name.empty())
            continue;
        const bool made = kind == 'M' || kind == 'T';
        // Only 'M' and 'T' lines leave a file unfinished: if "M 120 5000 /out/a.pptx" is later
        // followed by "F 120 5000 /out/a.pptx", the map keeps the 'F' entry and the file is not
        // removed.
        last[name] = Entry{PathFromUtf8(name), size, fs::file_time_type(fs::file_time_type::duration(ticks)), !made, kind == 'T'};
    }
    for (const auto& [name, entry] : last) {
        if (!entry.finished && Matches(entry.path, entry.size, entry.modified, entry.byName)) {
            std::error_code ec;
            fs::remove(entry.path, ec);
        }
    }
}

} // namespace tavisk
