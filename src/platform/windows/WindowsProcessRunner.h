#pragma once

#include "merge/native/ProcessRunner.h"

namespace tavisk::platform {

// Runs programs on Windows: CreateProcessW with the arguments quoted by the
// Windows rules (never through cmd.exe), no console window, the standard
// handles on NUL. Each run lives in a job object of its own that ends every
// process of the run when the time limit is over, when the caller stops it,
// and when this process ends (the job's last handle closes).
//
// Confined runs are refused: Windows has no counterpart here of the Linux
// sandbox, and the runner never runs such a program without one. The refusal
// says whether the program is installed at all.
class WindowsProcessRunner final : public ProcessRunner {
public:
    ProcessResult run(const std::vector<std::string>& argv, std::chrono::milliseconds timeLimit) override;
    ProcessResult runConfined(const std::vector<std::string>& argv, const Confinement& confinement,
                              std::chrono::milliseconds timeLimit, const std::function<bool()>& stop = {}) override;

    // Ends every run of every runner in this process now; from then on no run
    // starts. The callers get their runs back as stopped.
    static void StopAllRuns();
    // The same, for a process that is about to end at once and remove the
    // folders they work in: a caller waiting for a run never returns.
    static void EndAllRuns();
};

} // namespace tavisk::platform
