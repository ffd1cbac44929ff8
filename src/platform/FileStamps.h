#pragma once
// The stamp of a source file as the operating system keeps it, for noticing
// that a file the merge reads was rewritten or replaced meanwhile.

#include "merge/package/ZipArchive.h"

#include <filesystem>
#include <system_error>

namespace tavisk::platform {

// The file's device and inode, size, modification time and status-change time.
// A file rewritten in place shows a new status-change time even when its
// modification time was set back; a file replaced by another shows another
// inode. Follows symbolic links. A FileStampReader.
FileStamp ReadFileStamp(const std::filesystem::path& path, std::error_code& error);

} // namespace tavisk::platform
