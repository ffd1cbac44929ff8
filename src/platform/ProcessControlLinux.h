#pragma once

#include "merge/detection/ProcessControl.h"

#include <string>

namespace tavisk::platform {

// Processes found through /proc. A process matches a name when its command name,
// the file name of its executable, or the file name of its first argument equals
// the name without regard to letter case.
class LinuxProcessControl final : public ProcessControl {
public:
    void EndProcessByName(const std::string& exeName) override;
    bool IsProcessRunning(const std::string& exeName) override;
    bool LaunchHidden(const std::vector<std::string>& argv) override;
    void HidePowerPointFrames() override {}
};

} // namespace tavisk::platform
