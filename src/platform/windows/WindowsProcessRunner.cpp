/*
 * Runs an external program hidden, with its standard handles on NUL, inside a job object of its
 * own, and waits for it up to a time limit. Each run is started suspended, put in its job and
 * listed in a shared set under one mutex. StopAllRuns and EndAllRuns terminate every listed job
 * and set flags that keep new runs from starting. After the wait the job is terminated, ending
 * whatever the program left behind, and the run leaves the list. Confined runs are always refused.
 */
#include "platform/windows/WindowsProcessRunner.h"

#include "platform/windows/WideText.h"

#include <windows.h>

#include <mutex>
#include <set>
#include <vector>

namespace tavisk::platform {

namespace {

// Guards jobs, stopping and ending, which run and both static calls touch.
std::mutex jobsMutex;
// The job handles of the runs now between start and end. The terminating calls reach runs only
// through this set.
std::set<HANDLE> jobs;
// Once stopping, no run starts and the runs under way end as stopped; once
// ending, a run that is ended does not return to its caller.
bool stopping = false;
bool ending = false;

// The full path of a program as CreateProcess would find it (".exe" added);
// empty when there is none.
std::wstring FindProgram(const std::string& name)
{
    const std::wstring wide = Widen(name);
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::SearchPathW(nullptr, wide.c_str(), L".exe", static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        // SearchPathW gives zero when nothing is found. When the buffer is too small it gives the
        // needed size, counting the terminating zero.
        if (length == 0)
            return {};
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(length + 1);
    }
}

HANDLE NullDevice()
{
    // The handle is inheritable, so the child can use it as all three standard handles.
    // CreateProcessW inherits handles only when this open succeeded.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         OPEN_EXISTING, 0, nullptr);
}

} // namespace

ProcessResult WindowsProcessRunner::run(const std::vector<std::string>& argv, std::chrono::milliseconds timeLimit)
{
    ProcessResult result;
    if (argv.empty()) {
        result.error = "no program given";
        return result;
    }
    const std::wstring program = FindProgram(argv.front());
    if (program.empty()) {
        result.error = ErrorText(ERROR_FILE_NOT_FOUND);
        return result;
    }

    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) {
        result.error = ErrorText(::GetLastError());
        return result;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Closing the job's last handle ends its processes, so the run's processes also end when this
    // process ends.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    HANDLE null = NullDevice();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = null;
    std::wstring commandLine = CommandLine(argv);
    PROCESS_INFORMATION started{};
    {
        // Started and listed in one step, so that ending the process either
        // finds the run or keeps it from starting.
        std::unique_lock listing(jobsMutex);
        if (ending) {
            // The lock is released first so that other threads can still take it. This caller then
            // never returns.
            listing.unlock();
            ::Sleep(INFINITE);
        }
        if (stopping) {
            result.stopped = true;
            if (null != INVALID_HANDLE_VALUE)
                ::CloseHandle(null);
            ::CloseHandle(job);
            return result;
        }
        // Started suspended, so that no process of the run escapes the job.
        if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, null != INVALID_HANDLE_VALUE,
                              CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                              &startup, &started)) {
            result.error = ErrorText(::GetLastError());
            if (null != INVALID_HANDLE_VALUE)
                ::CloseHandle(null);
            ::CloseHandle(job);
            return result;
        }
        ::AssignProcessToJobObject(job, started.hProcess);
        jobs.insert(job);
    }
    if (null != INVALID_HANDLE_VALUE)
        ::CloseHandle(null);
    ::ResumeThread(started.hThread);
    ::CloseHandle(started.hThread);
    result.started = true;

    // INFINITE would wait without end, so a limit that reaches it is cut to one less, about 49.7
    // days. A limit of 30000 ms waits 30 seconds. Any wait result other than the process
    // signalling counts as a time-out.
    const DWORD wait = timeLimit.count() >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(timeLimit.count());
    if (::WaitForSingleObject(started.hProcess, wait) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (::GetExitCodeProcess(started.hProcess, &code))
            result.exitCode = static_cast<int>(code);
    } else {
        result.timedOut = true;
    }
    // Whatever the program left running ends with it.
    ::TerminateJobObject(job, 1);
    ::CloseHandle(started.hProcess);
    bool endingNow = false;
    {
        std::lock_guard lock(jobsMutex);
        jobs.erase(job);
        endingNow = ending;
        // A run ended by a stop reports stopped with -1 instead of the job's exit code 1, unless
        // it had already run out of time.
        if (stopping && !result.timedOut) {
            result.stopped = true;
            result.exitCode = -1;
        }
    }
    if (endingNow)
        ::Sleep(INFINITE);
    ::CloseHandle(job);
    return result;
}

ProcessResult WindowsProcessRunner::runConfined(const std::vector<std::string>& argv, const Confinement&,
                                                std::chrono::milliseconds, const std::function<bool()>&)
{
    // Every outcome is a refusal with sandboxFailed set. The message differs by whether the
    // program is found along the search path.
    ProcessResult result;
    result.sandboxFailed = true;
    if (argv.empty()) {
        result.error = "no program given";
    } else if (FindProgram(argv.front()).empty()) {
        result.error = argv.front() + " is not installed (it is needed for this format and was not found along PATH)";
    } else {
        result.error = "this Windows build has no sandbox to run " + argv.front() + " in, and runs it in none";
    }
    return result;
}

void WindowsProcessRunner::StopAllRuns()
{
    std::lock_guard lock(jobsMutex);
    stopping = true;
    for (HANDLE job : jobs)
        ::TerminateJobObject(job, 1);
}

void WindowsProcessRunner::EndAllRuns()
{
    std::lock_guard lock(jobsMutex);
    stopping = true;
    ending = true;
    for (HANDLE job : jobs)
        ::TerminateJobObject(job, 1);
}

} // namespace tavisk::platform
