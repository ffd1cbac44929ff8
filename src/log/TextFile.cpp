#include "log/TextFile.h"

#include "log/FileAccess.h"
#include "log/IoError.h"
#include "log/Utf8.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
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

std::string TextAsUtf8(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return std::string(bytes.substr(3));
    const bool little = bytes.starts_with("\xFF\xFE");
    if (!little && !bytes.starts_with("\xFE\xFF"))
        return std::string(bytes);
    bytes.remove_prefix(2);
    if (bytes.size() % 2 != 0)
        throw std::invalid_argument("UTF-16 text (by its byte-order mark) of an odd number of bytes");
    auto unit = [&](std::size_t i) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return little ? first | (second << 8) : (first << 8) | second;
    };
    auto fault = [](std::size_t i) {
        return std::invalid_argument("UTF-16 text (by its byte-order mark) with half of a surrogate pair alone at byte " +
                                     std::to_string(i + 2));
    };
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF)
            throw fault(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            const char32_t low = i + 2 < bytes.size() ? unit(i + 2) : 0;
            if (low < 0xDC00 || low > 0xDFFF)
                throw fault(i);
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        utf8::append(text, c);
    }
    return text;
}

} // namespace tavisk
