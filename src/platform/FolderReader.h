#pragma once
// Reading a folder's entries with the system's own calls, for the folder
// search (SetFolderReader).

#include "merge/SourceSearch.h"

#include <filesystem>
#include <vector>

namespace tavisk::platform {

// A FolderReader. Linux: the standard library's (ReadFolderEntries). Windows:
// FindFirstFileExW on the folder's full path in the system's long form
// ("\\?\C:\...", "\\?\UNC\server\share\..."), which no 260-character limit
// applies to; symbolic links and junctions to folders are not entered, other
// reparse points (cloud files and folders) count as what they are.
bool ReadFolder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries);

} // namespace tavisk::platform
