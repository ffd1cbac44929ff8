// Interruption of a console program on Windows: Ctrl+C, Ctrl+Break, the console
// window closed, the user logging off or the system shutting down. Windows calls
// the handler on a thread of its own; the process ends once it has cleaned up.

#include "platform/Interruption.h"

#include <windows.h>

#include <atomic>
#include <utility>

namespace tavisk::platform {

namespace {

std::function<void(int)> cleanUpOnEvent;
std::atomic<bool> cleaningUp{false};

// The signal numbers the POSIX side reports for the same causes, so that the
// exit code (128 plus the number) means the same on both systems.
int SignalOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        return 2; // SIGINT
    case CTRL_BREAK_EVENT:
        return 21; // SIGBREAK of the C runtime
    case CTRL_CLOSE_EVENT:
        return 1; // a terminal hung up
    default:
        return 15; // SIGTERM: log-off, shut-down
    }
}

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    const int signal = SignalOf(event);
    if (cleaningUp.exchange(true)) {
        // A second event while the first cleans up: the first ends the process.
        ::Sleep(INFINITE);
    }
    if (cleanUpOnEvent)
        cleanUpOnEvent(signal);
    ::ExitProcess(static_cast<UINT>(128 + signal));
    return TRUE;
}

} // namespace

void CleanUpOnInterruption(std::function<void(int signal)> cleanUp)
{
    cleanUpOnEvent = std::move(cleanUp);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

} // namespace tavisk::platform
