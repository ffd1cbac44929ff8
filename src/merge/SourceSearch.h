#pragma once
// Finding source presentations below a folder, as the add-folder command and the
// command-line program do.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavisk {

// One entry of a folder as a search sees it.
struct FolderEntry {
    enum class Kind {
        File,    // a regular file (a link to one counts as one)
        Folder,  // a folder that is no link
        Other,   // anything else: a link to a folder, a pipe, a device, a dangling link
    };
    std::filesystem::path name;  // the name alone
    Kind kind = Kind::Other;
};

// Reads the entries of `folder` into `entries`, in any order; false when the
// folder cannot be read.
using FolderReader = bool (*)(const std::filesystem::path& folder, std::vector<FolderEntry>& entries);

// The standard library's reader.
bool ReadFolderEntries(const std::filesystem::path& folder, std::vector<FolderEntry>& entries);

// Folders are searched with `reader` from now on (null: ReadFolderEntries); the
// reader used so far is returned. The programs give the platform's: on Windows
// the C runtime under the standard library opens no folder whose path is
// longer than 260 characters.
FolderReader SetFolderReader(FolderReader reader);

// Called for every directory entry and every file found, so a window can keep
// repainting during a long search.
using PumpFn = std::function<void()>;

// Paths of all files below `folder` whose extension (from the last dot of the
// name) equals `extension` compared in upper case, depth first. Entries of one
// folder are taken in name order so the result does not depend on the file
// system; links to folders are not entered, so a link cycle cannot trap the
// search. A folder that does not exist yields nothing. Blanks around `folder`
// are ignored. Paths are UTF-8 text, in and out.
std::vector<std::string> ScanFolder(const std::string& folder, const std::string& extension,
                                    const PumpFn& pump = {});

// The files of every extension of `extensions`, grouped in that order (all ".ppt"
// files of the tree, then all ".pptx" files, ...), each group in search order.
std::vector<std::string> FindSourcesInFolder(const std::string& folder,
                                             const std::vector<std::string>& extensions,
                                             const PumpFn& pump = {});

// An Office lock file ("~$Deck.pptx") stands beside a presentation that is open
// in Office; it is no presentation, and adding a folder passes it over. Only the
// last component of `path` counts.
bool IsOfficeLockFile(const std::string& path);

} // namespace tavisk
