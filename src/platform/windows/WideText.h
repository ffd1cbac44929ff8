#pragma once
// UTF-8 inside the program, UTF-16 at the Windows API, and command lines
// built by the rules Windows programs parse them with.

#include <string>
#include <string_view>
#include <vector>

namespace tavisk::platform {

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// One argument quoted so that the C runtime's parser (and CommandLineToArgvW)
// gives it back unchanged: left bare when it holds no blank, tab, newline or
// double quote and is not empty; otherwise in double quotes, with each quote
// escaped and the backslashes before a quote or the closing quote doubled.
std::wstring QuoteArgument(std::wstring_view argument);

// The command line of `argv`, each argument quoted as above, joined by blanks.
// The program's own name (argv[0]) is quoted the same way; it cannot hold a
// double quote, which the parser would not give back.
std::wstring CommandLine(const std::vector<std::string>& argv);

// The message of a Windows error code (GetLastError), in UTF-8, without the
// trailing line end; "error N" when the system has no text for it.
std::string ErrorText(unsigned long code);

} // namespace tavisk::platform
