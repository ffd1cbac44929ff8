#pragma once

#include "merge/native/ProcessRunner.h"

#include <string>

namespace tavisk::platform {

// Each run has a guardian: a forked process that leads a session of its own,
// starts the program in a process group of its own and waits. It ends every
// process of the run when the program ends (helpers left behind go with it),
// when the runner asks for it (time limit, stop) and when the process that asked
// for the run dies, which it notices by the end of a socket only that process
// holds. The guardian is a subreaper: a process of the run that leaves its group
// or session (a sandbox does) still becomes its child once its parent is gone,
// and is ended. The program ends with the guardian should that be killed from
// outside. Programs are looked up in PATH.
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

    // Ends every run of every runner in this process and waits until each of
    // their processes has ended; from then on no run starts. The callers get
    // their runs back as stopped. Safe from any thread: for a program that was
    // asked to stop and cleans up on its main thread.
    static void StopAllRuns();
    // The same, for a process that is about to end at once and remove the
    // folders its runs work in: a caller waiting for a run never returns.
    static void EndAllRuns();

private:
    std::string m_sandboxProgram;
};

} // namespace tavisk::platform
