#pragma once
// The program's command-line arguments in UTF-8, whatever the system keeps them in.

#include <string>
#include <vector>

namespace tavisk::platform {

// The arguments after the program's name. Linux: argv as it is. Windows: the
// wide command line split by the Windows rules and turned into UTF-8 (main's
// argv holds the ANSI code page, which loses other characters); the console
// is also set to show UTF-8 output.
std::vector<std::string> ProgramArguments(int argc, char** argv);

} // namespace tavisk::platform
