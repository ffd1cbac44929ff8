#include "log/TextFile.h"

#include "log/FileAccess.h"
#include "log/IoError.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

namespace tavisk {
namespace {

std::error_code LastError()
{
    // Some C libraries leave errno at 0 on a failed stdio call; report EIO then.
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

std::FILE* OpenOrThrow(const std::filesystem::path& path, const char* mode)
{
    errno = 0;
    std::FILE* file = OpenFile(path, mode);
    if (file == nullptr)
        throw IoError("opening", path, LastError());
    return file;
}

void CloseOrThrow(std::FILE* file, const std::filesystem::path& path)
{
    errno = 0;
    if (std::fclose(file) != 0)
        throw IoError("closing", path, LastError());
}

} // namespace

void NewTxt(const std::filesystem::path& path)
{
    CloseOrThrow(OpenOrThrow(path, "wb"), path);
}

void AppendTxt(const std::filesystem::path& path, std::string_view line)
{
    // Binary mode: the line end is CR LF on every system, never translated.
    // Line and line end go out in one write, so a line from another process
    // appending to the same file cannot land in the middle of it.
    std::string text;
    text.reserve(line.size() + 2);
    text.append(line);
    text.append("\r\n");

    std::FILE* file = OpenOrThrow(path, "ab");
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (!written) {
        const std::error_code code = LastError();
        std::fclose(file);
        throw IoError("writing", path, code);
    }
    CloseOrThrow(file, path);
}

} // namespace tavisk
