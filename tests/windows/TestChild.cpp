// A stand-in program for the Win32-layer tests, copied under the names the
// tests need (POWERPNT.EXE ...):
//   write FILE ARG...  writes each ARG on a line of FILE (UTF-8) and exits 0
//   sleep              waits a minute, then exits 7
//   exit N             exits N at once
//   window             shows a hidden window, then a visible one titled "stand-in",
//                      and answers their messages for a minute
// With TAVISK_TEST_CHILD_RECORD set, it first appends its arguments to that
// file, one per line, then a blank line (a stand-in POWERPNT.EXE started with
// PowerPoint's own arguments does nothing else).

#include "platform/ProgramArguments.h"
#include "platform/windows/WideText.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    const std::vector<std::string> args = tavisk::platform::ProgramArguments(argc, argv);
    if (const wchar_t* record = _wgetenv(L"TAVISK_TEST_CHILD_RECORD")) {
        std::ofstream out(std::filesystem::path(record), std::ios::binary | std::ios::app);
        for (const std::string& arg : args)
            out << arg << '\n';
        out << '\n';
    }
    if (args.empty())
        return 2;
    if (args[0] == "write" && args.size() >= 2) {
        // Written under another name first, so that a reader never sees half of it.
        const std::string partial = args[1] + ".partial";
        {
            std::ofstream out(std::filesystem::path(tavisk::platform::Widen(partial)), std::ios::binary);
            for (std::size_t i = 2; i < args.size(); ++i)
                out << args[i] << '\n';
        }
        ::MoveFileExW(std::filesystem::path(tavisk::platform::Widen(partial)).c_str(), std::filesystem::path(tavisk::platform::Widen(args[1])).c_str(),
                      MOVEFILE_REPLACE_EXISTING);
        return 0;
    }
    if (args[0] == "sleep") {
        ::Sleep(60000);
        return 7;
    }
    if (args[0] == "window") {
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSW frameClass{};
        frameClass.lpfnWndProc = ::DefWindowProcW;
        frameClass.hInstance = instance;
        frameClass.lpszClassName = L"TaviskStandIn";
        ::RegisterClassW(&frameClass);
        ::CreateWindowExW(0, L"TaviskStandIn", L"hidden", WS_OVERLAPPEDWINDOW, 0, 0, 100, 50, nullptr, nullptr,
                          instance, nullptr);
        ::CreateWindowExW(0, L"TaviskStandIn", L"stand-in", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                          nullptr, nullptr, instance, nullptr);
        const ULONGLONG until = ::GetTickCount64() + 60000;
        MSG message;
        while (::GetTickCount64() < until) {
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessageW(&message);
            ::Sleep(10);
        }
        return 7;
    }
    if (args[0] == "exit" && args.size() == 2)
        return std::stoi(args[1]);
    return 2;
}
