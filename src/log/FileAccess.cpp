/*
 * Turns file names held as UTF-8 text into filesystem paths and back, and opens files by path. On
 * Windows the work goes through the wide-character C runtime calls with hand-written UTF-8/UTF-16
 * conversion; elsewhere the bytes pass through unchanged. IsNetworkOrVerbatimPath feeds both
 * IsFullPath and AbsolutePath, so a path that begins with two separators is treated as already
 * full and is never rebuilt.
 */
#include "log/FileAccess.h"

#ifdef _WIN32
#include "log/Utf8.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace tavisk {

namespace fs = std::filesystem;

std::FILE* OpenFile(const fs::path& path, const char* mode)
{
#ifdef _WIN32
    std::wstring wideMode;
    bool exclusive = false;
    // Copies every mode letter but 'x' into the wide mode, one char to one wchar_t, which relies
    // on the mode being ASCII.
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
    // The descriptor is not yet owned by a FILE, so it has to be closed here or it stays open.
    if (file == nullptr)
        ::_close(descriptor);
    return file;
#else
    return std::fopen(path.c_str(), mode);
#endif
}

std::string Utf8Path(const fs::path& path)
{
#ifdef _WIN32
    // By hand: the standard library throws for half of a surrogate pair, which
    // a name on disk may hold.
    const std::wstring& wide = path.native();
    std::string text;
    text.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        // The cast through char16_t makes the unit an unsigned 16-bit value before the range
        // checks.
        char32_t c = static_cast<char16_t>(wide[i]);
        // A high half followed by a low half is joined into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(wide[++i]) - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        utf8::append(text, c);
    }
    return text;
#else
    return path.native();
#endif
}

fs::path PathFromUtf8(std::string_view text)
{
#ifdef _WIN32
    std::wstring wide;
    wide.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        char32_t c;
        // A zero length means the bytes at p start no well-formed UTF-8 sequence, so a single byte
        // is taken instead.
        if (const std::size_t length = utf8::sequenceLength(p, end)) {
            c = utf8::decode(p, length);
            p += length;
        } else {
            c = utf8::fromWindows1252(*p++);
            if (c == 0)
                c = 0xFFFD;
        }
        // Code points above the 16-bit range become a surrogate pair: 0x1F600 gives D800 + 0x3D =
        // D83D and DC00 + 0x200 = DE00.
        if (c >= 0x10000) {
            wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(c);
        }
    }
    return fs::path(std::move(wide));
#else
    return fs::path(std::string(text));
#endif
}

bool IsNetworkOrVerbatimPath(const fs::path& path)
{
#ifdef _WIN32
    const std::wstring& text = path.native();
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    // More than two characters are required, so a bare "\\" is not counted.
    return text.size() > 2 && separator(text[0]) && separator(text[1]);
#else
    (void)path;
    return false;
#endif
}

bool IsFullPath(const fs::path& path)
{
    return path.is_absolute() || IsNetworkOrVerbatimPath(path);
}

fs::path AbsolutePath(const fs::path& path)
{
    if (IsNetworkOrVerbatimPath(path))
        return path;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    // When absolute() fails, the original path is still normalised by its text.
    return (ec ? path : absolute).lexically_normal();
}

} // namespace tavisk
