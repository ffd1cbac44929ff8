#pragma once
// The command-line front end: arguments in, a merge through the engine, an exit
// code out. Streams and the backend are passed in so tests run it in process.

#include "merge/MergeBackend.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace tavisk::cli {

// Exit codes scripts can rely on; 1 stays the shell's.
enum ExitCode : int {
    kExitAllMerged = 0,
    kExitNothingWritten = 2,
    kExitSomeFailed = 3,
};

// What the command needs from its surroundings.
struct Environment {
    std::filesystem::path programFolder;  // VerInfo.ini and Language/ lie here
    std::filesystem::path stateFolder;    // Eventlog.txt is written here
    std::filesystem::path homeFolder;     // the default output folder lies below it
    std::filesystem::path tempFolder;     // the private work folder
    ProcessControl* processes = nullptr;
    MergeBackend backend;
};

int RunMergeCommand(const std::vector<std::string>& args, const Environment& environment,
                    std::ostream& out, std::ostream& err);

} // namespace tavisk::cli
