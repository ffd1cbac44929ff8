// The system facts of the start-up report from the Windows calls.

#include "platform/SystemInfo.h"

#include "platform/windows/WideText.h"
#include "platform/windows/WindowsVersionText.h"

#include <windows.h>

#include <vector>

namespace tavisk {
namespace {

// The full path of this process's executable, or empty when the call fails. GetModuleFileNameW
// returns the buffer size when the path was cut short, so the buffer doubles and the call repeats
// (260, then 520 and so on) until the length fits below the size.
std::filesystem::path ModulePath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return std::filesystem::path(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::string OperatingSystemText()
{
    // RtlGetVersion tells the release as it is; GetVersionEx tells a program
    // without a compatibility manifest 6.2 on every later one.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    bool known = false;
    if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
        const auto rtlGetVersion =
            reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
        // RtlGetVersion returns an NTSTATUS, where zero means success. A missing export or a
        // failure leaves the deprecated GetVersionExW to fill the same structure.
        known = rtlGetVersion != nullptr && rtlGetVersion(&info) == 0;
    }
    if (!known) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        known = ::GetVersionExW(&info) != FALSE;
#pragma GCC diagnostic pop
    }
    if (!known)
        return "Windows ";
    return platform::WindowsOsText(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber,
                                   platform::Narrow(info.szCSDVersion));
}

bool Is64BitSystem()
{
    BOOL wow64 = FALSE;
    // A failed query is read as a process not running under WOW64.
    if (!::IsWow64Process(::GetCurrentProcess(), &wow64))
        wow64 = FALSE;
    SYSTEM_INFO native{};
    ::GetNativeSystemInfo(&native);
    return platform::Is64BitWindows(sizeof(void*) == 8, wow64 != FALSE, native.wProcessorArchitecture);
}

std::uint16_t SystemLanguageId()
{
    return ::GetSystemDefaultLangID();
}

std::optional<std::string> BuildVersionText()
{
    const std::wstring path = ModulePath().wstring();
    DWORD ignored = 0;
    // A size of zero (no version resource, or the query failed) gives the fixed text below. A
    // failure after this point gives no version at all.
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return std::string("0.0.0.0");
    std::vector<unsigned char> data(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return std::nullopt;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block "\\" names the fixed file information. The pointer must be set and the block
    // at least as large as the structure before its fields are read.
    if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr ||
        length < sizeof *fixed)
        return std::nullopt;
    return platform::FileVersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
}

std::filesystem::path ExecutablePath()
{
    return ModulePath();
}

} // namespace tavisk
