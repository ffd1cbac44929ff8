/*
 * On Linux, reading a folder goes straight to ReadFolderEntries.
 */
#include "platform/FolderReader.h"

namespace tavisk::platform {

bool ReadFolder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries)
{
    return ReadFolderEntries(folder, entries);
}

} // namespace tavisk::platform
