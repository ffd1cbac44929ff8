#pragma once

#include "merge/native/ProcessRunner.h"

#include <string>

namespace tavisk::platform {

// Each run has a guardian: a forked process that leads a session and process
// group of its own, starts the program in it and waits. It ends the whole group
// when the program ends (helpers left behind go with it) and when the process
// that asked for the run dies, which it notices by the end of a pipe only that
// process holds. At the time limit the runner kills the group. Programs are
// looked up in PATH.
//
// Confined runs go through bubblewrap (`bwrap`): new user, mount, pid, network,
// IPC and UTS namespaces, no capabilities, a new session, --die-with-parent;
// the system's program folders read-only, a private /tmp in memory, the
// confinement's folders read-write, the home folder and everything else absent.
// The confined program must live in the system's folders (/usr), where Debian's
// packages put it.
// Where bwrap is missing or cannot create its namespaces (some containers, kernels
// that forbid unprivileged user namespaces) the run fails with bwrap's reason:
// the program is never run unconfined instead.
class PosixProcessRunner final : public ProcessRunner {
public:
    explicit PosixProcessRunner(std::string sandboxProgram = "bwrap");

    ProcessResult run(const std::vector<std::string>& argv, std::chrono::milliseconds timeLimit) override;
    ProcessResult runConfined(const std::vector<std::string>& argv, const Confinement& confinement,
                              std::chrono::milliseconds timeLimit, const std::function<bool()>& stop = {}) override;

    // Kills every run of every runner in this process now, with its group, and
    // gives the kernel a moment to end them: for an interrupted program that is
    // about to remove the folders they work in. A caller waiting for one of them
    // never returns; the process is expected to end. Safe from any thread.
    static void EndAllRuns();

private:
    std::string m_sandboxProgram;
};

} // namespace tavisk::platform
