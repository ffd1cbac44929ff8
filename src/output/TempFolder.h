#pragma once
// The work folder: a private folder of the user where a merge keeps its pictures.

#include <filesystem>

namespace tavisk {

// The work folder "ConvertTemp" under the user's cache folder.
std::filesystem::path TempFolderPath(const std::filesystem::path& cacheFolder);

// Empties the work folder by deleting and recreating it, and returns its path. The
// folder is created with owner-only access (0700), as are the missing folders above
// it. Whatever else stands in its place (a symbolic link, a file) is removed itself:
// a link's target is never touched. Failures are not reported; the caller may check
// that the returned folder exists.
std::filesystem::path ResetTempFolder(const std::filesystem::path& cacheFolder);

} // namespace tavisk
