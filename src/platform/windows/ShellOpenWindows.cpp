// The Windows shell's "open" verb.

#include "platform/ShellOpen.h"

#include "platform/windows/WideText.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

namespace tavisk::platform {

bool OpenWithShell(const std::string& target)
{
    // The shell may hand the request to a program that uses COM.
    const HRESULT initialised = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring wide = Widen(target);
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (SUCCEEDED(initialised))
        ::CoUninitialize();
    // Values above 32 mean the shell took the request.
    return result > 32;
}

} // namespace tavisk::platform
