// File stamps from the file's handle: the volume and file index tell which
// file it is, the change time tells a rewrite whose write time was set back.

#include "platform/FileStamps.h"

#include <windows.h>

namespace tavisk::platform {

namespace {

// Windows counts 100-nanosecond steps from 1601, which in nanoseconds would not
// fit 64 bits: counted from 1970 as on the POSIX side, they do.
std::int64_t Nanoseconds(const LARGE_INTEGER& time)
{
    constexpr std::int64_t kFrom1601To1970 = 116444736000000000;
    return (static_cast<std::int64_t>(time.QuadPart) - kFrom1601To1970) * 100;
}

std::error_code LastError()
{
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

} // namespace

FileStamp ReadFileStamp(const std::filesystem::path& path, std::error_code& error)
{
    FileStamp stamp;
    // Opened for its attributes only, sharing everything, so that no writer is
    // kept out; a folder needs backup semantics to open at all.
    HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = LastError();
        return stamp;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    const bool read = ::GetFileInformationByHandle(file, &info) &&
                      ::GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times);
    if (!read)
        error = LastError();
    ::CloseHandle(file);
    if (!read)
        return stamp;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = std::make_error_code(std::errc::is_a_directory);
        return stamp;
    }
    error.clear();
    stamp.device = info.dwVolumeSerialNumber;
    stamp.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modified = Nanoseconds(times.LastWriteTime);
    stamp.changed = Nanoseconds(times.ChangeTime);
    return stamp;
}

} // namespace tavisk::platform
