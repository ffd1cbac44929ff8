/*
 * Converts between UTF-8 and UTF-16 with the Windows calls, quotes arguments into command lines
 * and turns error codes into text. Widen and Narrow each first ask for the converted length, then
 * convert into a string of exactly that size. QuoteArgument works on one argument at a time, and
 * CommandLine joins its results with blanks.
 */
#include "platform/windows/WideText.h"

#include <windows.h>

namespace tavisk::platform {

std::wstring Widen(std::string_view text)
{
    if (text.empty())
        return {};
    // The first call only measures. A conversion failure gives zero, and so an empty result.
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string Narrow(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr,
                          nullptr);
    return narrow;
}

std::wstring QuoteArgument(std::wstring_view argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
        return std::wstring(argument);
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // The backslashes before a quote stand for themselves only when doubled,
            // and the quote itself needs one more.
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Backslashes before the closing quote are doubled for the same reason.
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring CommandLine(const std::vector<std::string>& argv)
{
    std::wstring line;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i > 0)
            line += L' ';
        line += QuoteArgument(Widen(argv[i]));
    }
    return line;
}

std::string ErrorText(unsigned long code)
{
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, which is freed with LocalFree. Language 0 lets the system
    // pick the message language.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    if (buffer != nullptr)
        ::LocalFree(buffer);
    // Trailing line ends, blanks and full stops are cut, so "The system cannot find the file
    // specified." followed by a line end loses both.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : Narrow(text);
}

} // namespace tavisk::platform
