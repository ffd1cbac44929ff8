#include "platform/windows/WindowsRegistry.h"

#include "platform/windows/WideText.h"

#include <windows.h>

#include <vector>

namespace tavisk::platform {

std::optional<std::string> WindowsRegistry::ReadString(RegistryView view, const std::string& key,
                                                       const std::string& name) const
{
    // Read access is all the scan needs; it works without administrator rights.
    const REGSAM access = KEY_QUERY_VALUE | (view == RegistryView::Bits64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY);
    HKEY root = m_hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, Widen(key).c_str(), 0, access, &opened) != ERROR_SUCCESS)
        return std::nullopt;
    const std::wstring valueName = Widen(name);
    std::optional<std::string> result;
    // The value may change between asking its size and reading it: ask again then.
    for (int attempt = 0; attempt < 4 && !result; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        if (::RegQueryValueExW(opened, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            break;
        std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = size;
        const LSTATUS status =
            ::RegQueryValueExW(opened, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
            break;
        // Stored strings need not end in a zero, and may hold several.
        std::wstring text(data.data(), got / sizeof(wchar_t));
        if (const std::size_t end = text.find(L'\0'); end != std::wstring::npos)
            text.resize(end);
        result = Narrow(text);
    }
    ::RegCloseKey(opened);
    return result;
}

} // namespace tavisk::platform
