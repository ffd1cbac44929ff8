#include "platform/windows/WindowsProcessControl.h"

#include "platform/windows/WideText.h"

#include <windows.h>
#include <tlhelp32.h>

#include <vector>

namespace tavisk::platform {
namespace {

bool SameName(std::wstring_view a, std::wstring_view b)
{
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring_view FileNamePart(std::wstring_view path)
{
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring_view::npos ? path : path.substr(separator + 1);
}

// Ids of the processes whose executable name `matches` accepts (this process never counts).
template <typename Matches>
std::vector<DWORD> FindProcessesWhere(Matches&& matches)
{
    std::vector<DWORD> found;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    const DWORD self = ::GetCurrentProcessId();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID != self && matches(std::wstring_view(entry.szExeFile)))
            found.push_back(entry.th32ProcessID);
    }
    ::CloseHandle(snapshot);
    return found;
}

// The processes whose executable, or its file-name part, is `exeName` in any letter case.
std::vector<DWORD> FindProcesses(const std::string& exeName)
{
    const std::wstring wanted = Widen(exeName);
    return FindProcessesWhere(
        [&](std::wstring_view name) { return SameName(name, wanted) || SameName(FileNamePart(name), wanted); });
}

// The first top-level window of process `id` that is visible and enabled; null
// for process 0 or when there is none.
HWND MainWindowOf(DWORD id)
{
    struct Search {
        DWORD id;
        HWND found;
    } search{id, nullptr};
    if (id == 0)
        return nullptr;
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner != s->id || !::IsWindowVisible(window) || !::IsWindowEnabled(window))
                return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

constexpr DWORD kEndWaitMs = 5000;

const wchar_t* const kFrameClasses[] = {L"PP97FrameClass", L"PP9FrameClass",  L"PP10FrameClass",
                                        L"PP11FrameClass", L"PP12FrameClass", L"PPTFrameClass"};

} // namespace

void WindowsProcessControl::EndProcessByName(const std::string& exeName)
{
    std::vector<HANDLE> ending;
    for (const DWORD id : FindProcesses(exeName)) {
        HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
        if (process == nullptr)
            continue;
        if (::TerminateProcess(process, 0))
            ending.push_back(process);
        else
            ::CloseHandle(process);
    }
    // Termination runs on; the processes are gone once their handles signal.
    for (HANDLE process : ending) {
        ::WaitForSingleObject(process, kEndWaitMs);
        ::CloseHandle(process);
    }
}

bool WindowsProcessControl::IsProcessRunning(const std::string& exeName)
{
    for (const DWORD id : FindProcesses(exeName)) {
        // A process that has ended but is still listed does not count.
        HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, id);
        if (process == nullptr)
            return true; // another user's: cannot be asked, but it is there
        const bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
        ::CloseHandle(process);
        if (alive)
            return true;
    }
    return false;
}

bool WindowsProcessControl::LaunchHidden(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;
    const std::wstring program = Widen(argv.front());
    std::wstring commandLine = CommandLine(argv);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION started{};
    // The program is named on its own as well, so that no search along PATH or
    // in the current folder picks another file for a path with blanks.
    const bool hasFolder = program.find_first_of(L"\\/") != std::wstring::npos;
    if (!::CreateProcessW(hasFolder ? program.c_str() : nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                          CREATE_NO_WINDOW | NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &started))
        return false;
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return true;
}

void WindowsProcessControl::HidePowerPointFrames()
{
    for (const wchar_t* frameClass : kFrameClasses) {
        HWND window = ::FindWindowW(frameClass, nullptr);
        if (window == nullptr)
            continue;
        ::ShowWindow(window, SW_HIDE);
        ::SetForegroundWindow(window);
    }
}

void WindowsProcessControl::HideMainWindowsOf(const std::string& exeName)
{
    const std::wstring wanted = Widen(exeName);
    for (const DWORD id : FindProcessesWhere([&](std::wstring_view name) { return name == wanted; })) {
        if (HWND window = MainWindowOf(id))
            ::ShowWindow(window, SW_HIDE);
    }
}

} // namespace tavisk::platform
