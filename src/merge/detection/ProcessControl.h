#pragma once
// Ending, finding and starting outside programs by executable name. The core
// declares what it needs; src/platform implements it for the operating system.

#include <string>
#include <vector>

namespace tavisk {

class ProcessControl {
public:
    virtual ~ProcessControl() = default;

    // Ends every running process whose executable name matches `exeName`
    // regardless of letter case. Processes that cannot be ended are passed over.
    virtual void EndProcessByName(const std::string& exeName) = 0;

    // True when at least one process matches as for EndProcessByName.
    virtual bool IsProcessRunning(const std::string& exeName) = 0;

    // Starts a program with no visible window and does not wait for it. The
    // arguments are passed as they are, never through a shell. A failed start is
    // silent; the result only tells tests whether it started.
    virtual bool LaunchHidden(const std::vector<std::string>& argv) = 0;

    // Hides the frame windows of an automated office program. Desktops without
    // such windows do nothing.
    virtual void HidePowerPointFrames() = 0;

    // Hides the main window of each process whose executable name is exactly
    // `exeName` (letter case counts here): its first top-level window that is
    // visible and enabled. Desktops without such windows do nothing.
    virtual void HideMainWindowsOf(const std::string& /*exeName*/) {}
};

} // namespace tavisk
