#pragma once
// The work folders: private folders of the user where a run keeps its pictures
// and conversions (one per run, inside ConvertTemp; see platform/RunFolder.h).

#include <filesystem>

namespace tavisk {

// The work folder "ConvertTemp" under the user's cache folder.
std::filesystem::path TempFolderPath(const std::filesystem::path& cacheFolder);

// Creates `folder` and the folders above it that are missing, each for its owner
// alone; folders that already exist keep their permissions.
void CreatePrivateFolders(const std::filesystem::path& folder);

// Empties `folder` by deleting and recreating it. The folder is created with
// owner-only access (0700), as are the missing folders above it. Whatever else
// stands in its place (a symbolic link, a file) is removed itself: a link's target
// is never touched. Failures are not reported; the caller may check that the
// folder exists.
void ResetPrivateFolder(const std::filesystem::path& folder);

} // namespace tavisk
