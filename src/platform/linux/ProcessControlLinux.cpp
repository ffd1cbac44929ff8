/*
 * Finds processes by walking the numeric entries of /proc, gathering for each the names it goes by
 * and comparing them, ignoring case, with a wanted executable name, either whole or by their last
 * path part. FindProcesses skips this process and zombies, and it backs both the kill and the
 * running check. Launching spawns the given argv through a PATH search, with this process's
 * environment.
 */
#include "platform/ProcessControlLinux.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

extern char** environ;

namespace tavisk::platform {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string FileNamePart(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The names a process is known by: its command name (cut at 15 characters by
// the kernel), its executable's file name and its first argument.
std::vector<std::string> NamesOf(const fs::path& procDir)
{
    std::vector<std::string> names;
    std::string comm;
    if (std::ifstream in{procDir / "comm"}; in && std::getline(in, comm))
        names.push_back(comm);
    std::error_code ec;
    const auto exe = fs::read_symlink(procDir / "exe", ec);
    if (!ec) {
        std::string target = exe.string();
        const std::string deleted = " (deleted)";
        // For an executable that was replaced or removed, the kernel adds " (deleted)" to the link
        // target, so the suffix is cut to keep the path matching.
        if (target.size() > deleted.size() && target.ends_with(deleted))
            target.resize(target.size() - deleted.size());
        names.push_back(target);
    }
    std::string arg0;
    // cmdline holds the arguments separated by NUL bytes, so reading up to the first NUL gives
    // argv[0].
    if (std::ifstream in{procDir / "cmdline", std::ios::binary}; in && std::getline(in, arg0, '\0'))
        names.push_back(arg0);
    return names;
}

// A process that has ended but was not yet collected by its parent.
bool IsZombie(const fs::path& procDir)
{
    std::string stat;
    // A stat file that cannot be read means the process is gone or not readable, and treating it
    // as a zombie leaves it out of the matches.
    if (std::ifstream in{procDir / "stat"}; !in || !std::getline(in, stat))
        return true;
    // The command name in parentheses may itself hold ')' or spaces, so the state is taken two
    // characters after the last ')', past one space.
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

bool Matches(const std::vector<std::string>& names, const std::string& wanted)
{
    const std::string w = Lower(wanted);
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
        const std::string l = Lower(n);
        // Example: wanted "Soffice.bin" matches the name "/usr/lib/x/soffice.bin" through its file
        // part.
        return l == w || Lower(FileNamePart(n)) == w;
    });
}

// Process ids of the matching processes, this process excluded.
std::vector<pid_t> FindProcesses(const std::string& exeName)
{
    std::vector<pid_t> found;
    const pid_t self = getpid();
    std::error_code ec;
    for (fs::directory_iterator it{"/proc", ec}, end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only entries made all of digits are process folders, so "self" and "sys" are skipped.
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == self)
            continue;
        if (!IsZombie(it->path()) && Matches(NamesOf(it->path()), exeName))
            found.push_back(pid);
    }
    return found;
}

} // namespace

void LinuxProcessControl::EndProcessByName(const std::string& exeName)
{
    for (pid_t pid : FindProcesses(exeName))
        ::kill(pid, SIGKILL);
}

bool LinuxProcessControl::IsProcessRunning(const std::string& exeName)
{
    return !FindProcesses(exeName).empty();
}

bool LinuxProcessControl::LaunchHidden(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks args[0] up in PATH, and true means only that the spawn succeeded.
    return posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0;
}

} // namespace tavisk::platform
