#pragma once
// The command-line front end: arguments in, a merge through the engine, an exit
// code out. Streams and the backend are passed in so tests run it in process.

#include "cli/StopRequest.h"
#include "merge/MergeBackend.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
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
    std::filesystem::path programFolder;  // VerInfo.ini and Language/ lie here, else built-in copies serve
    std::filesystem::path stateFolder;    // Eventlog.txt is written here (the user's data folder)
    std::filesystem::path homeFolder;     // the default output folder lies below it
    std::filesystem::path tempFolder;     // the private work folder
    ProcessControl* processes = nullptr;
    // Where "-" reads paths from; null: none can be read.
    std::istream* input = nullptr;
    MergeBackend backend;
    // The engine the command line asked for ("auto", "native" or "powerpoint"),
    // set before prepareRun, which makes its backend; raising EngineUnavailable
    // there refuses the run with the reason.
    std::string engine = "auto";
    // Called once the arguments are read and a merge is to run: sets up the run's
    // own work folder and the backend that works in it (the program starts them
    // here, so that --help or --version touch nothing). May throw; empty: the
    // fields above are used as they are.
    std::function<void(Environment&)> prepareRun;
    // The backend of another engine ("native") for the run prepared above: taken
    // when --engine auto meets a running PowerPoint, which the command line
    // leaves alone. Empty: such a run is refused instead.
    std::function<MergeBackend(const std::string& engine)> backendFor;
    // Asks for a password on the terminal without showing what is typed (the
    // prompt, and a check that the run was stopped meanwhile); nothing when
    // there is no answer (end of input, a stop). Empty: there is no terminal,
    // and --ask-password is refused.
    std::function<std::optional<std::string>(const std::string& prompt, const std::function<bool()>& stopped)> askPassword;
    // A stop asked for from outside (the program was interrupted); null: none
    // can be. A stopped run ends its merge, removes what it made and returns.
    StopRequest* stop = nullptr;
};

int RunMergeCommand(const std::vector<std::string>& args, const Environment& environment,
                    std::ostream& out, std::ostream& err);

} // namespace tavisk::cli
