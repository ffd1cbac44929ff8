#pragma once
// Interruption of a command-line run (Ctrl+C, a terminal closed, a polite kill):
// the run gets to clean up what it made, then the process ends.

#include <functional>

namespace tavisk::platform {

// From now on SIGINT, SIGTERM and SIGHUP no longer end the process at once:
// a thread of its own waits for them, calls `cleanUp` with the signal's number
// and then ends the process with 128 plus that number. Call before any other
// thread is started (threads inherit the blocked signals). Once per process.
void CleanUpOnInterruption(std::function<void(int signal)> cleanUp);

} // namespace tavisk::platform
