#pragma once
// The block of indented lines that start-up writes to the event log: what the
// program runs on and what it is.

#include "log/EventLog.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tavisk {

struct SystemReportFacts {
    std::string osText;                       // e.g. "Windows XP  5.1.2600.2 [Service Pack 3]"
    bool is64Bit = false;                     // adds " 64bit" to the OS line
    std::uint16_t languageId = 0;             // Windows language id of the system, 0 unknown
    std::optional<std::string> buildVersion;  // "1.0.0.1."; no value drops its line
    std::string productName;
    std::string versionText;
    std::string editionName;
    std::string website;
    std::string executablePath;
};

// Writes the report with `log.Savesysteminfo`, one line at a time. Just before the
// closing line of dashes `beforeClosingLine` runs (start-up resets the work
// folder there); it may be empty. Errors from the log or the callback pass through.
void WriteSystemReport(EventLog& log, const SystemReportFacts& facts,
                       const std::function<void()>& beforeClosingLine = {});

// What a Windows build reports about its system, as GetVersionExA gives it.
struct WindowsVersion {
    std::uint32_t platformId = 0;  // 0 Win32s, 1 Windows 9x, 2 Windows NT
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0;
    std::string servicePack;  // szCSDVersion, up to its terminating zero
};

// "Windows ", the release name, two blanks, then the detail text
// "major.minor.build.platform [service pack]". The name is looked up from the
// platform id and "major.minor"; when `detailRead` is false (the version query
// failed) the detail text is empty.
std::string WindowsOsText(const WindowsVersion& version, bool detailRead = true);

} // namespace tavisk
