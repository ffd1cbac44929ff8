/*
 * Blocks SIGINT, SIGTERM and SIGHUP in the caller and takes them on a detached thread: the first
 * signal calls stop, the second calls endNow, then exits with 128 plus the signal.
 */
#include "platform/Interruption.h"

#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace tavisk::platform {

void StopOnInterruption(std::function<void(int signal)> stop, std::function<void(int signal)> endNow)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Threads started afterwards inherit this mask, so sigwait receives the signals.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, stop = std::move(stop), endNow = std::move(endNow)] {
        int signal = 0;
        while (sigwait(&signals, &signal) != 0) {
        }
        if (stop)
            stop(signal);
        while (sigwait(&signals, &signal) != 0) {
        }
        if (endNow)
            endNow(signal);
        ::_exit(128 + signal);
    }).detach();
}

} // namespace tavisk::platform
