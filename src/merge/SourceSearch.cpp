/*
 * Walks a folder tree depth first to collect the files of one extension, reading each folder
 * through a replaceable reader. ScanFolder trims the root and upper-cases the extension; Scan
 * sorts each folder's entries by name, recurses into folders and keeps regular files whose suffix
 * from the last dot matches. FindSourcesInFolder runs one full scan per extension and joins the
 * results. The reader is held in an atomic and loaded once per folder.
 */
#include "merge/SourceSearch.h"

#include "log/FileAccess.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace tavisk {
namespace {

namespace fs = std::filesystem;

std::string Upper(std::string s)
{
    // Each byte is upper-cased on its own, so ".pptx" matches ".PPTX".
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

std::string Trim(const std::string& s)
{
    // Only spaces are trimmed, not tabs; an all-space text gives empty, and ScanFolder then scans
    // nothing.
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::atomic<FolderReader> folderReader{nullptr};

void Scan(const fs::path& folder, const std::string& wantedUpper, const PumpFn& pump,
          std::vector<std::string>& found)
{
    const FolderReader reader = folderReader.load();
    std::vector<FolderEntry> entries;
    // A folder that cannot be read, including one that does not exist, adds nothing.
    if (!(reader ? reader : ReadFolderEntries)(folder, entries))
        return;
    // Names are compared as path objects, so the order follows path comparison, not the file
    // system's listing.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });

    for (const FolderEntry& entry : entries) {
        if (pump)
            pump();
        const fs::path path = folder / entry.name;
        if (entry.kind == FolderEntry::Kind::Folder) {
            Scan(path, wantedUpper, pump, found);
            continue;
        }
        // Only regular files are presentations: a pipe would block the merge.
        if (entry.kind != FolderEntry::Kind::File)
            continue;
        const std::string name = Utf8Path(entry.name);
        // The extension starts at the last dot, so "a.b.pptx" gives ".pptx", and a name without a
        // dot never matches.
        const auto dot = name.rfind('.');
        if (dot != std::string::npos && Upper(name.substr(dot)) == wantedUpper)
            found.push_back(Utf8Path(path));
    }
}

} // namespace

bool ReadFolderEntries(const fs::path& folder, std::vector<FolderEntry>& entries)
{
    std::error_code ec;
    fs::directory_iterator it{folder, ec};
    if (ec)
        return false;
    // The loop stops at the first increment error, keeping the entries read so far and still
    // returning true.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code statEc;
        FolderEntry::Kind kind = FolderEntry::Kind::Other;
        // A link to a folder falls through to Other; is_regular_file follows links, so a link to a
        // regular file counts as File.
        if (it->is_directory(statEc) && !it->is_symlink(statEc))
            kind = FolderEntry::Kind::Folder;
        else if (it->is_regular_file(statEc))
            kind = FolderEntry::Kind::File;
        entries.push_back({it->path().filename(), kind});
    }
    return true;
}

FolderReader SetFolderReader(FolderReader reader)
{
    return folderReader.exchange(reader);
}

std::vector<std::string> ScanFolder(const std::string& folder, const std::string& extension,
                                    const PumpFn& pump)
{
    std::vector<std::string> found;
    const std::string root = Trim(folder);
    if (!root.empty())
        Scan(PathFromUtf8(root), Upper(extension), pump, found);
    return found;
}

bool IsOfficeLockFile(const std::string& path)
{
    // Only the last component is checked, so a "~$" folder higher up the path does not count.
    return Utf8Path(PathFromUtf8(path).filename()).starts_with("~$");
}

std::vector<std::string> FindSourcesInFolder(const std::string& folder,
                                             const std::vector<std::string>& extensions,
                                             const PumpFn& pump)
{
    std::vector<std::string> all;
    for (const auto& ext : extensions) {
        auto found = ScanFolder(folder, ext, pump);
        all.insert(all.end(), found.begin(), found.end());
    }
    return all;
}

} // namespace tavisk
