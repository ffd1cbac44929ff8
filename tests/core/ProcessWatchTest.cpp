// The test helpers that watch processes read /proc, whose entries vanish with
// their process at any moment, even between opening a file and reading it.

#include "PackageFixtures.h"
#include "ProcessWatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace tavisk {
namespace {

namespace fs = std::filesystem;
using fixtures::slurp;

TEST(ProcessWatchTest, AFileThatCannotBeReadReadsAsNothing)
{
    // A child whose /proc files are opened while it lives and read after it
    // ended and was reaped: the kernel answers ESRCH. The open descriptor is
    // read again through /proc/self/fd, which keeps it pointing at the same file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;)
            pause();
    }
    const std::string proc = "/proc/" + std::to_string(child);
    const int stat = open((proc + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    const int cmdline = open((proc + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_GE(stat, 0);
    ASSERT_GE(cmdline, 0);

    fixtures::TempFolder folder;
    std::ofstream(folder / "file.txt", std::ios::binary) << "some bytes";
    struct Case {
        const char* what;
        std::string path;
        std::string bytes;
    };
    const Case cases[] = {
        {"the status of a process that is gone", "/proc/self/fd/" + std::to_string(stat), ""},
        {"the command line of a process that is gone", "/proc/self/fd/" + std::to_string(cmdline), ""},
        {"a folder", folder.path().string(), ""},
        {"a name that is not there", (folder / "missing").string(), ""},
        {"a file", (folder / "file.txt").string(), "some bytes"},
    };
    for (const Case& c : cases) {
        std::string read = "not read";
        EXPECT_NO_THROW(read = slurp(c.path)) << c.what;
        EXPECT_EQ(read, c.bytes) << c.what;
    }
    close(stat);
    close(cmdline);
}

} // namespace
} // namespace tavisk
