#include "platform/PosixProcessRunner.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>

extern char** environ;

namespace tavisk::platform {

namespace {

// The runs under way in this process, each by its guardian's pid.
struct Run {
    int lifeline; // the runner's end: shut down to end the run
    int pidfd;    // readable once the guardian has ended; -1 where the kernel has none
};
std::mutex runsMutex;
std::map<pid_t, Run> runs;
// How far this process is in ending its runs. Once stopping, every run ends
// and returns to its caller as stopped, and no new run starts; once ending, a
// run that is killed does not return to its caller, who would go on working in
// folders being removed.
enum Phase : int { running, stopping, ending };
std::atomic<int> phase{running};

// What the guardian tells the runner through the status pipe.
struct Message {
    int kind;
    int value;
};
constexpr int execFailed = 1; // value: errno of execve
constexpr int ended = 2;      // value: the wait status of the program

// Descriptor numbers inside the guardian.
constexpr int lifelineFd = 3; // the guardian's end; the runner holds the only other one
constexpr int statusFd = 4;
constexpr int errorsFd = 5;  // write end of the captured standard error, when asked for
constexpr std::size_t errorsKept = 4096;

void send(int fd, Message message) noexcept
{
    while (write(fd, &message, sizeof message) < 0 && errno == EINTR) {
    }
}

void closeFrom(int first) noexcept
{
    if (close_range(static_cast<unsigned>(first), UINT_MAX, 0) == 0)
        return;
    for (int fd = first; fd < 65536; ++fd)
        close(fd);
}

// The parent's pid from the text of /proc/PID/stat: the field after the state,
// behind the last ')' of the command's name. 0 when the text says nothing.
pid_t parentInStat(const char* text, ssize_t size) noexcept
{
    ssize_t close = -1;
    for (ssize_t i = 0; i < size; ++i)
        if (text[i] == ')')
            close = i;
    // ") S 1234 "
    ssize_t at = close + 4;
    if (close < 0 || at >= size)
        return 0;
    pid_t parent = 0;
    for (; at < size && text[at] >= '0' && text[at] <= '9'; ++at)
        parent = parent * 10 + (text[at] - '0');
    return parent;
}

// Sends SIGKILL to every child of the calling process, as /proc lists them;
// false when /proc cannot be read. Async-signal-safe: raw system calls only.
bool killChildren(pid_t self) noexcept
{
    const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0)
        return false;
    alignas(8) char entries[4096];
    for (;;) {
        const long got = syscall(SYS_getdents64, proc, entries, sizeof entries);
        if (got <= 0)
            break;
        for (long offset = 0; offset < got;) {
            struct Entry {
                unsigned long long inode;
                long long next;
                unsigned short length;
                unsigned char type;
                char name[1];
            };
            const auto* entry = reinterpret_cast<const Entry*>(entries + offset);
            offset += entry->length;
            pid_t pid = 0;
            const char* name = entry->name;
            for (; *name >= '0' && *name <= '9'; ++name)
                pid = pid * 10 + (*name - '0');
            if (*name != '\0' || pid <= 0 || pid == self)
                continue;
            char path[32];
            const char* const tail = "/stat";
            int length = 0;
            char digits[12];
            int count = 0;
            for (pid_t rest = pid; rest > 0; rest /= 10)
                digits[count++] = static_cast<char>('0' + rest % 10);
            while (count > 0)
                path[length++] = digits[--count];
            for (const char* c = tail; *c; ++c)
                path[length++] = *c;
            path[length] = '\0';
            const int stat = openat(proc, path, O_RDONLY | O_CLOEXEC);
            if (stat < 0)
                continue; // gone meanwhile
            char text[512];
            const ssize_t read = ::read(stat, text, sizeof text);
            close(stat);
            if (read > 0 && parentInStat(text, read) == self)
                kill(pid, SIGKILL);
        }
    }
    close(proc);
    return true;
}

// Ends every process the guardian's program left: the program's group at once
// while the program is not yet reaped (its pid, and so its group's, cannot have
// been taken again), then every child of the guardian until none is left. The
// guardian is a subreaper: whatever a dying process leaves behind, a sandbox in
// a session of its own included, becomes its child and is ended in turn.
// Returns the program's wait status when it was reaped here.
int endEverything(pid_t program, bool programReaped) noexcept
{
    int programStatus = 0;
    if (!programReaped)
        kill(-program, SIGKILL);
    const pid_t self = getpid();
    for (;;) {
        const bool listed = killChildren(self);
        int status = 0;
        const pid_t gone = waitpid(-1, &status, WNOHANG);
        if (gone == program) {
            programStatus = status;
            programReaped = true;
        }
        if (gone < 0 && errno == ECHILD)
            break;
        if (gone < 0 && errno != EINTR)
            break;
        if (gone == 0) {
            if (!listed && programReaped)
                break; // without /proc the orphans cannot be found; the group is gone
            // A child is still dying; orphans that reach the guardian meanwhile
            // are found on the next round.
            poll(nullptr, 0, 5);
        }
    }
    return programStatus;
}

// The forked child of the runner. Only async-signal-safe calls from here on:
// the runner may have other threads, whose locks the fork copied as they were.
[[noreturn]] void guardian(const char* path, char* const* args, int lifeline, int status, int errors) noexcept
{
    setsid();
    sigset_t none;
    sigemptyset(&none);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number)
        sigaction(number, &standard, nullptr);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Orphans of the run become the guardian's children, wherever they are.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    const pid_t self = getpid();

    // Move the pipes to fixed numbers and drop every other inherited descriptor.
    const int lifelineHigh = fcntl(lifeline, F_DUPFD_CLOEXEC, 10);
    const int statusHigh = fcntl(status, F_DUPFD_CLOEXEC, 10);
    const int errorsHigh = errors >= 0 ? fcntl(errors, F_DUPFD_CLOEXEC, 10) : -1;
    if (lifelineHigh < 0 || statusHigh < 0 || (errors >= 0 && errorsHigh < 0)) {
        send(status, {execFailed, errno});
        _exit(127);
    }
    dup2(lifelineHigh, lifelineFd);
    dup2(statusHigh, statusFd);
    if (errorsHigh >= 0)
        dup2(errorsHigh, errorsFd);
    closeFrom(errorsHigh >= 0 ? errorsFd + 1 : errorsFd);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO)
            close(null);
    }

    // _Fork, not fork: no atfork handlers of the runner's libraries run here.
    const pid_t program = _Fork();
    if (program < 0) {
        send(statusFd, {execFailed, errno});
        _exit(127);
    }
    if (program == 0) {
        // A group of its own, which the guardian can end without ending itself,
        // and an end with the guardian should that be killed from outside (asked
        // for before the guardian's pid is checked, so either one holds).
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        if (getppid() != self)
            _exit(127);
        if (errorsHigh >= 0) {
            dup2(errorsFd, STDERR_FILENO);
            close(errorsFd);
        }
        close(lifelineFd);
        fcntl(statusFd, F_SETFD, FD_CLOEXEC);
        execve(path, args, environ);
        send(statusFd, {execFailed, errno});
        _exit(127);
    }
    setpgid(program, program);
    if (errorsHigh >= 0)
        close(errorsFd);

    // Wakes when the program ends (a pidfd; a short tick where the kernel has
    // none) or when the runner's end of the lifeline speaks or closes: the
    // runner asks for the end of the run, or its process is gone.
    const int programFd = static_cast<int>(syscall(SYS_pidfd_open, program, 0));
    bool programEnded = false;
    int programStatus = 0;
    for (;;) {
        if (waitpid(program, &programStatus, WNOHANG) == program) {
            programEnded = true;
            break;
        }
        pollfd watched[2] = {{lifelineFd, POLLIN, 0}, {programFd, POLLIN, 0}};
        if (poll(watched, programFd >= 0 ? 2 : 1, programFd >= 0 ? -1 : 50) > 0 && watched[0].revents != 0)
            break;
    }
    // The program's helpers, whatever session they are in, and the program
    // itself when the run was ended before it.
    endEverything(program, programEnded);
    if (programEnded)
        send(statusFd, {ended, programStatus});
    _exit(0);
}

struct Outcome {
    ProcessResult result;
    std::string errors; // the start of the program's standard error, when captured

    void keepErrors(const char* data, ssize_t size)
    {
        if (size > 0 && errors.size() < errorsKept)
            errors.append(data, std::min(static_cast<std::size_t>(size), errorsKept - errors.size()));
    }
};

// How often a run with a stop check asks it.
constexpr std::chrono::milliseconds stopTick{25};

// Asks the guardian of a run to end it; harmless once it has.
void endRun(int lifeline) noexcept
{
    shutdown(lifeline, SHUT_RDWR);
}

// Waits until the guardian behind `pidfd` has ended, and with it its run.
void awaitEnd(int pidfd) noexcept
{
    if (pidfd < 0) {
        poll(nullptr, 0, 200); // no pidfd: a moment for the kernel
        return;
    }
    pollfd watched{pidfd, POLLIN, 0};
    while (poll(&watched, 1, -1) < 0 && errno == EINTR) {
    }
}

void endAllRuns(Phase reached)
{
    std::lock_guard lock(runsMutex);
    int expected = phase.load();
    while (expected < reached && !phase.compare_exchange_weak(expected, reached)) {
    }
    for (const auto& [guard, run] : runs)
        endRun(run.lifeline);
    for (const auto& [guard, run] : runs)
        awaitEnd(run.pidfd);
}

Outcome launch(const std::string& path, const std::vector<std::string>& argv, std::chrono::milliseconds timeLimit,
               bool captureErrors, const std::function<bool()>& stop = {})
{
    Outcome outcome;
    ProcessResult& result = outcome.result;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int lifeline[2] = {-1, -1};
    int status[2] = {-1, -1};
    int errors[2] = {-1, -1};
    int guardFd = -1;
    auto closeAll = [&] {
        for (int* pipe : {lifeline, status, errors})
            for (int i = 0; i < 2; ++i)
                if (pipe[i] >= 0) {
                    close(pipe[i]);
                    pipe[i] = -1;
                }
        if (guardFd >= 0) {
            close(guardFd);
            guardFd = -1;
        }
    };
    // The lifeline is a socket: the runner ends a run by shutting its end down,
    // which never raises SIGPIPE, whichever thread does it.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, lifeline) != 0 || pipe2(status, O_CLOEXEC) != 0
        || (captureErrors && pipe2(errors, O_CLOEXEC) != 0)) {
        result.error = std::strerror(errno);
        closeAll();
        return outcome;
    }

    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    // Started and listed in one step, so that ending the runs either finds the
    // run or keeps it from starting.
    std::unique_lock listing(runsMutex);
    if (phase.load() == ending) {
        listing.unlock();
        for (;;)
            pause();
    }
    if (phase.load() == stopping) {
        listing.unlock();
        result.stopped = true;
        closeAll();
        return outcome;
    }
    const pid_t guard = fork();
    if (guard < 0) {
        result.error = std::strerror(errno);
        closeAll();
        return outcome;
    }
    if (guard == 0)
        guardian(path.c_str(), args.data(), lifeline[0], status[1], errors[1]);
    // Opened while the guardian cannot have been reaped, so it is this one.
    guardFd = static_cast<int>(syscall(SYS_pidfd_open, guard, 0));
    runs[guard] = Run{lifeline[1], guardFd};
    listing.unlock();
    close(lifeline[0]);
    lifeline[0] = -1;
    close(status[1]);
    status[1] = -1;
    if (errors[1] >= 0) {
        close(errors[1]);
        errors[1] = -1;
    }

    bool done = false;
    bool launched = true;
    while (!done) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            endRun(lifeline[1]);
            result.timedOut = true;
            break;
        }
        if (stop && stop()) {
            endRun(lifeline[1]);
            result.stopped = true;
            break;
        }
        const long long tick = stop ? stopTick.count() : 1000;
        pollfd fds[2] = {{status[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
        const int ready = poll(fds, errors[0] >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left.count(), tick)));
        if (ready < 0 && errno != EINTR) {
            endRun(lifeline[1]);
            result.error = std::strerror(errno);
            break;
        }
        if (ready <= 0)
            continue;
        if (errors[0] >= 0 && fds[1].revents != 0) {
            char buffer[1024];
            const ssize_t got = read(errors[0], buffer, sizeof buffer);
            if (got > 0) {
                outcome.keepErrors(buffer, got);
            } else if (got == 0 || errno != EINTR) {
                close(errors[0]);
                errors[0] = -1;
            }
        }
        if (fds[0].revents != 0) {
            Message message{};
            const ssize_t got = read(status[0], &message, sizeof message);
            if (got < 0 && errno == EINTR)
                continue;
            if (got != static_cast<ssize_t>(sizeof message)) {
                // The guardian ended without a word: the run was ended (all
                // runs are being stopped) or the guardian was killed from outside.
                result.stopped = phase.load() != running;
                done = true;
            } else if (message.kind == execFailed) {
                launched = false;
                result.error = std::strerror(message.value);
            } else if (message.kind == ended) {
                if (WIFEXITED(message.value))
                    result.exitCode = WEXITSTATUS(message.value);
                done = true;
            }
        }
    }
    // The guardian ends once every process of the run has ended.
    while (waitpid(guard, nullptr, 0) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard lock(runsMutex);
        runs.erase(guard);
    }
    while (phase.load() == ending)
        pause();
    result.started = launched;
    // Whatever the program wrote last.
    if (errors[0] >= 0) {
        fcntl(errors[0], F_SETFL, O_NONBLOCK);
        char buffer[1024];
        ssize_t got = 0;
        while (outcome.errors.size() < errorsKept && (got = read(errors[0], buffer, sizeof buffer)) > 0)
            outcome.keepErrors(buffer, got);
    }
    closeAll();
    return outcome;
}

bool executable(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program's path as execvp would find it; empty when there is none.
std::string findProgram(const std::string& name)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return name;
    const char* variable = std::getenv("PATH");
    const std::string search = variable && *variable ? variable : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = search.find(':', start);
        std::string folder = search.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (folder.empty())
            folder = ".";
        const std::string candidate = folder + "/" + name;
        if (executable(candidate))
            return candidate;
        if (colon == std::string::npos)
            return {};
        start = colon + 1;
    }
}

// Parts of /etc that programs read to start and lay out text: the dynamic
// linker's cache, fonts and their settings, the time zone, LibreOffice's
// system-wide settings, and the alternatives some program links point through.
// Users, passwords, hosts and the rest stay out.
const char* const systemSettings[] = {
    "/etc/ld.so.cache", "/etc/ld.so.conf", "/etc/ld.so.conf.d", "/etc/fonts", "/etc/localtime",
    "/etc/libreoffice", "/etc/alternatives",
};

// The variables passed on: language and time zone. The rest of the environment
// (display, session bus, tokens) stays out.
bool passedOn(const std::string& name)
{
    return name == "LANG" || name == "LANGUAGE" || name == "TZ" || name.rfind("LC_", 0) == 0;
}

std::vector<std::string> bubblewrapArguments(const std::string& sandbox, const std::string& program,
                                             const std::vector<std::string>& argv, const Confinement& confinement)
{
    std::vector<std::string> args{sandbox,
                                  "--unshare-user-try",
                                  "--unshare-ipc",
                                  "--unshare-pid",
                                  "--unshare-net",
                                  "--unshare-uts",
                                  "--unshare-cgroup-try",
                                  "--die-with-parent",
                                  "--new-session",
                                  "--cap-drop",
                                  "ALL",
                                  "--ro-bind",
                                  "/usr",
                                  "/usr"};
    // /bin, /lib and the like: links into /usr on a merged system, folders elsewhere.
    for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        std::error_code ec;
        const auto state = std::filesystem::symlink_status(top, ec);
        if (std::filesystem::is_symlink(state)) {
            args.insert(args.end(), {"--symlink", std::filesystem::read_symlink(top, ec).string(), top});
        } else if (std::filesystem::is_directory(state)) {
            args.insert(args.end(), {"--ro-bind", top, top});
        }
    }
    for (const char* part : systemSettings)
        args.insert(args.end(), {"--ro-bind-try", part, part});
    args.insert(args.end(), {"--ro-bind-try", "/var/cache/fontconfig", "/var/cache/fontconfig"});
    args.insert(args.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"});
    // Paths inside are the same as outside, and bwrap wants them absolute.
    auto absolute = [](const std::filesystem::path& path) {
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::absolute(path, ec);
        return (ec ? path : full).string();
    };
    for (const std::filesystem::path& folder : confinement.writableFolders)
        args.insert(args.end(), {"--bind", absolute(folder), absolute(folder)});

    const std::string temporary = confinement.temporaryFolder.empty() ? "/tmp" : absolute(confinement.temporaryFolder);
    args.insert(args.end(), {"--clearenv", "--setenv", "PATH", "/usr/bin:/bin", "--setenv", "HOME", "/tmp"});
    args.insert(args.end(), {"--setenv", "TMPDIR", temporary});
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos && passedOn(text.substr(0, equals)))
            args.insert(args.end(), {"--setenv", text.substr(0, equals), text.substr(equals + 1)});
    }
    const std::string start = confinement.writableFolders.empty() ? "/" : absolute(confinement.writableFolders.front());
    args.insert(args.end(), {"--chdir", start, "--", program});
    args.insert(args.end(), argv.begin() + 1, argv.end());
    return args;
}

} // namespace

PosixProcessRunner::PosixProcessRunner(std::string sandboxProgram)
    : m_sandboxProgram(std::move(sandboxProgram))
{
}

ProcessResult PosixProcessRunner::run(const std::vector<std::string>& argv, std::chrono::milliseconds timeLimit)
{
    ProcessResult result;
    if (argv.empty()) {
        result.error = "no program given";
        return result;
    }
    const std::string path = findProgram(argv[0]);
    if (path.empty()) {
        result.error = std::strerror(ENOENT);
        return result;
    }
    return launch(path, argv, timeLimit, false).result;
}

ProcessResult PosixProcessRunner::runConfined(const std::vector<std::string>& argv, const Confinement& confinement,
                                              std::chrono::milliseconds timeLimit, const std::function<bool()>& stop)
{
    ProcessResult result;
    if (argv.empty()) {
        result.error = "no program given";
        return result;
    }
    const std::string sandbox = findProgram(m_sandboxProgram);
    if (sandbox.empty() || !executable(sandbox)) {
        result.sandboxFailed = true;
        result.error = "the sandbox program " + m_sandboxProgram + " is not installed (Debian package bubblewrap)";
        return result;
    }
    const std::string program = findProgram(argv[0]);
    if (program.empty()) {
        result.error = std::strerror(ENOENT);
        return result;
    }
    // The program runs at the same path inside: an absolute one, since the
    // sandbox has its own PATH.
    std::error_code ec;
    const std::string absoluteProgram = std::filesystem::absolute(program, ec).string();
    Outcome outcome = launch(sandbox, bubblewrapArguments(sandbox, absoluteProgram, argv, confinement), timeLimit, true, stop);
    result = outcome.result;
    // bwrap reports its own failures, before the program ever runs, on a line
    // of its own name.
    if (result.started && !result.timedOut && !result.stopped && result.exitCode != 0 && outcome.errors.rfind("bwrap: ", 0) == 0) {
        result.started = false;
        result.sandboxFailed = true;
        result.error = outcome.errors.substr(0, outcome.errors.find('\n'));
    }
    return result;
}

void PosixProcessRunner::StopAllRuns()
{
    endAllRuns(stopping);
}

void PosixProcessRunner::EndAllRuns()
{
    endAllRuns(ending);
}

} // namespace tavisk::platform
