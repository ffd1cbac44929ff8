#pragma once
// The Windows registry behind the detection's registry interface.

#include "merge/detection/PowerPointDetection.h"

namespace tavisk::platform {

// Which hive the keys are looked up in. The detection reads HKEY_LOCAL_MACHINE;
// HKEY_CURRENT_USER serves readers of the user's own settings (and tests that
// may not write to the machine's hive).
enum class RegistryHive { LocalMachine, CurrentUser };

// Reads string values through RegOpenKeyExW and RegQueryValueExW, read access
// only, in the 64-bit view (KEY_WOW64_64KEY) or the 32-bit one (KEY_WOW64_32KEY)
// as asked, whatever the bitness of this program. REG_SZ and REG_EXPAND_SZ
// values are given as stored (not expanded), in UTF-8; other types count as
// missing.
class WindowsRegistry final : public Registry {
public:
    explicit WindowsRegistry(RegistryHive hive = RegistryHive::LocalMachine)
        : m_hive(hive)
    {
    }
    std::optional<std::string> ReadString(RegistryView view, const std::string& key,
                                          const std::string& name) const override;

private:
    RegistryHive m_hive;
};

} // namespace tavisk::platform
