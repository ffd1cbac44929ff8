#pragma once
// The program's command-line arguments in UTF-8, whatever the system keeps them in.

#include <string>
#include <vector>

namespace tavisk::platform {

// The arguments after the program's name. Linux: argv as it is. Windows: the
// wide command line split by the Windows rules and turned into UTF-8 (main's
// argv holds the ANSI code page, which loses other characters); the console
// is also set to show UTF-8 output, and the standard input to give its bytes
// as they are (a list piped in may be UTF-16).
std::vector<std::string> ProgramArguments(int argc, char** argv);

} // namespace tavisk::platform
