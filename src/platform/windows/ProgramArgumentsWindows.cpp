#include "platform/ProgramArguments.h"

#include "platform/windows/WideText.h"

#include <windows.h>
#include <shellapi.h>

namespace tavisk::platform {

std::vector<std::string> ProgramArguments(int, char**)
{
    ::SetConsoleOutputCP(CP_UTF8);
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
