#pragma once

#include "merge/native/ProcessRunner.h"

namespace tavisk::platform {

// posix_spawn in a process group of its own, waitpid, and SIGKILL to the whole
// group when the time limit is over. The program is looked up in PATH.
class PosixProcessRunner final : public ProcessRunner {
public:
    ProcessResult run(const std::vector<std::string>& argv, std::chrono::milliseconds timeLimit) override;
};

} // namespace tavisk::platform
