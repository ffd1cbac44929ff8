#pragma once
// The pieces of the Linux system facts that work on text alone.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tavisk::platform {

// The display name from the text of an os-release file: PRETTY_NAME, else NAME,
// else "Linux".
std::string OsReleasePrettyName(std::string_view osReleaseText);

// "<name>  <kernel release> [<machine>]"
std::string LinuxOsText(std::string_view name, std::string_view release, std::string_view machine);

// Whether a kernel machine name (uname -m) is a 64-bit architecture.
bool IsMachine64Bit(std::string_view machine);

// The Windows language id of a POSIX locale name such as "de_DE.UTF-8" or
// "sr_RS@latin"; a known language with an unknown territory gives the language's
// main id; 0 when the language is not known (also for "C" and "POSIX").
std::uint16_t LanguageIdFromLocaleName(std::string_view localeName);

using GetEnvFn = std::function<const char*(const char* name)>;

// The language id of the locale that decides the language of messages: the first
// of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
std::uint16_t LanguageIdFromEnvironment(const GetEnvFn& getEnv);

} // namespace tavisk::platform
