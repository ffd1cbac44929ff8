// tavisk-merge: merges presentations from the command line.

#include "cli/MergeCommand.h"

#include "output/OwnedFiles.h"
#include "output/TempFolder.h"
#include "platform/DefaultBackend.h"
#include "platform/FileStamps.h"
#include "platform/Interruption.h"
#include "platform/ProgramArguments.h"
#include "platform/RunFolder.h"
#include "platform/SystemProcessControl.h"
#include "platform/UserFolders.h"

#include <atomic>
#include <filesystem>
#include <chrono>
#include <thread>
#include <iostream>

int main(int argc, char** argv)
{
    using namespace tavisk;
    // An interrupted run removes what it made: the reserved output name, the
    // files it was writing, its work folder. Set up before any thread starts.
    static std::unique_ptr<platform::RunFolder> run;
    static std::atomic<platform::RunFolder*> runForCleanUp{nullptr};
    platform::CleanUpOnInterruption([](int) {
        // The programs it started go first, so nothing writes into what is
        // removed; a second pass takes what the merge made meanwhile.
        platform::SystemProcessRunner::EndAllRuns();
        for (int pass = 0; pass < 2; ++pass) {
            if (pass > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            OwnedFiles::Instance().RemoveUnfinished();
            if (platform::RunFolder* folder = runForCleanUp.load())
                folder->Remove();
        }
    });

    // Files the run made are told apart from others by the system's own stamps.
    OwnedFiles::SetStampReader(platform::ReadFileStamp);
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

    const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
    const int status = cli::RunMergeCommand(args, environment, std::cout, std::cerr);
    runForCleanUp = nullptr;
    run.reset();
    return status;
}
