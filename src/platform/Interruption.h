#pragma once
// Interruption of a command-line run (Ctrl+C, a terminal closed, a polite kill):
// the run stops its work, cleans up what it made on its own thread, then ends.

#include <functional>

namespace tavisk::platform {

// From now on SIGINT, SIGTERM and SIGHUP no longer end the process at once: a
// thread of its own waits for them. The first one calls `stop` with the signal's
// number and nothing more; the program's main thread is to notice, end its work
// at a point where that is safe, clean up and end the process itself. A second
// one calls `endNow` with its number and ends the process with 128 plus that
// number, whatever the main thread is doing. Call before any other thread is
// started (threads inherit the blocked signals). Once per process.
void StopOnInterruption(std::function<void(int signal)> stop, std::function<void(int signal)> endNow);

} // namespace tavisk::platform
