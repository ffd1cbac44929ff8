#pragma once
// Facts about the running system for the start-up report, read from the
// operating system of the build.

#include "log/SystemReport.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tavisk {

// Name and release of the operating system, e.g.
// "Debian GNU/Linux 12 (bookworm)  6.1.0-18-amd64 [x86_64]".
std::string OperatingSystemText();

// True on a 64-bit system; false when that cannot be told.
bool Is64BitSystem();

// The system's language as a Windows language id (1033 for US English); 0 when
// the language is not known.
std::uint16_t SystemLanguageId();

// The program's version, four numbers each followed by a dot ("1.0.0.1.").
std::optional<std::string> BuildVersionText();

// Full path of the running program; empty when it cannot be found.
std::filesystem::path ExecutablePath();

// The report facts above gathered into one record; the product fields are left
// for the caller.
SystemReportFacts ReadSystemFacts();

} // namespace tavisk
