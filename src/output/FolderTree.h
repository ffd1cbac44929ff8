#pragma once
// Deleting a folder with everything in it.

#include <filesystem>

namespace tavisk {

// Deletes `folder` with all its files and sub-folders, depth first. Nothing is
// reported: an entry that cannot be deleted stays where it is, and so do the folders
// above it. Symbolic links are never followed: a link inside the tree is removed as a
// link, and when `folder` itself is a link only the link is removed. The targets stay
// untouched. A path that names neither a folder nor a link is left alone.
void DeleteFolderTree(const std::filesystem::path& folder);

} // namespace tavisk
