#include "platform/ProgramArguments.h"

#include "platform/windows/WideText.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <cstdio>

namespace tavisk::platform {

std::vector<std::string> ProgramArguments(int, char**)
{
    ::SetConsoleOutputCP(CP_UTF8);
    // Lists piped in are decoded by the program (UTF-8 or UTF-16 with its
    // mark): the C runtime must hand over their bytes untranslated.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(Narrow(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

} // namespace tavisk::platform
