// tavisk-merge: merges presentations from the command line.

#include "cli/MergeCommand.h"

#include "output/OwnedFiles.h"
#include "output/TempFolder.h"
#include "platform/DefaultBackend.h"
#include "platform/FileStamps.h"
#include "platform/FolderReader.h"
#include "platform/Interruption.h"
#include "platform/ProgramArguments.h"
#include "platform/RunFolder.h"
#include "platform/SystemProcessControl.h"
#include "platform/TerminalPassword.h"
#include "platform/UserFolders.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    using namespace tavisk;
    // An interruption stops the run: the programs it started end at once, the
    // merge at its next safe point, and this thread then removes what the run
    // made (the reserved output name, the files it was writing, its work folder)
    // before the process ends. A second interruption ends the process at once,
    // with the same clean-up done from the signal's thread; a file put in place
    // over an old version is never taken for one the run had not finished.
    // Set up before any thread starts.
    static std::unique_ptr<platform::RunFolder> run;
    static std::atomic<platform::RunFolder*> runForCleanUp{nullptr};
    static cli::StopRequest stop;
    platform::StopOnInterruption(
        [](int signal) {
            if (!stop.Request(signal))
                ::_Exit(128 + signal); // nothing made yet, nor ever will be
            platform::SystemProcessRunner::StopAllRuns();
        },
        [](int) {
            platform::SystemProcessRunner::EndAllRuns();
            OwnedFiles::Instance().RemoveUnfinished();
            if (platform::RunFolder* folder = runForCleanUp.load())
                folder->Remove();
        });

    // Files the run made are told apart from others by the system's own stamps.
    OwnedFiles::SetStampReader(platform::ReadFileStamp);
    // Folders are searched with the system's own calls, at any path length.
    SetFolderReader(platform::ReadFolder);
    const platform::UserFolders folders = platform::CurrentUserFolders();
    platform::SystemProcessControl processes;

    cli::Environment environment;
    environment.programFolder = folders.executableFolder;
    // The command line keeps its event log in the user's data folder, never beside an installed program.
    environment.stateFolder = folders.data;
    {
        std::error_code ignored;
        std::filesystem::create_directories(folders.data, ignored);
    }
    environment.input = &std::cin;
    environment.homeFolder = folders.home;
    environment.processes = &processes;
    environment.prepareRun = [&folders](cli::Environment& env) {
        run = platform::RunFolder::Start(TempFolderPath(folders.cache));
        runForCleanUp = run.get();
        OwnedFiles::Instance().SetJournal(run->journal());
        env.tempFolder = run->path();
        env.backend = platform::MergeBackendFor(platform::ParseEngineChoice(env.engine), run->path());
    };

    environment.backendFor = [](const std::string& engine) {
        return platform::MergeBackendFor(platform::ParseEngineChoice(engine), run->path());
    };

    environment.stop = &stop;
    if (platform::HasTerminal())
        environment.askPassword = platform::AskOnTerminal;

    const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
    int status = cli::RunMergeCommand(args, environment, std::cout, std::cerr);
    if (const int signal = stop.Signal()) {
        OwnedFiles::Instance().RemoveUnfinished();
        status = 128 + signal;
    }
    runForCleanUp = nullptr;
    run.reset();
    std::cout.flush();
    std::cerr.flush();
    return status;
}
