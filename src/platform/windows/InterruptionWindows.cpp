// Interruption of a console program on Windows: Ctrl+C, Ctrl+Break, the console
// window closed, the user logging off or the system shutting down. Windows calls
// the handler on a thread of its own. The first event asks the program to stop
// and keeps the handler waiting (for a closed console or a log-off Windows ends
// the process once the handler returns): the main thread cleans up and ends the
// process. A second event ends it at once.

#include "platform/Interruption.h"

#include <windows.h>

#include <atomic>
#include <utility>

namespace tavisk::platform {

namespace {

std::function<void(int)> stopOnEvent;
std::function<void(int)> endOnEvent;
std::atomic<bool> stopping{false};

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
    if (!stopping.exchange(true)) {
        if (stopOnEvent)
            stopOnEvent(signal);
        ::Sleep(INFINITE);
    }
    if (endOnEvent)
        endOnEvent(signal);
    ::ExitProcess(static_cast<UINT>(128 + signal));
    return TRUE;
}

} // namespace

void StopOnInterruption(std::function<void(int signal)> stop, std::function<void(int signal)> endNow)
{
    stopOnEvent = std::move(stop);
    endOnEvent = std::move(endNow);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

} // namespace tavisk::platform
