#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tavisk {

struct ProcessResult {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1; // -1 when the process did not end by itself
    std::string error; // why it could not be started
};

// Runs an outside program and waits for it: arguments are passed as they are,
// never through a shell; its output is discarded; a program still running when
// the time limit is over is ended together with the processes it started.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual ProcessResult run(const std::vector<std::string>& argv, std::chrono::milliseconds timeLimit) = 0;
};

} // namespace tavisk
