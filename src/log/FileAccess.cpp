#include "log/FileAccess.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace tavisk {

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode)
{
#ifdef _WIN32
    std::wstring wideMode;
    bool exclusive = false;
    for (const char* c = mode; *c != '\0'; ++c) {
        if (*c == 'x')
            exclusive = true;
        else
            wideMode += static_cast<wchar_t>(*c);
    }
    if (!exclusive)
        return ::_wfopen(path.c_str(), wideMode.c_str());
    // The C runtime of mingw-w64 (msvcrt) knows no "x": the same through _wopen.
    const int descriptor = ::_wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = ::_wfdopen(descriptor, wideMode.c_str());
    if (file == nullptr)
        ::_close(descriptor);
    return file;
#else
    return std::fopen(path.c_str(), mode);
#endif
}

std::string Utf8Path(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace tavisk
