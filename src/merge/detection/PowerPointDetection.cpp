/*
 * Scans the InstallRoot registry keys of versions 8.0 to 16.0 through the Registry interface to
 * find the installed PowerPoint version and, for versions up to 12, its executable. It also names
 * a version for the log. Both scans go through ExeOfKey, which counts a key only when its Path
 * value plus "powerpnt.exe" is a file the caller's fileExists accepts. kVersions ascends and each
 * hit overwrites the last, so the highest matching version wins.
 */
#include "merge/detection/PowerPointDetection.h"

#include <array>
#include <utility>

namespace tavisk {
namespace {

// One row of the scan: the key segment, the major version returned for it, and the name used in
// the log line.
struct VersionKey {
    const char* keyPart;
    int version;
    const char* logName;
};

// Scan order; 13 never existed.
constexpr std::array<VersionKey, 8> kVersions{{
    {"8.0", 8, "97"},
    {"9.0", 9, "2000"},
    {"10.0", 10, "xp"},
    {"11.0", 11, "2003"},
    {"12.0", 12, "2007"},
    {"14.0", 14, "2010"},
    {"15.0", 15, "2013"},
    {"16.0", 16, "2016"},
}};

constexpr int kLastVersionWithExe = 12;

// The executable named by an InstallRoot key, when the key opens, has a Path
// value and the file exists.
std::optional<std::string> ExeOfKey(const Registry& registry, RegistryView view,
                                    const std::string& key, const FileExistsFn& fileExists)
{
    auto path = registry.ReadString(view, key, "Path");
    if (!path)
        return std::nullopt;
    // Path is joined as it stands, with no separator added, so the file check passes only when
    // Path already ends in one.
    std::string exe = *path + "powerpnt.exe";
    if (!fileExists(exe))
        return std::nullopt;
    return exe;
}

} // namespace

int FindPowerPointVersion(const Registry& registry, const FileExistsFn& fileExists)
{
    int result = 0;
    // The Wow6432Node pass runs second, so its hits overwrite those of the native pass. Both
    // passes read the 64-bit view.
    for (const char* prefix : {"Software\\Microsoft\\office\\", "Software\\Wow6432Node\\Microsoft\\office\\"}) {
        for (const auto& v : kVersions) {
            const std::string key = std::string(prefix) + v.keyPart + "\\PowerPoint\\InstallRoot";
            if (ExeOfKey(registry, RegistryView::Bits64, key, fileExists))
                result = v.version;
        }
    }
    return result;
}

std::string FindPowerPointExe(const Registry& registry, const FileExistsFn& fileExists)
{
    std::string result;
    for (const auto& v : kVersions) {
        // kVersions ascends, so the loop stops at the first row past version 12.
        if (v.version > kLastVersionWithExe)
            break;
        const std::string key = std::string("Software\\Microsoft\\office\\") + v.keyPart +
                                "\\Powerpoint\\InstallRoot";
        if (auto exe = ExeOfKey(registry, RegistryView::Bits32, key, fileExists))
            result = std::move(*exe);
    }
    return result;
}

std::string PowerPointVersionLogLine(int version)
{
    std::string line = "MS PowerPoint Version ";
    for (const auto& v : kVersions) {
        if (v.version == version)
            return line + v.logName;
    }
    // An unknown version, 0 included, gives the prefix alone.
    return line;
}

} // namespace tavisk
