/*
 * Tests LinuxProcessControl against real processes. Each test copies /bin/sleep under a chosen
 * file name, launches it with LaunchHidden and polls IsProcessRunning until the name appears or
 * disappears. NamedChild owns the copy's folder. When destroyed, it ends the process by name,
 * reaps exited children and removes the folder, so a failed assertion still leaves nothing
 * running.
 */
#include "platform/ProcessControlLinux.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/wait.h>
#include <thread>

namespace tavisk::platform {
namespace {

namespace fs = std::filesystem;

// A real process whose executable is called `name`: a copy of sleep.
class NamedChild {
public:
    // The folder is named after this test process's pid, so every NamedChild in one run shares it
    // and the destructor removes it whole; overwrite_existing lets a later child reuse a file
    // name.
    explicit NamedChild(const std::string& name)
    {
        m_dir = fs::temp_directory_path() / ("tavisk-proc-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_exe = m_dir / name;
        fs::copy_file("/bin/sleep", m_exe, fs::copy_options::overwrite_existing);
    }
    ~NamedChild()
    {
        LinuxProcessControl{}.EndProcessByName(m_exe.filename().string());
        Reap();
        fs::remove_all(m_dir);
    }
    bool Start() { return LinuxProcessControl{}.LaunchHidden({m_exe.string(), "30"}); }
    // waitpid(-1, ..., WNOHANG) collects every child that has already exited without blocking, so
    // an ended copy does not stay behind as a zombie.
    void Reap()
    {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }

private:
    fs::path m_dir;
    fs::path m_exe;
};

// Asks at most 200 times, 10 ms apart (about two seconds), and answers true as soon as the
// condition holds.
bool WaitUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 200; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(LinuxProcessControl, FindsAndEndsAProcessByNameIgnoringCase)
{
    NamedChild child("POWERPNT.EXE");
    ASSERT_TRUE(child.Start());
    LinuxProcessControl control;
    // The launched copy may not show under its name at once, so this polls rather than asks once;
    // the lower-case query must still find the upper-case file name.
    ASSERT_TRUE(WaitUntil([&] { return control.IsProcessRunning("powerpnt.exe"); }));
    EXPECT_TRUE(control.IsProcessRunning("POWERPNT.EXE"));
    EXPECT_FALSE(control.IsProcessRunning("ppcnvcom.exe"));

    control.EndProcessByName("powerpnt.exe");
    // Reaping inside the loop lets the ended child vanish instead of lingering as a zombie.
    EXPECT_TRUE(WaitUntil([&] {
        child.Reap();
        return !control.IsProcessRunning("powerpnt.exe");
    }));
}

// The kernel's command name keeps only the first 15 bytes of the program name, so a match on this
// 30-character name has to come from something longer than that field.
TEST(LinuxProcessControl, NameLongerThanTheKernelCommandNameStillMatches)
{
    NamedChild child("a-rather-long-program-name.exe");
    ASSERT_TRUE(child.Start());
    LinuxProcessControl control;
    EXPECT_TRUE(WaitUntil([&] { return control.IsProcessRunning("A-Rather-Long-Program-Name.EXE"); }));
}

TEST(LinuxProcessControl, LaunchOfAMissingProgramFailsQuietly)
{
    EXPECT_FALSE(LinuxProcessControl{}.LaunchHidden({"/nonexistent/program"}));
    // An empty argument list is refused with false as well, with nothing to launch.
    EXPECT_FALSE(LinuxProcessControl{}.LaunchHidden({}));
}

} // namespace
} // namespace tavisk::platform
