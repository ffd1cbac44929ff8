#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavisk {

struct ProcessResult {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1; // -1 when the process did not end by itself
    std::string error; // why it could not be started
    // A confined run whose sandbox could not be set up; `error` names the cause.
    // The program did not run.
    bool sandboxFailed = false;
    // The caller's stop check said yes, or the process stops all its runs: the
    // program and its helpers were ended (or, once all runs stop, never started).
    bool stopped = false;
};

// What a confined program may reach: the system's program folders read-only
// (programs, libraries, fonts and their settings) and `writableFolders`, each at
// its own path; nothing else of the file system, no network.
struct Confinement {
    std::vector<std::filesystem::path> writableFolders;
    // The program's TMPDIR, for large temporary files on disk; it must lie
    // inside one of `writableFolders`. Its /tmp is always a private one in
    // memory, which is also its TMPDIR when this is empty.
    std::filesystem::path temporaryFolder;
};

// Runs an outside program and waits for it: arguments are passed as they are,
// never through a shell; its output is discarded. The program and every
// process it starts end when the time limit is over, and end with the process
// that asked for the run when that one dies first.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual ProcessResult run(const std::vector<std::string>& argv, std::chrono::milliseconds timeLimit) = 0;
    // The same, with the program shut in as `confinement` says. A runner that
    // cannot set up the sandbox reports that and never runs the program
    // without it. `stop`, when given, is asked about every few milliseconds
    // while the program runs, on the caller's thread; once it says yes the
    // program and every process it started end at once.
    virtual ProcessResult runConfined(const std::vector<std::string>& argv, const Confinement& confinement,
                                      std::chrono::milliseconds timeLimit, const std::function<bool()>& stop = {})
    {
        (void)argv;
        (void)confinement;
        (void)timeLimit;
        (void)stop;
        ProcessResult result;
        result.sandboxFailed = true;
        result.error = "this system offers no sandbox for outside programs";
        return result;
    }
};

} // namespace tavisk
