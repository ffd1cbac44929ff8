// The Win32 platform layer against the real system: the registry (keys written
// here, in both views), processes started from a copy of a small helper program,
// the Windows path rules and folders, file stamps and the shell's "open".
// Meant for a private Wine prefix or a test machine: the registry cases leave a
// machine that has Office keys of its own alone.

#include "merge/detection/PowerPointDetection.h"
#include "output/OutputRules.h"
#include "output/TempFolder.h"
#include "platform/FileStamps.h"
#include "platform/RunFolder.h"
#include "platform/ShellOpen.h"
#include "platform/SystemInfo.h"
#include "platform/UserFolders.h"
#include "platform/WindowParenting.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsProcessControl.h"
#include "platform/windows/WindowsProcessRunner.h"
#include "platform/windows/WindowsRegistry.h"
#include "platform/windows/WindowsVersionText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace tavisk::platform {
namespace {

namespace fs = std::filesystem;

// Full path of the running test program, taken from the module file name; every copy of the helper
// program is made from the file lying beside it.
fs::path ThisProgram()
{
    wchar_t buffer[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return fs::path(std::wstring(buffer, length));
}

// A fresh folder of the test's own, removed afterwards.
class ScratchFolder {
public:
    // Builds the name from the test suite and the process number, then tries the suffixes -0, -1,
    // -2 and so on; create_directories returns false for a folder that is already there, so the
    // loop only ends on a folder this call made itself.
    ScratchFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Wine hands out the same process numbers again, and a folder an
        // earlier run left (its programs may still hold it) is not this one's:
        // the first name not taken is.
        const fs::path stem = fs::temp_directory_path() / ("tavisk-win32-" + std::string(info->test_suite_name()) +
                                                           "-" + std::to_string(::GetCurrentProcessId()));
        // m_path is assigned inside the condition, so after the loop it holds the one candidate
        // that was created; for example, with "...-1234-0" left by an earlier run, it ends as
        // "...-1234-1".
        for (int attempt = 0; !fs::create_directories(m_path = stem.string() + "-" + std::to_string(attempt)); ++attempt) {
        }
    }
    // The error_code overload keeps the destructor from throwing when a child still holds a file
    // inside; such a folder is then simply left behind.
    ~ScratchFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Polls the condition every 50 ms and returns true as soon as it holds; once the limit has passed
// it asks one last time, so a condition that became true during the final sleep still counts.
bool WaitUntil(std::chrono::seconds limit, const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Reads the whole file in binary mode, so the '\n' endings the helper writes come back unchanged;
// a file that cannot be opened yields an empty string.
std::string Slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---------------------------------------------------------------- registry

constexpr const wchar_t* kOfficeKey = L"Software\\Microsoft\\Office";

// Opens or creates the key with write access in the given view (KEY_WOW64_64KEY, KEY_WOW64_32KEY,
// or 0 for the default). On failure it records a non-fatal expectation and returns nullptr, which
// the caller then checks.
HKEY CreateKey(HKEY root, const std::wstring& key, REGSAM view)
{
    HKEY created = nullptr;
    const LSTATUS status = ::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &created,
                                             nullptr);
    EXPECT_EQ(status, ERROR_SUCCESS) << Narrow(key);
    return created;
}

// The byte count includes the terminating zero: L"abc" is stored as (3 + 1) * 2 = 8 bytes. Pass
// REG_EXPAND_SZ as the type for values that must keep that type.
void SetString(HKEY root, const std::wstring& key, REGSAM view, const std::wstring& name, const std::wstring& value,
               DWORD type = REG_SZ)
{
    HKEY opened = CreateKey(root, key, view);
    // A failed ASSERT here only returns from SetString, so the test goes on without the value
    // having been written.
    ASSERT_NE(opened, nullptr);
    ::RegSetValueExW(opened, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(opened);
}

// Only existence matters here: the key is opened read-only in the chosen view and closed again at
// once.
bool KeyExists(HKEY root, const wchar_t* key, REGSAM view)
{
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, key, 0, KEY_READ | view, &opened) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(opened);
    return true;
}

// PowerPoint's InstallRoot keys under HKEY_LOCAL_MACHINE in the 64-bit and the
// 32-bit view, read back through the detection's two passes.
class RegistryDetectionTest : public ::testing::Test {
protected:
    // If either view already has an Office key, the test is skipped with m_ours still false, so
    // TearDown deletes nothing on such a machine.
    void SetUp() override
    {
        if (KeyExists(HKEY_LOCAL_MACHINE, kOfficeKey, KEY_WOW64_64KEY) ||
            KeyExists(HKEY_LOCAL_MACHINE, kOfficeKey, KEY_WOW64_32KEY))
            GTEST_SKIP() << "this machine has Office keys of its own; they are not touched";
        m_ours = true;
    }
    void TearDown() override
    {
        if (!m_ours)
            return;
        // Deletes the whole Office tree under Software\Microsoft in both views; each case of the
        // test also calls this first, so that it starts with no installs at all.
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            HKEY software = nullptr;
            if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft", 0, KEY_ALL_ACCESS | view, &software) ==
                ERROR_SUCCESS) {
                ::RegDeleteTreeW(software, L"Office");
                ::RegCloseKey(software);
            }
        }
    }

    // An install folder holding powerpnt.exe (or not), given as its key's Path
    // value with the trailing backslash Office writes.
    std::wstring InstallFolder(const std::string& name, bool withExe)
    {
        // The file is written as POWERPNT.EXE, while the cases expect a path ending in
        // "powerpnt.exe", so the test expects the returned name not to be copied from the file on
        // disk.
        const fs::path folder = m_scratch.path() / name;
        fs::create_directories(folder);
        if (withExe)
            std::ofstream(folder / "POWERPNT.EXE") << "stand-in";
        // Office's trailing backslash; the expected paths have a single backslash before
        // powerpnt.exe, so the test expects it not to be doubled.
        return folder.wstring() + L"\\";
    }
    void Install(REGSAM view, const std::wstring& version, const std::wstring& folder)
    {
        // Writes the Path value under, for example,
        // Software\Microsoft\Office\16.0\PowerPoint\InstallRoot in the given view.
        SetString(HKEY_LOCAL_MACHINE, std::wstring(kOfficeKey) + L"\\" + version + L"\\PowerPoint\\InstallRoot", view,
                  L"Path", folder);
    }

    bool m_ours = false; // the Office keys are the test's own
    ScratchFolder m_scratch;
    WindowsRegistry m_registry;
    // Existence check handed to the detection; it receives UTF-8 paths, hence the Widen before
    // asking the file system.
    const FileExistsFn m_exists = [](const std::string& path) { return fs::exists(fs::path(Widen(path))); };
};

TEST_F(RegistryDetectionTest, EachViewIsReadByItsOwnPass)
{
    struct Case {
        const char* name;
        // Each install is written in its view under its version, and its folder is given the
        // executable or not.
        std::vector<std::tuple<REGSAM, const wchar_t*, bool>> installs; // view, version, exe present
        int version;
        // nullptr means FindPowerPointExe is expected to return an empty string.
        const char* exeFolder; // folder FindPowerPointExe names, or none
    };
    const Case cases[] = {
        // The 32-bit pass comes later and wins.
        {"x64 2016 and x86 2007", {{KEY_WOW64_64KEY, L"16.0", true}, {KEY_WOW64_32KEY, L"12.0", true}}, 12, "v12"},
        {"x64 2016 alone", {{KEY_WOW64_64KEY, L"16.0", true}}, 16, nullptr},
        // An old version's executable is looked up in the 32-bit view only.
        {"x64 2003 alone", {{KEY_WOW64_64KEY, L"11.0", true}}, 11, nullptr},
        {"x86 2003 and x86 2000", {{KEY_WOW64_32KEY, L"11.0", true}, {KEY_WOW64_32KEY, L"9.0", true}}, 11, "v11"},
        {"Path without the executable", {{KEY_WOW64_64KEY, L"15.0", false}, {KEY_WOW64_32KEY, L"14.0", false}}, 0,
         nullptr},
    };
    // Registry keys are cleared before each case, but folders from earlier cases stay and
    // InstallFolder never deletes an executable; so a version given withExe false must not appear
    // with true in an earlier case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        for (const auto& [view, version, withExe] : c.installs) {
            // The folder is named after the version up to its dot: L"16.0" gives "v16" and L"9.0"
            // gives "v9".
            const std::string folder = "v" + Narrow(version).substr(0, Narrow(version).find('.'));
            Install(view, version, InstallFolder(folder, withExe));
        }
        EXPECT_EQ(FindPowerPointVersion(m_registry, m_exists), c.version);
        const std::string exe = FindPowerPointExe(m_registry, m_exists);
        if (c.exeFolder == nullptr)
            EXPECT_EQ(exe, "");
        else
            EXPECT_EQ(exe, Narrow((m_scratch.path() / c.exeFolder).wstring()) + "\\powerpnt.exe");
    }
}

// Values of the user's hive: the reader's handling of types and text.
class RegistryValuesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One key per process under the current user's hive, so runs in parallel do not share
        // values.
        m_key = L"Software\\Quarvel Tavisk Tests\\Values" + std::to_wstring(::GetCurrentProcessId());
        // Narrowed copy for the reader, which takes UTF-8 key names.
        m_keyText = Narrow(m_key);
    }
    // Removes this test's key with all its values; the "Quarvel Tavisk Tests" parent key is left
    // in place.
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, m_key.c_str()); }

    std::wstring m_key;
    std::string m_keyText;
    WindowsRegistry m_registry{RegistryHive::CurrentUser};
};

TEST_F(RegistryValuesTest, StringsComeBackInUtf8AndOtherTypesCountAsMissing)
{
    SetString(HKEY_CURRENT_USER, m_key, 0, L"Plain", L"C:\\Program Files\\Office\\");
    // Stored as REG_EXPAND_SZ; the case below expects %ProgramFiles% to come back unexpanded.
    SetString(HKEY_CURRENT_USER, m_key, 0, L"Expand", L"%ProgramFiles%\\Office\\", REG_EXPAND_SZ);
    SetString(HKEY_CURRENT_USER, m_key, 0, L"Umlaut", L"D:\\Pr\u00e4sentationen \u20ac\\");
    // An empty name writes the key's default value.
    SetString(HKEY_CURRENT_USER, m_key, 0, L"", L"default value");
    HKEY key = CreateKey(HKEY_CURRENT_USER, m_key, 0);
    // A REG_DWORD holding 16; the case below expects it to read as missing rather than as text.
    const DWORD number = 16;
    ::RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    // Stored without its terminating zero, as some installers write it.
    const std::wstring bare = L"no zero";
    ::RegSetValueExW(key, L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(bare.data()),
                     static_cast<DWORD>(bare.size() * sizeof(wchar_t)));
    ::RegCloseKey(key);

    // The expected value for each value name; std::nullopt means the reader must report the value
    // as absent.
    const struct {
        const char* name;
        std::optional<std::string> expected;
    } cases[] = {
        {"Plain", "C:\\Program Files\\Office\\"},
        {"Expand", "%ProgramFiles%\\Office\\"},
        {"Umlaut", "D:\\Pr\xC3\xA4sentationen \xE2\x82\xAC\\"},
        {"", "default value"},
        {"Bare", "no zero"},
        {"Number", std::nullopt},
        {"Missing", std::nullopt},
    };
    // The values were written in the default view (0) and are read back through Bits64.
    for (const auto& c : cases)
        EXPECT_EQ(m_registry.ReadString(RegistryView::Bits64, m_keyText, c.name), c.expected) << c.name;
    // A key that does not exist gives std::nullopt, the same as a missing value.
    EXPECT_EQ(m_registry.ReadString(RegistryView::Bits32, m_keyText + "\\Absent", "Plain"), std::nullopt);
}

// ---------------------------------------------------------------- processes

// Copies of the helper program under the names a case needs.
class ProcessTest : public ::testing::Test {
protected:
    // overwrite_existing lets a test copy the same name twice without the copy failing.
    fs::path Copy(const std::string& name)
    {
        const fs::path copy = m_scratch.path() / name;
        fs::copy_file(ThisProgram().parent_path() / "tavisk_test_child.exe", copy,
                      fs::copy_options::overwrite_existing);
        return copy;
    }
    // Started here (not through the code under test), so that the case holds its handle.
    HANDLE Start(const fs::path& program, const std::wstring& arguments)
    {
        // The program path is quoted, and the arguments are appended exactly as given, with no
        // quoting added here.
        std::wstring line = L"\"" + program.wstring() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        // FALSE means no handles are inherited; CREATE_NO_WINDOW keeps a console from opening for
        // the helper.
        if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                              nullptr, &startup, &started)) {
            ADD_FAILURE() << "cannot start " << program.string() << ": " << ErrorText(::GetLastError());
            return nullptr;
        }
        ::CloseHandle(started.hThread);
        // The thread handle is not needed and is closed at once; the process handle is kept so
        // that TearDown can end the process.
        m_started.push_back(started.hProcess);
        return started.hProcess;
    }
    // Ends every process this test started, whether or not it has already exited, and waits up to
    // 5 s for each. The wait gives the processes time to exit before the ScratchFolder destructor,
    // which runs after TearDown, tries to delete their executables.
    void TearDown() override
    {
        for (HANDLE process : m_started) {
            ::TerminateProcess(process, 99);
            ::WaitForSingleObject(process, 5000);
            ::CloseHandle(process);
        }
    }

    ScratchFolder m_scratch;
    std::vector<HANDLE> m_started;
    WindowsProcessControl m_control;
};

TEST_F(ProcessTest, PowerPointIsFoundAndEndedByNameInAnyLetterCase)
{
    // Both copies run "sleep", so they stay alive for a minute, longer than any check here.
    const HANDLE powerpoint = Start(Copy("POWERPNT.EXE"), L"sleep");
    const HANDLE other = Start(Copy("other.exe"), L"sleep");
    ASSERT_NE(powerpoint, nullptr);
    ASSERT_NE(other, nullptr);
    // Polled, because the new process need not be listed at once; the lower-case name must match
    // the POWERPNT.EXE image.
    EXPECT_TRUE(WaitUntil(std::chrono::seconds(20), [&] { return m_control.IsProcessRunning("powerpnt.exe"); }));
    EXPECT_TRUE(m_control.IsProcessRunning("POWERPNT.EXE"));
    // Without ".exe" there is no match: the whole image name is compared, with letter case
    // ignored.
    EXPECT_FALSE(m_control.IsProcessRunning("powerpnt"));

    m_control.EndProcessByName("powerpnt.exe");
    // Gone on return, ended with exit code 0 rather than its own 7.
    ASSERT_EQ(::WaitForSingleObject(powerpoint, 0), WAIT_OBJECT_0);
    // Preset to a value other than 0, so a failed GetExitCodeProcess cannot pass as exit code 0.
    DWORD code = 99;
    ::GetExitCodeProcess(powerpoint, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(m_control.IsProcessRunning("powerpnt.exe"));
    // Another program is left alone.
    EXPECT_EQ(::WaitForSingleObject(other, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(m_control.IsProcessRunning("OTHER.exe"));
}

// LaunchHidden passes each argument as it is: the child's parser gives back
// exactly what was sent, blanks, quotes and backslashes included.
TEST_F(ProcessTest, HiddenStartPassesEveryArgumentUnchanged)
{
    const fs::path program = Copy("POWERPNT.EXE");
    const fs::path written = m_scratch.path() / "args.txt";
    // Each argument tests one quoting rule: blanks, an empty argument, embedded quotes, a trailing
    // backslash (which must not escape a closing quote), backslashes before a quote, a tab, and
    // non-ASCII UTF-8.
    const std::vector<std::string> arguments{"/EMBEDDING",
                                             "-splash",
                                             "two words",
                                             "",
                                             "say \"hi\"",
                                             "C:\\trailing\\",
                                             "C:\\with blank\\",
                                             "back\\\\slashes \\\" quote",
                                             "tab\there",
                                             "caf\xC3\xA9 \xE2\x82\xAC"};
    // argv[0] is the program itself; the helper's "write" command writes every argument after the
    // file name to that file, one per line.
    std::vector<std::string> argv{Narrow(program.wstring()), "write", Narrow(written.wstring())};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ASSERT_TRUE(m_control.LaunchHidden(argv));
    // The helper writes to a ".partial" file and then moves it into place, so once the file exists
    // its content is complete.
    ASSERT_TRUE(WaitUntil(std::chrono::seconds(20), [&] { return fs::exists(written); }));
    // Each argument followed by "\n"; the empty argument yields an empty line.
    std::string expected;
    for (const std::string& argument : arguments)
        expected += argument + "\n";
    EXPECT_EQ(Slurp(written), expected);

    // A program that does not exist, and an empty argument list, must both report failure.
    EXPECT_FALSE(m_control.LaunchHidden({Narrow((m_scratch.path() / "missing.exe").wstring()), "x"}));
    EXPECT_FALSE(m_control.LaunchHidden({}));
}

TEST_F(ProcessTest, RunnerReportsExitCodesAndEndsARunAtItsTimeLimit)
{
    WindowsProcessRunner runner;
    const fs::path program = Copy("runner-child.exe");
    // The helper's "exit 5" must come back as exit code 5, well within the 30 s limit.
    const ProcessResult exited = runner.run({Narrow(program.wstring()), "exit", "5"}, std::chrono::seconds(30));
    EXPECT_TRUE(exited.started) << exited.error;
    EXPECT_EQ(exited.exitCode, 5);
    EXPECT_FALSE(exited.timedOut);

    // "sleep" would take a minute; with a 300 ms limit the run must report timedOut with exit code
    // -1.
    const ProcessResult slow = runner.run({Narrow(program.wstring()), "sleep"}, std::chrono::milliseconds(300));
    EXPECT_TRUE(slow.started);
    EXPECT_TRUE(slow.timedOut);
    EXPECT_EQ(slow.exitCode, -1);
    // The timed-out child is expected to be ended, not left running: polled by its image name for
    // up to 10 s.
    EXPECT_TRUE(WaitUntil(std::chrono::seconds(10), [&] { return !m_control.IsProcessRunning("runner-child.exe"); }));

    // A program that cannot be found gives started == false and a non-empty error text.
    const ProcessResult missing = runner.run({"no-such-program-here", "x"}, std::chrono::seconds(5));
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.error.empty());
}

// LibreOffice is not run without a sandbox, and the refusal says why.
TEST_F(ProcessTest, ConfinedRunIsRefusedWithItsReason)
{
    WindowsProcessRunner runner;
    // A program that does not exist: refused as a sandbox failure, with "not installed" in the
    // reason.
    const ProcessResult absent = runner.runConfined({"no-such-office", "--headless"}, {}, std::chrono::seconds(5));
    EXPECT_FALSE(absent.started);
    EXPECT_TRUE(absent.sandboxFailed);
    EXPECT_NE(absent.error.find("not installed"), std::string::npos) << absent.error;

    const fs::path program = Copy("present-office.exe");
    // Even an existing program is not started: the reason says "no sandbox", and the check below
    // confirms that no process of that name appeared.
    const ProcessResult present = runner.runConfined({Narrow(program.wstring())}, {}, std::chrono::seconds(5));
    EXPECT_FALSE(present.started);
    EXPECT_TRUE(present.sandboxFailed);
    EXPECT_NE(present.error.find("no sandbox"), std::string::npos) << present.error;
    EXPECT_FALSE(m_control.IsProcessRunning("present-office.exe"));
}

// PowerPoint's frame windows, one per release's class, are hidden; a window of
// another class is left as it is.
TEST_F(ProcessTest, PowerPointFramesAreHiddenAndOtherWindowsLeftAlone)
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    std::vector<HWND> frames;
    // Two classes named after PowerPoint releases' frame classes and one other class; each gets a
    // visible window in this test process.
    for (const wchar_t* name : {L"PP12FrameClass", L"PPTFrameClass", L"TaviskOtherFrame"}) {
        WNDCLASSW frameClass{};
        frameClass.lpfnWndProc = ::DefWindowProcW;
        frameClass.hInstance = instance;
        frameClass.lpszClassName = name;
        ASSERT_NE(::RegisterClassW(&frameClass), 0) << ErrorText(::GetLastError());
        HWND window = ::CreateWindowExW(0, name, L"Presentation", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                        nullptr, nullptr, instance, nullptr);
        ASSERT_NE(window, nullptr) << ErrorText(::GetLastError());
        ASSERT_TRUE(::IsWindowVisible(window));
        frames.push_back(window);
    }
    // Visibility is checked right after the call, with no wait, so the hiding is expected to be
    // done when the call returns.
    m_control.HidePowerPointFrames();
    EXPECT_FALSE(::IsWindowVisible(frames[0]));
    EXPECT_FALSE(::IsWindowVisible(frames[1]));
    EXPECT_TRUE(::IsWindowVisible(frames[2]));
    for (HWND window : frames)
        ::DestroyWindow(window);
}

// The main window of a process named exactly POWERPNT.EXE is hidden; one of a
// process whose name differs in letter case is left as it is.
TEST_F(ProcessTest, MainWindowsOfPowerPointProcessesAreHiddenByExactName)
{
    auto windowOf = [](HANDLE process) {
        struct Search {
            DWORD id;
            HWND found;
        } search{::GetProcessId(process), nullptr};
        ::EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                wchar_t title[32] = {};
                ::GetWindowThreadProcessId(window, &owner);
                ::GetWindowTextW(window, title, 32);
                if (owner == s->id && std::wstring(title) == L"stand-in")
                    s->found = window;
                // Returning FALSE once a window is found stops EnumWindows.
                return s->found == nullptr;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    };
    // Two folders, because Windows file names ignore letter case: POWERPNT.EXE and Powerpnt.exe
    // cannot coexist in one folder.
    const fs::path exact = m_scratch.path() / "exact";
    const fs::path other = m_scratch.path() / "other";
    fs::create_directories(exact);
    fs::create_directories(other);
    fs::copy_file(ThisProgram().parent_path() / "tavisk_test_child.exe", exact / "POWERPNT.EXE");
    fs::copy_file(ThisProgram().parent_path() / "tavisk_test_child.exe", other / "Powerpnt.exe");
    const HANDLE powerpoint = Start(exact / "POWERPNT.EXE", L"window");
    const HANDLE lookalike = Start(other / "Powerpnt.exe", L"window");
    ASSERT_NE(powerpoint, nullptr);
    ASSERT_NE(lookalike, nullptr);
    HWND shown = nullptr;
    HWND kept = nullptr;
    // Waits until both helpers have created their windows and both are shown; the helpers keep
    // answering messages for a minute.
    ASSERT_TRUE(WaitUntil(std::chrono::seconds(20), [&] {
        shown = windowOf(powerpoint);
        kept = windowOf(lookalike);
        return shown != nullptr && kept != nullptr && ::IsWindowVisible(shown) && ::IsWindowVisible(kept);
    }));

    m_control.HideMainWindowsOf("POWERPNT.EXE");
    // The hiding may happen after the call returns, so it is polled for up to 5 s; the lookalike's
    // window must stay shown.
    EXPECT_TRUE(WaitUntil(std::chrono::seconds(5), [&] { return !::IsWindowVisible(shown); }));
    EXPECT_TRUE(::IsWindowVisible(kept));
}

// The automated program's main window, found by its exact title, becomes a
// child of a panel of ours; the panel is asked for only when there is a window.
TEST(WindowParentingTest, TheWindowWithTheTitleBecomesAChildOfThePanel)
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"TaviskAdoptionTest";
    ASSERT_NE(::RegisterClassW(&windowClass), 0) << ErrorText(::GetLastError());
    // The panel is created without WS_VISIBLE; only the office window is shown.
    HWND panel = ::CreateWindowExW(0, L"TaviskAdoptionTest", L"panel", WS_OVERLAPPEDWINDOW, 0, 0, 88, 103, nullptr,
                                   nullptr, instance, nullptr);
    HWND office = ::CreateWindowExW(0, L"TaviskAdoptionTest", L"Scripted PowerPoint - Présentation1",
                                    WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(office, nullptr);
    int asked = 0;
    // Counts how often the panel is asked for and returns its handle as an integer.
    auto parent = [&] {
        ++asked;
        return reinterpret_cast<std::uintptr_t>(panel);
    };
    // A title prefix is not enough: nothing is adopted, the panel is never asked for, and the
    // window stays top-level under the desktop.
    EXPECT_FALSE(AdoptTopLevelWindow("Scripted PowerPoint", parent));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(::GetAncestor(office, GA_PARENT), ::GetDesktopWindow());
    // With the exact title the panel is asked for once and becomes the window's parent.
    EXPECT_TRUE(AdoptTopLevelWindow("Scripted PowerPoint - Présentation1", parent));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(::GetAncestor(office, GA_PARENT), panel);
    ::DestroyWindow(office);
    ::DestroyWindow(panel);
}

// ---------------------------------------------------------------- folders and paths

TEST(WindowsFoldersTest, UserFoldersFollowTheProfileAndTheOutputFolderLiesInIt)
{
    // Checked at compile time: on this build the native path flavour is Windows.
    static_assert(NativePathFlavour == PathFlavour::Windows);
    const UserFolders folders = CurrentUserFolders();
    const auto variable = [](const wchar_t* name) {
        wchar_t buffer[MAX_PATH];
        // Returns length 0 for an unset variable, which yields an empty path.
        const DWORD length = ::GetEnvironmentVariableW(name, buffer, MAX_PATH);
        return fs::path(std::wstring(buffer, length));
    };
    // Without a profile folder the comparisons below would prove nothing.
    ASSERT_FALSE(variable(L"USERPROFILE").empty());
    EXPECT_EQ(folders.home, variable(L"USERPROFILE"));
    EXPECT_EQ(folders.cache, variable(L"LOCALAPPDATA") / "Quarvel Tavisk");
    EXPECT_EQ(folders.data, variable(L"APPDATA") / "Quarvel Tavisk");
    EXPECT_EQ(folders.executableFolder, ThisProgram().parent_path());
    // The output folder is home\Output.
    EXPECT_EQ(UserOutputFolder(NativePathFlavour, folders.home.string()), (folders.home / "Output").string());
    // The temporary conversion folder is cache\ConvertTemp.
    EXPECT_EQ(TempFolderPath(folders.cache), variable(L"LOCALAPPDATA") / "Quarvel Tavisk" / "ConvertTemp");
}

TEST(WindowsFoldersTest, UniqueNamesSkipTakenFilesButNotFolders)
{
    ScratchFolder scratch;
    const std::string folder = scratch.path().string();
    // A doubled backslash in the planned path is taken as one.
    const std::string planned = folder + "\\\\Combined.pptx";
    // Nothing exists yet, so the planned name comes back as it is, with a single backslash.
    EXPECT_EQ(UniqueFileName(PathFlavour::Windows, planned), folder + "\\Combined.pptx");
    std::ofstream(scratch.path() / "Combined.pptx") << "x";
    std::ofstream(scratch.path() / "Combined1.pptx") << "x";
    fs::create_directory(scratch.path() / "Combined2.pptx");
    // Combined.pptx and Combined1.pptx are files and so taken; Combined2.pptx is a folder, yet it
    // is still returned, so only files count as taken.
    EXPECT_EQ(UniqueFileName(PathFlavour::Windows, planned), folder + "\\Combined2.pptx");
}

// A run's folder lives while its process holds the lock; the next run removes
// the folders of runs that are gone, never those of live ones.
TEST(WindowsFoldersTest, RunFoldersOfLiveRunsStayAndDeadOnesGo)
{
    ScratchFolder scratch;
    const fs::path parent = scratch.path() / "ConvertTemp";
    // path() is a folder inside the run's own folder; that run folder is its parent_path and is
    // what must disappear.
    auto first = RunFolder::Start(parent);
    ASSERT_TRUE(fs::is_directory(first->path()));
    const fs::path firstFolder = first->path().parent_path();
    std::ofstream(first->path() / "picture.png") << "x";

    // A run that died: its lock file is there but nobody holds it.
    const fs::path dead = parent / "run-dead0000";
    // Built by hand to look like a dead run: a lock file no process holds, and a work folder
    // holding a file.
    fs::create_directories(dead / "work");
    std::ofstream(dead / "lock") << "";
    std::ofstream(dead / "work" / "left.png") << "x";

    // Starting a second run sweeps the parent folder: the dead run goes, while the first run,
    // whose lock is still held, keeps its file.
    auto second = RunFolder::Start(parent);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(first->path() / "picture.png"));
    EXPECT_NE(second->path(), first->path());

    // The lock is let go before the folder is deleted, or the folder would stay.
    first->Remove();
    EXPECT_FALSE(fs::exists(firstFolder));
    const fs::path secondFolder = second->path().parent_path();
    // Destroying the RunFolder is expected to remove its folder, just as Remove does.
    second.reset();
    EXPECT_FALSE(fs::exists(secondFolder));
}

// ---------------------------------------------------------------- file stamps

TEST(WindowsFileStampsTest, RewritesAndReplacementsAreSeen)
{
    ScratchFolder scratch;
    const fs::path file = scratch.path() / "deck.pptx";
    // "first" is 5 bytes, hence the size of 5 checked below.
    std::ofstream(file, std::ios::binary) << "first";
    std::error_code error;
    const FileStamp before = ReadFileStamp(file, error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_NE(before.inode, 0u);
    EXPECT_EQ(before.size, 5u);
    // Nanoseconds since 1970, as on the POSIX side: this file is from this century.
    EXPECT_GT(before.modified, std::int64_t{946684800} * 1000000000);
    EXPECT_GT(before.changed, std::int64_t{946684800} * 1000000000);
    // Reading the stamp again with nothing changed gives an equal stamp.
    EXPECT_EQ(ReadFileStamp(file, error), before);

    // Rewritten in place, same size, its write time set back (to the 100 ns; the
    // standard library would set whole seconds only).
    const auto writeTime = [&](FILETIME* read, const FILETIME* write) {
        HANDLE handle = ::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        if (read != nullptr)
            ::GetFileTime(handle, nullptr, nullptr, read);
        if (write != nullptr)
            ::SetFileTime(handle, nullptr, nullptr, write);
        ::CloseHandle(handle);
    };
    FILETIME written{};
    writeTime(&written, nullptr);
    // The pause lets the change time move before the rewrite; "other" has the same 5 bytes as
    // "first", so the size stays the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(file, std::ios::binary) << "other";
    writeTime(nullptr, &written);
    const FileStamp rewritten = ReadFileStamp(file, error);
    ASSERT_FALSE(error);
    EXPECT_EQ(rewritten.inode, before.inode);
    EXPECT_EQ(rewritten.modified, before.modified);
    // The write time was put back, yet changed must differ: the rewrite has to show up in changed
    // even when the write time is restored.
    EXPECT_NE(rewritten.changed, before.changed);

    // Replaced by another file moved over it.
    std::ofstream(scratch.path() / "new.pptx", std::ios::binary) << "first";
    // A different file is moved over the original name, so the file id must change.
    fs::rename(scratch.path() / "new.pptx", file);
    const FileStamp replaced = ReadFileStamp(file, error);
    ASSERT_FALSE(error);
    EXPECT_NE(replaced.inode, before.inode);

    // A folder gives is_a_directory, and a missing file gives some error.
    ReadFileStamp(scratch.path(), error);
    EXPECT_EQ(error, std::make_error_code(std::errc::is_a_directory));
    ReadFileStamp(scratch.path() / "missing.pptx", error);
    EXPECT_TRUE(error);
}

// ---------------------------------------------------------------- system report

TEST(WindowsSystemReportTest, OperatingSystemTextFollowsTheReleaseTable)
{
    const struct {
        unsigned long platform, major, minor, build;
        const char* servicePack;
        const char* expected;
    } cases[] = {
        {2, 5, 1, 2600, "Service Pack 3", "Windows XP  5.1.2600.2 [Service Pack 3]"},
        {2, 6, 1, 7601, "Service Pack 1", "Windows 7  6.1.7601.2 [Service Pack 1]"},
        {2, 6, 2, 9200, "", "Windows 8  6.2.9200.2 []"},
        {2, 10, 0, 19045, "", "Windows   10.0.19045.2 []"},
        {2, 3, 51, 1057, "", "Windows NT 3.51  3.51.1057.2 []"},
        {1, 4, 1, 1998, " A ", "Windows 98  4.1.1998.1 [ A ]"},
        // The name is looked up by "major.minor" as text: 4.10 is not 4.1.
        {1, 4, 10, 2222, " A ", "Windows 9x  4.10.2222.1 [ A ]"},
        {1, 4, 90, 3000, "", "Windows 9x  4.90.3000.1 []"},
        {0, 1, 0, 0, "", "Windows 32  1.0.0.0 []"},
        {3, 10, 0, 1, "", "Windows ??  10.0.1.3 []"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowsOsText(c.platform, c.major, c.minor, c.build, c.servicePack), c.expected);

    // True when the first flag is set, or when the second is set together with 9 or 6; the second
    // set with 0, or the second clear, gives false.
    EXPECT_TRUE(Is64BitWindows(true, false, 0));
    EXPECT_TRUE(Is64BitWindows(false, true, 9));
    EXPECT_TRUE(Is64BitWindows(false, true, 6));
    EXPECT_FALSE(Is64BitWindows(false, true, 0));
    EXPECT_FALSE(Is64BitWindows(false, false, 9));
    // Each 32-bit value is split into 16-bit halves: 0x00010000 gives "1.0" and 0x00010020 gives
    // "1.32", and the text ends with a dot.
    EXPECT_EQ(FileVersionText(0x00010000, 0x00010020), "1.0.1.32.");
}

TEST(WindowsSystemReportTest, FactsComeFromTheRunningSystem)
{
    const SystemReportFacts facts = ReadSystemFacts();
    // On the running system the text must start with "Windows ".
    EXPECT_EQ(facts.osText.rfind("Windows ", 0), 0u) << facts.osText;
    // The platform number is the last of the version numbers, directly before the bracketed
    // service pack text, as in the table above.
    EXPECT_NE(facts.osText.find("." + std::to_string(VER_PLATFORM_WIN32_NT) + " ["), std::string::npos)
        << facts.osText;
    // The test expects a 64-bit system.
    EXPECT_TRUE(facts.is64Bit);
    EXPECT_EQ(facts.languageId, ::GetSystemDefaultLangID());
    // The reported path must name this test program, compared after converting UTF-8 back to wide
    // text.
    EXPECT_EQ(fs::path(Widen(facts.executablePath)), ThisProgram());
    // This program has no version resource.
    EXPECT_EQ(facts.buildVersion, std::optional<std::string>("0.0.0.0"));
}

// ---------------------------------------------------------------- the shell

// A file type of the test's own, opened by the helper program: the shell must
// hand the file's path to the program registered for its type.
TEST(WindowsShellTest, OpenHandsTheFileToTheProgramOfItsType)
{
    ScratchFolder scratch;
    const fs::path program = scratch.path() / "opener.exe";
    // The helper, copied as the program the new file type opens with.
    fs::copy_file(ThisProgram().parent_path() / "tavisk_test_child.exe", program);
    const fs::path marker = scratch.path() / "opened.txt";
    const std::wstring classes = L"Software\\Classes\\";
    // A type name per process, so that parallel runs do not overwrite each other's registration.
    const std::wstring type = L"TaviskTest.Probe" + std::to_wstring(::GetCurrentProcessId());
    // The extension key's default value names the type. The type's open command quotes both the
    // marker and %1, so a path with a blank reaches the helper as a single argument.
    SetString(HKEY_LOCAL_MACHINE, classes + L".taviskprobe", 0, L"", type);
    SetString(HKEY_LOCAL_MACHINE, classes + type + L"\\shell\\open\\command", 0, L"",
              L"\"" + program.wstring() + L"\" write \"" + marker.wstring() + L"\" \"%1\"");

    // The blank in this name checks that the quoting of %1 holds.
    const fs::path document = scratch.path() / "talk one.taviskprobe";
    std::ofstream(document) << "x";
    EXPECT_TRUE(OpenWithShell(Narrow(document.wstring())));
    EXPECT_TRUE(WaitUntil(std::chrono::seconds(20), [&] { return fs::exists(marker); }));
    // The marker must hold exactly the document's path, followed by one newline.
    EXPECT_EQ(Slurp(marker), Narrow(document.wstring()) + "\n");
    // Opening a file that does not exist must report failure.
    EXPECT_FALSE(OpenWithShell(Narrow((scratch.path() / "missing.taviskprobe").wstring())));

    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (classes + type).c_str());
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (classes + L".taviskprobe").c_str());
}

} // namespace
} // namespace tavisk::platform
