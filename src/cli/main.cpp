// tavisk-merge: merges presentations from the command line.

#include "cli/MergeCommand.h"

#include "output/TempFolder.h"
#include "platform/DefaultBackend.h"
#include "platform/ProcessControlLinux.h"
#include "platform/UserFolders.h"

#include <iostream>

int main(int argc, char** argv)
{
    using namespace tavisk;
    const platform::UserFolders folders = platform::CurrentUserFolders();
    platform::LinuxProcessControl processes;

    cli::Environment environment;
    environment.programFolder = folders.executableFolder;
    environment.stateFolder = platform::WritableStateFolder(folders);
    environment.homeFolder = folders.home;
    environment.tempFolder = ResetTempFolder(folders.cache);
    environment.processes = &processes;
    environment.backend = platform::DefaultMergeBackend();

    const std::vector<std::string> args(argv + 1, argv + argc);
    return cli::RunMergeCommand(args, environment, std::cout, std::cerr);
}
