// The desktop's opener on Linux: xdg-open, started without a shell.

#include "platform/ShellOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace tavisk::platform {

bool OpenWithShell(const std::string& target)
{
    std::string program = "xdg-open";
    std::string argument = target;
    char* const argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return false;
    // Collected when it ends, so that it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

} // namespace tavisk::platform
