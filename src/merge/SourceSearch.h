#pragma once
// Finding source presentations below a folder, as the add-folder command and the
// command-line program do.

#include <functional>
#include <string>
#include <vector>

namespace tavisk {

// Called for every directory entry and every file found, so a window can keep
// repainting during a long search.
using PumpFn = std::function<void()>;

// Paths of all files below `folder` whose extension (from the last dot of the
// name) equals `extension` compared in upper case, depth first. Entries of one
// folder are taken in name order so the result does not depend on the file
// system; links to folders are not entered, so a link cycle cannot trap the
// search. A folder that does not exist yields nothing. Blanks around `folder`
// are ignored.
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
