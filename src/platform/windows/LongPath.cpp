/*
 * Makes a path full with GetFullPathNameW, growing the buffer until it fits, then puts it in the
 * verbatim long form for drives and shares.
 */
#include "platform/windows/LongPath.h"

#include <windows.h>

namespace tavisk::platform {

std::wstring LongPath(const std::filesystem::path& path)
{
    const std::wstring& given = path.native();
    if (given.starts_with(L"\\\\?\\") || given.starts_with(L"\\\\.\\"))
        return given;
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return {};
        // A buffer too small makes the call return the size needed, including the terminator, so
        // the loop retries with that size. A fit returns the length without it.
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\"))
        return full;
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
        return L"\\\\?\\" + full;
    return full;
}

} // namespace tavisk::platform
