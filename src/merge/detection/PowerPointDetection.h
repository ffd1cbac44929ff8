#pragma once
// Finding an installed PowerPoint through the registry. The registry is reached
// through a small interface so the scan rules run against an in-memory registry
// in tests; only a Windows build has a real one.

#include <functional>
#include <optional>
#include <string>

namespace tavisk {

// Which view of HKEY_LOCAL_MACHINE a lookup reads.
enum class RegistryView { Bits64, Bits32 };

class Registry {
public:
    virtual ~Registry() = default;
    // The string value `name` of `key` (looked up from the root of
    // HKEY_LOCAL_MACHINE); nullopt when the key does not open or has no such value.
    virtual std::optional<std::string> ReadString(RegistryView view, const std::string& key,
                                                  const std::string& name) const = 0;
};

// A machine without a registry (Linux): every key is missing.
class NoRegistry final : public Registry {
public:
    std::optional<std::string> ReadString(RegistryView, const std::string&,
                                          const std::string&) const override
    {
        return std::nullopt;
    }
};

using FileExistsFn = std::function<bool(const std::string& path)>;

// Major version of the installed PowerPoint by the two-pass InstallRoot scan
// (native keys, then Wow6432Node keys; the last hit wins); 0 when none.
int FindPowerPointVersion(const Registry& registry, const FileExistsFn& fileExists);

// Full path of powerpnt.exe of versions 8.0 to 12.0 (32-bit view, last hit wins),
// or empty.
std::string FindPowerPointExe(const Registry& registry, const FileExistsFn& fileExists);

// The log line that names a detected version ("MS PowerPoint Version 2016", ...).
std::string PowerPointVersionLogLine(int version);

} // namespace tavisk
