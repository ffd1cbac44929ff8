#include "platform/Interruption.h"

#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace tavisk::platform {

void CleanUpOnInterruption(std::function<void(int signal)> cleanUp)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, cleanUp = std::move(cleanUp)] {
        int signal = 0;
        while (sigwait(&signals, &signal) != 0) {
        }
        if (cleanUp)
            cleanUp(signal);
        ::_exit(128 + signal);
    }).detach();
}

} // namespace tavisk::platform
