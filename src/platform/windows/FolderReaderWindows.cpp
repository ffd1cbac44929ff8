// Folder entries through FindFirstFileExW, on paths of any length.

#include "platform/FolderReader.h"

#include "platform/windows/LongPath.h"

#include <windows.h>

namespace tavisk::platform {

bool ReadFolder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries)
{
    // The long form lets the search work on paths past 260 characters. An empty result means the
    // system could not make the path full.
    std::wstring pattern = LongPath(folder);
    if (pattern.empty())
        return false;
    // Appending "\*" lists every entry, and the separator is added only when it is missing, as it
    // is not for a drive root such as "C:\".
    if (pattern.back() != L'\\')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data{};
    // Basic info leaves out the short 8.3 names, and large fetch asks for bigger batches on each
    // call.
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty drive root has not even "."
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        FolderEntry entry{std::filesystem::path(std::wstring(name)), FolderEntry::Kind::File};
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // For reparse points dwReserved0 holds the tag, so folder symlinks and junctions are
            // reported as Other, not as Folder.
            const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                              && (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK
                                  || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
            entry.kind = link ? FolderEntry::Kind::Other : FolderEntry::Kind::Folder;
        } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
            entry.kind = FolderEntry::Kind::Other;
        }
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(search, &data));
    ::FindClose(search);
    return true;
}

} // namespace tavisk::platform
