#pragma once

#include "merge/detection/ProcessControl.h"

#include <string>

namespace tavisk::platform {

// Processes found through a Tool Help snapshot. A process matches a name when
// its executable name, or the file-name part of it, equals the name without
// regard to letter case. This process itself never matches.
class WindowsProcessControl final : public ProcessControl {
public:
    // Terminates each match (exit code 0) and waits a few seconds for it to be
    // gone, so that a caller may start the program again at once.
    void EndProcessByName(const std::string& exeName) override;
    bool IsProcessRunning(const std::string& exeName) override;
    // CreateProcessW with the arguments quoted by the Windows rules, no console
    // window (CREATE_NO_WINDOW) and the window shown hidden.
    bool LaunchHidden(const std::vector<std::string>& argv) override;
    // Hides the top-level frame windows of every PowerPoint release.
    void HidePowerPointFrames() override;
    // Tool Help's executable names compared as they are; the window is found
    // among the top-level windows (EnumWindows).
    void HideMainWindowsOf(const std::string& exeName) override;
};

} // namespace tavisk::platform
