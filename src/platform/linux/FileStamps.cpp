// File stamps from stat(2).

#include "platform/FileStamps.h"

#include <sys/stat.h>

#include <cerrno>

namespace tavisk::platform {

namespace {

std::int64_t nanoseconds(const timespec& time)
{
    // Whole seconds scaled to nanoseconds plus the nanosecond part: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

FileStamp ReadFileStamp(const std::filesystem::path& path, std::error_code& error)
{
    FileStamp stamp;
    struct stat st {};
    // On failure the error carries errno and a default stamp comes back.
    if (::stat(path.c_str(), &st) != 0) {
        error.assign(errno, std::generic_category());
        return stamp;
    }
    // stat succeeded, but directories are refused and no fields are filled.
    if (S_ISDIR(st.st_mode)) {
        error = std::make_error_code(std::errc::is_a_directory);
        return stamp;
    }
    // The error is cleared only on this path.
    error.clear();
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::uintmax_t>(st.st_size);
    stamp.modified = nanoseconds(st.st_mtim);
    stamp.changed = nanoseconds(st.st_ctim);
    return stamp;
}

} // namespace tavisk::platform
