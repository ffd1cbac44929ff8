// The Windows build run under Wine, checked from this side: the cross-built
// test programs pass, and tavisk-merge.exe merges real decks into files that
// validate and render like their sources, with the exit codes of the Linux
// program. Each program runs in a private Wine prefix made once in the
// Windows build folder.

#include "core/PackageFixtures.h"
#include "merge/package/Validator.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace tavisk {
namespace {

namespace fs = std::filesystem;

const fs::path kBuild = TAVISK_WINDOWS_BUILD_DIR;
const fs::path kBin = kBuild / "bin";
const fs::path kPrefix = kBuild / "wine-prefix";
const fs::path kCorpus = TAVISK_DECKS_DIR;
constexpr const char* kWine = "/usr/lib/wine/wine64";
constexpr const char* kWineServer = "/usr/lib/wine/wineserver";

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int ExitCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A path of this machine as the Windows programs see it: the root is drive Z:.
std::string OnDriveZ(const fs::path& path)
{
    std::string text = "Z:" + fs::absolute(path).string();
    for (char& c : text)
        if (c == '/')
            c = '\\';
    return text;
}

std::string WineEnvironment()
{
    return "WINEPREFIX=" + Quote(kPrefix.string()) + " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
}

// Makes the prefix once for all the test programs (they may run at the same
// time, so the first one makes it under a lock). Its programs draw through
// Wine's null display driver: windows exist without a display to show them.
void EnsurePrefix()
{
    fs::create_directories(kBuild);
    const int lock = ::open((kBuild / "wine-prefix.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ::flock(lock, LOCK_EX);
    const fs::path ready = kPrefix / "tavisk-prefix-ready";
    if (!fs::exists(ready)) {
        fs::remove_all(kPrefix);
        const std::string log = Quote((kBuild / "wineboot.log").string());
        const std::string command = WineEnvironment() + kWine + " wineboot -i >" + log + " 2>&1 && " + WineEnvironment() +
                                    kWine + " reg add 'HKCU\\Software\\Wine\\Drivers' /v Graphics /d null /f >>" + log +
                                    " 2>&1 && " + WineEnvironment() + kWineServer + " -w";
        EXPECT_EQ(std::system(command.c_str()), 0) << Slurp(kBuild / "wineboot.log");
        std::ofstream(ready) << "made\n";
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
}

struct ProgramRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs a Windows program under Wine, with `environment` ("NAME=value ...")
// added to its environment. Its output goes to files: Wine's own services
// would hold a pipe open after the program has ended.
ProgramRun RunWindowsProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& folder,
                             const std::string& environment = {}, const fs::path& input = {})
{
    EnsurePrefix();
    fs::create_directories(folder);
    std::string command = "cd " + Quote(folder.string()) + " && " + environment + " " + WineEnvironment() + kWine + " " +
                          Quote((kBin / program).string());
    for (const std::string& arg : args)
        command += " " + Quote(arg);
    command += " >" + Quote((folder / "out.txt").string()) + " 2>" + Quote((folder / "err.txt").string());
    if (!input.empty())
        command += " <" + Quote(input.string());
    const int status = std::system(command.c_str());
    return {ExitCode(status), Slurp(folder / "out.txt"), Slurp(folder / "err.txt")};
}

class WineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kBin / "tavisk-merge.exe"))
            FAIL() << "no Windows build in " << kBuild << ": run scripts/build-windows.sh (the WindowsCrossBuild test does)";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = fs::temp_directory_path() / ("tavisk-wine-" + std::string(info->name()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(m_root);
    }

    // The end of a long output, for a failure message. The inner runs' own
    // "[  SKIPPED ]" lines are reworded, or CTest would take this test's
    // failure for a skip.
    static std::string Tail(const std::string& text)
    {
        std::string tail = text.size() > 6000 ? text.substr(text.size() - 6000) : text;
        for (std::size_t at = tail.find("[  SKIPPED ]"); at != std::string::npos; at = tail.find("[  SKIPPED ]", at))
            tail.replace(at, 12, "[  skipped ]");
        return tail;
    }

    fs::path m_root;
};

// The nettle DLL the build put beside the programs ("libnettle-8.dll"), empty
// when there is none.
std::string NettleDll()
{
    for (const auto& entry : fs::directory_iterator(kBin)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("libnettle-") && name.ends_with(".dll"))
            return name;
    }
    return {};
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Each program runs on Windows with nothing but its folder: it asks for none
// but Windows' own libraries (no zlib1.dll, no C++ runtime DLL) and the nettle
// DLL beside it, whatever Wine would find; nettle asks for Windows' alone.
TEST_F(WineTest, ProgramsNeedOnlyWindowsOwnLibrariesAndNettle)
{
    const std::string nettle = NettleDll();
    ASSERT_FALSE(nettle.empty()) << "no libnettle-*.dll in " << kBin;
    const std::set<std::string> system{"ADVAPI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL", "OLE32.DLL",
                                       "SHELL32.DLL",  "USER32.DLL",   "VERSION.DLL", "OLEAUT32.DLL"};
    for (const std::string& program : {std::string("tavisk-merge.exe"), std::string("tavisk.dll"),
                                       std::string("tavisk_core_tests.exe"), std::string("tavisk_win32_tests.exe"),
                                       std::string("tavisk_com_tests.exe"), std::string("ScriptedPowerPoint.dll"), nettle}) {
        const fs::path listing = m_root / (std::string(program) + ".txt");
        const std::string command = "x86_64-w64-mingw32-objdump -p " + Quote((kBin / program).string()) + " >" +
                                    Quote(listing.string());
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::istringstream lines(Slurp(listing));
        int libraries = 0;
        for (std::string line; std::getline(lines, line);) {
            const std::size_t name = line.find("DLL Name: ");
            if (name == std::string::npos)
                continue;
            const std::string library = Upper(line.substr(name + 10));
            ++libraries;
            EXPECT_TRUE(system.count(library) || (program != nettle && library == Upper(nettle)))
                << program << " needs " << library;
        }
        EXPECT_GT(libraries, 0) << Slurp(listing);
    }
}

// No program registers destructors of thread_local objects. The toolchain's
// thread-local storage is emulated: when a thread ends, its variables are
// freed before those destructors run, which then work on freed memory (a
// crash, or a program that never exits once a merge thread has ended).
TEST_F(WineTest, ProgramsRunNoThreadLocalDestructors)
{
    // The project's own files (Qt's and the compiler's DLLs beside them are not).
    std::vector<fs::path> programs{kBin / "ScriptedPowerPoint.dll"};
    for (const auto& entry : fs::directory_iterator(kBin))
        if (entry.path().extension() == ".exe")
            programs.push_back(entry.path());
    ASSERT_FALSE(programs.empty());
    for (const fs::path& program : programs) {
        const fs::path listing = m_root / (program.filename().string() + ".txt");
        ASSERT_EQ(std::system(("x86_64-w64-mingw32-nm " + Quote(program.string()) + " >" + Quote(listing.string()) +
                               " 2>/dev/null || true").c_str()),
                  0);
        std::istringstream symbols(Slurp(listing));
        for (std::string line; std::getline(symbols, line);)
            EXPECT_FALSE(line.ends_with(" __cxa_thread_atexit")) << program.filename() << ": " << line;
    }
}

// The core suites that need neither LibreOffice nor POSIX: the LibreOffice
// cases skip themselves when it is missing, which it is under Wine; those
// left out here drive Linux processes, permissions or symbolic links.
TEST_F(WineTest, CoreSuitesPass)
{
    const ProgramRun run = RunWindowsProgram("tavisk_core_tests.exe",
                                      {"--gtest_brief=1", "--gtest_filter=" TAVISK_WINE_CORE_FILTER}, m_root);
    EXPECT_EQ(run.exitCode, 0) << Tail(run.out) << Tail(run.err);
    EXPECT_NE(run.out.find("PASSED"), std::string::npos) << Tail(run.out);
}

// The command line's password cases, in process as on Linux, with protected
// decks, password files and the protected output written on Windows.
TEST_F(WineTest, CommandLinePasswordSuitePasses)
{
    const ProgramRun run = RunWindowsProgram("tavisk_cli_tests.exe",
                                             {"--gtest_brief=1", "--gtest_filter=" TAVISK_WINE_CLI_FILTER}, m_root);
    EXPECT_EQ(run.exitCode, 0) << Tail(run.out) << Tail(run.err);
    EXPECT_NE(run.out.find("PASSED"), std::string::npos) << Tail(run.out);
    EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << Tail(run.out);
}

// The COM backend against the scripted automation server, which the test
// program registers as "PowerPoint.Application" for its run.
TEST_F(WineTest, ComBackendPassesAgainstTheScriptedServer)
{
    const ProgramRun run = RunWindowsProgram("tavisk_com_tests.exe", {"--gtest_brief=1"}, m_root);
    EXPECT_EQ(run.exitCode, 0) << Tail(run.out) << Tail(run.err);
    EXPECT_NE(run.out.find("PASSED"), std::string::npos) << Tail(run.out);
    // The prefix is private: nothing in it may make a case skip.
    EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << Tail(run.out);
}

TEST_F(WineTest, Win32LayerPasses)
{
    const ProgramRun run = RunWindowsProgram("tavisk_win32_tests.exe", {"--gtest_brief=1"}, m_root);
    EXPECT_EQ(run.exitCode, 0) << Tail(run.out) << Tail(run.err);
    EXPECT_NE(run.out.find("PASSED"), std::string::npos) << Tail(run.out);
    EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << Tail(run.out);
}

// The window's suites of tests/gui, cross-built when Qt for Windows is there
// (scripts/build-windows.sh --with-qt builds it once per machine; without it
// these cases have nothing to run, and scripts/test.sh says so). Each runs
// every case of its suite but those tests/wine/CMakeLists.txt leaves out, with
// Qt's Windows platform plugin drawing through Wine's null display driver.
bool WindowBuilt()
{
    return fs::exists(kBin / "quarvel-tavisk.exe");
}

// The window's runs under Wine, unless turned off with TAVISK_WINE_WINDOW_TESTS=0.
bool WindowRunsAsked()
{
    const char* asked = std::getenv("TAVISK_WINE_WINDOW_TESTS");
    return WindowBuilt() && (asked == nullptr || std::string(asked) != "0");
}

// "Suite::case" entries, separated by ','.
std::set<std::string> ExcludedWindowCases()
{
    std::set<std::string> cases;
    std::istringstream list(TAVISK_WINE_GUI_EXCLUDED);
    for (std::string entry; std::getline(list, entry, ',');)
        if (!entry.empty())
            cases.insert(entry);
    return cases;
}

class WineWindowTest : public WineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WineWindowTest, SuitePasses)
{
    if (!WindowRunsAsked())
        GTEST_SKIP() << "no window in this build (Qt for Windows is not in the cache), or its runs under Wine turned off "
                        "(TAVISK_WINE_WINDOW_TESTS=0)";
    const std::string suite = GetParam();
    const std::string program = suite + ".exe";
    ASSERT_TRUE(fs::exists(kBin / program)) << program;
    const std::string platform = "QT_QPA_PLATFORM=windows";

    // The suite's cases, as it lists them ("name()" a line), less those left out.
    const ProgramRun listed = RunWindowsProgram(program, {"-functions"}, m_root / "functions", platform);
    ASSERT_EQ(listed.exitCode, 0) << Tail(listed.out) << Tail(listed.err);
    const std::set<std::string> excluded = ExcludedWindowCases();
    std::vector<std::string> cases;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() < 3 || line.substr(line.size() - 2) != "()")
            continue;
        const std::string name = line.substr(0, line.size() - 2);
        if (!excluded.count(suite + "::" + name))
            cases.push_back(name);
    }
    ASSERT_FALSE(cases.empty()) << listed.out;

    // QtTest writes its report itself (its console output may not reach a file through Wine).
    std::vector<std::string> args{"-o", OnDriveZ(m_root / "report.txt") + ",txt"};
    args.insert(args.end(), cases.begin(), cases.end());
    ProgramRun run = RunWindowsProgram(program, args, m_root / "run", platform);
    run.out = Slurp(m_root / "report.txt");
    EXPECT_EQ(run.exitCode, 0) << Tail(run.out) << Tail(run.err);
    // Every case ran (a data row counts once in the totals, so the names are looked for).
    EXPECT_NE(run.out.find(" failed, "), std::string::npos) << Tail(run.out) << Tail(run.err);
    EXPECT_NE(run.out.find(" passed, 0 failed, 0 skipped"), std::string::npos) << Tail(run.out) << Tail(run.err);
    for (const std::string& name : cases)
        EXPECT_NE(run.out.find("::" + name + "("), std::string::npos) << name << " did not run\n" << Tail(run.out);
    EXPECT_EQ(run.out.find("SKIP   :"), std::string::npos) << Tail(run.out);
}

INSTANTIATE_TEST_SUITE_P(Window, WineWindowTest,
                         ::testing::Values("MergeListRulesTest", "MainFormTest", "MergeJobTest", "ReportWindowTest",
                                           "SlidesColumnTest", "JobOptionsTest", "ShowViewTest", "SlidePicturesTest",
                                           "GermanWindowTest", "KeyboardTest", "SmallestWindowTest",
                                           "PasswordWindowTest"),
                         [](const ::testing::TestParamInfo<const char*>& suite) { return std::string(suite.param); });

// Three real decks merged by the .exe, natively, into the user's Output
// folder (%USERPROFILE%\Output): a valid package whose pages render like
// the sources' pages.
TEST_F(WineTest, MergedDecksValidateAndRenderLikeTheirSources)
{
    const std::vector<fs::path> decks{kCorpus / "hyperlinks-slide-jump-table.pptx",
                                      kCorpus / "master-backgrounds-picture-solid.pptx",
                                      kCorpus / "pandoc-toc-slide-links.pptx"};
    std::vector<std::string> args{"--keep-formatting"};
    for (const fs::path& deck : decks)
        args.push_back(OnDriveZ(deck));
    const ProgramRun run = RunWindowsProgram("tavisk-merge.exe", args, m_root);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The printed path is the Windows one, in the prefix's profile folder.
    const std::string printed = run.out.substr(0, run.out.find_first_of("\r\n"));
    const std::string suffix = "\\Output\\Combined.pptx";
    ASSERT_EQ(printed.rfind("C:\\users\\", 0), 0u) << printed;
    ASSERT_GE(printed.size(), suffix.size());
    ASSERT_EQ(printed.substr(printed.size() - suffix.size()), suffix) << printed;
    std::string relative = printed.substr(3);
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    const fs::path output = kPrefix / "drive_c" / relative;
    ASSERT_TRUE(fs::exists(output)) << output;
    const fs::path kept = m_root / "merged.pptx";
    fs::rename(output, kept);
    // The event log follows the user (%APPDATA%); the run's work folder
    // (%LOCALAPPDATA%) is gone with the run.
    const fs::path profile = output.parent_path().parent_path();
    EXPECT_NE(Slurp(profile / "AppData" / "Roaming" / "Quarvel Tavisk" / "Eventlog.txt").find("->Treat file:" + OnDriveZ(decks[0])),
              std::string::npos);
    const fs::path work = profile / "AppData" / "Local" / "Quarvel Tavisk" / "ConvertTemp";
    ASSERT_TRUE(fs::is_directory(work));
    for (const auto& entry : fs::directory_iterator(work))
        ADD_FAILURE() << "left behind: " << entry.path();
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(run.err.find("[" + std::to_string(i + 1) + "/3] " + OnDriveZ(decks[i]) + ": Success"), std::string::npos)
            << run.err;

    const auto report = PackageValidator::validate(kept.string());
    EXPECT_TRUE(report.ok()) << report.text();

    std::string command = Quote((fs::path(TAVISK_TOOLS_DIR) / "render-compare").string()) + " --jobs 1 --mode keep " +
                          Quote(kept.string());
    for (const fs::path& deck : decks)
        command += " " + Quote(deck.string());
    const fs::path listing = m_root / "render-compare.txt";
    command += " >" + Quote(listing.string()) + " 2>&1";
    EXPECT_EQ(ExitCode(std::system(command.c_str())), 0) << Slurp(listing);
    EXPECT_NE(Slurp(listing).find(" passed, 0 failed"), std::string::npos) << Slurp(listing);
}

// Without LibreOffice a legacy deck fails with its reason; the others merge.
TEST_F(WineTest, LegacyDeckFailsWithItsReasonAndTheRestMerge)
{
    const fs::path out = m_root / "out";
    const std::string legacy = OnDriveZ(kCorpus / "legacy-sample-notes.ppt");
    const ProgramRun some = RunWindowsProgram(
        "tavisk-merge.exe", {"-o", OnDriveZ(out), OnDriveZ(kCorpus / "show-basic.ppsx"), legacy}, m_root / "some");
    EXPECT_EQ(some.exitCode, 3) << some.err;
    EXPECT_NE(some.err.find("[2/2] " + legacy + ": Error"), std::string::npos) << some.err;
    EXPECT_NE(some.err.find("not installed"), std::string::npos) << some.err;
    ASSERT_TRUE(fs::exists(out / "Combined.pptx")) << some.err;
    EXPECT_TRUE(PackageValidator::validate((out / "Combined.pptx").string()).ok());

    const ProgramRun none = RunWindowsProgram("tavisk-merge.exe", {"-o", OnDriveZ(out), legacy}, m_root / "none");
    EXPECT_EQ(none.exitCode, 2) << none.err;
    EXPECT_FALSE(fs::exists(out / "Combined1.pptx"));
}

// The options and exit codes of the Linux program.
TEST_F(WineTest, OptionsAndExitCodesMatchTheLinuxProgram)
{
    const ProgramRun version = RunWindowsProgram("tavisk-merge.exe", {"--version"}, m_root / "version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("tavisk-merge 1.", 0), 0u) << version.out;

    const ProgramRun missing = RunWindowsProgram("tavisk-merge.exe", {"-o", OnDriveZ(m_root / "out"), "C:\\no\\such\\deck.pptx"},
                                          m_root / "missing");
    EXPECT_EQ(missing.exitCode, 2) << missing.err;

    // No PowerPoint is installed in the prefix.
    const ProgramRun powerpoint = RunWindowsProgram(
        "tavisk-merge.exe", {"--engine", "powerpoint", OnDriveZ(kCorpus / "show-basic.ppsx")}, m_root / "engine");
    EXPECT_EQ(powerpoint.exitCode, 2);
    EXPECT_NE(powerpoint.err.find("--engine powerpoint: PowerPoint is not installed"), std::string::npos) << powerpoint.err;

    const ProgramRun unknown = RunWindowsProgram("tavisk-merge.exe", {"--no-such-option"}, m_root / "unknown");
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_FALSE(fs::exists(m_root / "out"));
}

// With a PowerPoint installed (the scripted server registered under its
// ProgID, its install root in the registry) the .exe merges through it by
// itself, and --engine chooses either engine.
TEST_F(WineTest, MergeDrivesAnInstalledPowerPointThroughCom)
{
    // The registration goes into the shared prefix, which must be made first.
    EnsurePrefix();
    const std::string dll = OnDriveZ(kBin / "ScriptedPowerPoint.dll");
    const fs::path office = m_root / "office";
    fs::create_directories(office);
    std::ofstream(office / "POWERPNT.EXE") << "stand-in\n";
    const std::string key = "HKLM\\Software\\Microsoft\\Office";
    auto wine = [&](const std::string& arguments) {
        return std::system((WineEnvironment() + kWine + " " + arguments + " >>" + Quote((m_root / "wine.txt").string()) +
                            " 2>&1").c_str());
    };
    // Whatever happens, the prefix is left without PowerPoint for the other tests.
    struct Uninstall {
        std::function<void()> run;
        ~Uninstall() { run(); }
    } uninstall{[&] {
        wine("regsvr32 /u /s " + Quote(dll));
        wine("reg delete " + Quote(key) + " /f");
    }};
    ASSERT_EQ(wine("regsvr32 /s " + Quote(dll)), 0) << Slurp(m_root / "wine.txt");
    ASSERT_EQ(wine("reg add " + Quote(key + "\\16.0\\PowerPoint\\InstallRoot") + " /v Path /d " + Quote(OnDriveZ(office) + "\\") +
                   " /f"),
              0)
        << Slurp(m_root / "wine.txt");

    std::vector<std::string> decks;
    for (const char* name : {"a.pptx", "b.pptx"}) {
        std::ofstream(m_root / name) << "scripted deck\nslide solid\nslide follow\n";
        decks.push_back(OnDriveZ(m_root / name));
    }
    const fs::path calls = m_root / "calls.txt";
    auto merge = [&](std::vector<std::string> args, const std::string& folder, const std::string& environment = {}) {
        args.insert(args.end(), decks.begin(), decks.end());
        return RunWindowsProgram("tavisk-merge.exe", args, m_root / ("run-" + folder),
                                 "SCRIPTED_POWERPOINT_LOG=" + Quote(OnDriveZ(calls)) + " " + environment);
    };

    const ProgramRun automatic = merge({"-o", OnDriveZ(m_root / "auto")}, "auto");
    ASSERT_EQ(automatic.exitCode, 0) << automatic.err << Slurp(calls);
    EXPECT_NE(automatic.err.find("[2/2] " + decks[1] + ": Success"), std::string::npos) << automatic.err;
    EXPECT_EQ(Slurp(m_root / "auto" / "Combined.pptx"),
              "scripted presentation\n"
              "slide a.pptx#1 design=a.pptx#1 colorscheme=a.pptx#1 visible=-1 forecolor=255 backcolor=65280 "
              "transparency=0 solid\n"
              "slide a.pptx#2 follows-master design=a.pptx#2 colorscheme=a.pptx#2\n"
              "slide b.pptx#1 design=b.pptx#1 colorscheme=b.pptx#1 visible=-1 forecolor=255 backcolor=65280 "
              "transparency=0 solid\n"
              "slide b.pptx#2 follows-master design=b.pptx#2 colorscheme=b.pptx#2\n");
    EXPECT_NE(Slurp(calls).find("Presentations.Open(FileName=\"" + decks[0] + "\", ReadOnly=1, WithWindow=1)"),
              std::string::npos)
        << Slurp(calls);

    // Destination formatting: copy and paste only.
    fs::remove(calls);
    const ProgramRun plain = merge({"--engine", "powerpoint", "--destination-formatting", "-o", OnDriveZ(m_root / "plain")}, "plain");
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(Slurp(m_root / "plain" / "Combined.pptx"),
              "scripted presentation\nslide a.pptx#1 follows-master\nslide a.pptx#2 follows-master\n"
              "slide b.pptx#1 follows-master\nslide b.pptx#2 follows-master\n");
    EXPECT_EQ(Slurp(calls).find(".Design"), std::string::npos) << Slurp(calls);

    // A PowerPoint that will not quit once the output is saved: the output
    // stands, with a warning.
    const ProgramRun unquit = merge({"-o", OnDriveZ(m_root / "unquit")}, "unquit", "SCRIPTED_POWERPOINT_FAIL=Application.Quit");
    EXPECT_EQ(unquit.exitCode, 0) << unquit.err;
    EXPECT_NE(unquit.err.find("warning: quitting the source application failed after the output was saved"),
              std::string::npos)
        << unquit.err;
    EXPECT_EQ(Slurp(m_root / "unquit" / "Combined.pptx"), Slurp(m_root / "auto" / "Combined.pptx"));

    // The native engine reads the files itself, and these are no presentations.
    fs::remove(calls);
    const ProgramRun native = merge({"--engine", "native", "-o", OnDriveZ(m_root / "native")}, "native");
    EXPECT_EQ(native.exitCode, 2) << native.err;
    EXPECT_FALSE(fs::exists(calls));
}

// The decks the unzipped package merges: the name each is copied under, and
// the deck of tests/data/decks it is a copy of; names in other scripts among
// them, as a Windows user's files are named.
const std::vector<std::pair<std::string, std::string>> kPackageDecks{
    {"talk-1.pptx", "hyperlinks-slide-jump-table.pptx"},
    {"Präsentation é.pptx", "master-backgrounds-picture-solid.pptx"},
    {"Talk 3 (final).pptx", "pandoc-toc-slide-links.pptx"},
    {"演示文稿 🎉.ppsx", "show-basic.ppsx"},
    {"table.pptx", "libreoffice-53-table.pptx"},
};

// The package a Windows user unzips: scripts/package-windows.sh packs the
// tavisk-merge.exe of this build as it is (--from-build, so nothing is built
// again), and the zip's entries are checked and its program run from a fresh
// folder.
TEST_F(WineTest, PackageUnzipsAndItsProgramMerges)
{
    // Two runs give the same bytes.
    std::vector<fs::path> zips;
    for (const char* run : {"first", "second"}) {
        const fs::path listing = m_root / (std::string(run) + ".txt");
        const std::string command = Quote(TAVISK_PACKAGE_SCRIPT) + " --from-build " + Quote(kBuild.string()) +
                                    " --output-dir " + Quote((m_root / run).string()) + " >" + Quote(listing.string()) +
                                    " 2>&1";
        ASSERT_EQ(ExitCode(std::system(command.c_str())), 0) << Slurp(listing);
        std::vector<fs::path> made;
        for (const auto& entry : fs::directory_iterator(m_root / run))
            made.push_back(entry.path());
        ASSERT_EQ(made.size(), 1u) << Slurp(listing);
        zips.push_back(made.front());
    }
    EXPECT_EQ(zips[0].filename(), zips[1].filename());
    ASSERT_TRUE(Slurp(zips[0]) == Slurp(zips[1])) << "two runs made different zips";

    // The zip's name and its one folder carry the version the program reports.
    const ProgramRun version = RunWindowsProgram("tavisk-merge.exe", {"--version"}, m_root / "version");
    const std::string number = version.out.substr(13, version.out.find_first_of("\r\n") - 13);
    const std::string name = "quarvel-tavisk-" + number + "-win64";
    ASSERT_EQ(zips[0].filename().string(), name + ".zip") << version.out;

    // Entries in name order: the program, its data files, the README and the licences.
    const fs::path names = m_root / "names.txt";
    ASSERT_EQ(std::system(("unzip -Z1 " + Quote(zips[0].string()) + " >" + Quote(names.string())).c_str()), 0);
    std::vector<std::string> entries;
    std::istringstream lines(Slurp(names));
    for (std::string line; std::getline(lines, line);)
        entries.push_back(line);
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end())) << Slurp(names);
    // nettle is a DLL beside the program, under the LGPL (its text beside it).
    const std::string nettle = NettleDll();
    ASSERT_FALSE(nettle.empty()) << "no libnettle-*.dll in " << kBin;
    std::vector<std::string> expected{"Help.html", "Language/Default.Ini", "Language/Deutsch.Ini", "README.txt",
                                      "VerInfo.ini", "tavisk-merge.exe", nettle};
    for (const char* licence : {"GPL-3", "LGPL-3", "cli11", "gcc-mingw-w64", "libdeflate", "libz-mingw-w64", "libzip",
                                "mingw-w64", "nettle", "nlohmann-json3", "pugixml"})
        expected.push_back("licenses/" + std::string(licence) + ".txt");
    // The window, with Qt as DLLs beside it and Qt's licences, when it is built.
    if (WindowBuilt()) {
        for (const char* file : {"quarvel-tavisk.exe", "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll", "libwinpthread-1.dll",
                                 "libstdc++-6.dll", "libgcc_s_seh-1.dll", "platforms/qwindows.dll", "imageformats/qjpeg.dll",
                                 "translations/qtbase_de.qm", "licenses/qt6-base.txt", "licenses/qt6-translations.txt"})
            expected.push_back(file);
    }
    for (std::string& entry : expected)
        entry = name + "/" + entry;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);

    const fs::path unzipped = m_root / "unzipped";
    fs::create_directories(unzipped);
    ASSERT_EQ(std::system(("unzip -q " + Quote(zips[0].string()) + " -d " + Quote(unzipped.string())).c_str()), 0);
    const fs::path folder = unzipped / name;
    const std::string readme = Slurp(folder / "README.txt");
    EXPECT_EQ(readme.rfind("Quarvel Tavisk " + number + " for 64-bit Windows\r\n", 0), 0u) << readme;
    for (std::size_t at = readme.find('\n'); at != std::string::npos; at = readme.find('\n', at + 1))
        ASSERT_TRUE(at > 0 && readme[at - 1] == '\r') << "a line of README.txt ends without CR LF at " << at;
    EXPECT_EQ(readme.find('@'), std::string::npos) << "a placeholder is left: " << readme;
    EXPECT_NE(Slurp(folder / "licenses" / "gcc-mingw-w64.txt").find("GCC RUNTIME LIBRARY EXCEPTION"), std::string::npos);
    EXPECT_NE(Slurp(folder / "licenses" / "LGPL-3.txt").find("GNU LESSER GENERAL PUBLIC LICENSE"), std::string::npos);
    EXPECT_NE(readme.find(nettle), std::string::npos) << readme;
    EXPECT_EQ(Slurp(folder / nettle), Slurp(kBin / nettle));

    // A pile of decks merged by the unzipped program, in the order given.
    const fs::path pile = m_root / "pile";
    fs::create_directories(pile);
    std::vector<std::string> args{"-o", OnDriveZ(m_root / "out")};
    for (const auto& [copy, deck] : kPackageDecks) {
        fs::copy_file(kCorpus / deck, pile / copy);
        args.push_back(OnDriveZ(pile / copy));
    }
    // The names reach this side's console as UTF-8 under a UTF-8 locale.
    const ProgramRun run = RunWindowsProgram((folder / "tavisk-merge.exe").string(), args, m_root / "run", "LC_ALL=C.UTF-8");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (std::size_t i = 0; i < kPackageDecks.size(); ++i) {
        const std::string line = "[" + std::to_string(i + 1) + "/" + std::to_string(kPackageDecks.size()) + "] " +
                                 OnDriveZ(pile / kPackageDecks[i].first) + ": Success";
        EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
    }
    const auto report = PackageValidator::validate((m_root / "out" / "Combined.pptx").string());
    EXPECT_TRUE(report.ok()) << report.text();

    if (!WindowRunsAsked())
        return;
    // The window from the unzipped folder: it runs on the package's Qt DLLs,
    // platform plugin and data files alone, and merges the same pile, chosen
    // through its Add files button, into a folder named in another script.
    const std::string readmeWindow = "quarvel-tavisk.exe is the program's window";
    EXPECT_NE(readme.find(readmeWindow), std::string::npos) << readme;
    EXPECT_NE(Slurp(folder / "licenses" / "qt6-base.txt").find("LGPL"), std::string::npos);
    // Every DLL the window's files ask for is in the folder or one of Windows' own.
    const std::set<std::string> windows{"ADVAPI32.DLL", "COMDLG32.DLL", "D3D11.DLL", "D3D9.DLL",  "DWMAPI.DLL",
                                        "DXGI.DLL",     "GDI32.DLL",    "IMM32.DLL", "KERNEL32.DLL", "MPR.DLL",
                                        "MSVCRT.DLL",   "NETAPI32.DLL", "OLE32.DLL", "OLEAUT32.DLL", "SHCORE.DLL",
                                        "SHELL32.DLL",  "SHLWAPI.DLL",  "USER32.DLL", "USERENV.DLL", "UXTHEME.DLL",
                                        "VERSION.DLL",  "WINMM.DLL",    "WINSPOOL.DRV", "WS2_32.DLL", "WTSAPI32.DLL",
                                        "AUTHZ.DLL",    "SETUPAPI.DLL", "DWRITE.DLL"};
    std::set<std::string> beside;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".dll" || entry.path().extension() == ".exe") {
            std::string file = entry.path().filename().string();
            std::transform(file.begin(), file.end(), file.begin(), [](unsigned char c) { return std::toupper(c); });
            beside.insert(file);
        }
    for (const char* file : {"quarvel-tavisk.exe", "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll", "libwinpthread-1.dll",
                             "libstdc++-6.dll", "libgcc_s_seh-1.dll", "platforms/qwindows.dll", "imageformats/qjpeg.dll"}) {
        const fs::path listing = m_root / "imports.txt";
        ASSERT_EQ(std::system(("x86_64-w64-mingw32-objdump -p " + Quote((folder / file).string()) + " >" +
                               Quote(listing.string())).c_str()),
                  0);
        std::istringstream imports(Slurp(listing));
        for (std::string line; std::getline(imports, line);) {
            const std::size_t at = line.find("DLL Name: ");
            if (at == std::string::npos)
                continue;
            std::string library = line.substr(at + 10);
            std::transform(library.begin(), library.end(), library.begin(), [](unsigned char c) { return std::toupper(c); });
            EXPECT_TRUE(beside.count(library) || windows.count(library) || library.starts_with("API-MS-WIN-"))
                << file << " needs " << library;
        }
    }
    fs::copy_file(kBin / "tavisk_window_package_check.exe", folder / "tavisk_window_package_check.exe");
    std::vector<std::string> windowArgs{OnDriveZ(m_root / "Ausgabe ä 输出")};
    for (const auto& entry : kPackageDecks)
        windowArgs.push_back(OnDriveZ(pile / entry.first));
    const ProgramRun window = RunWindowsProgram((folder / "tavisk_window_package_check.exe").string(), windowArgs,
                                                m_root / "window", "LC_ALL=C.UTF-8 QT_QPA_PLATFORM=windows");
    ASSERT_EQ(window.exitCode, 0) << window.out << window.err;
    for (const auto& entry : kPackageDecks)
        EXPECT_NE(window.out.find(entry.first + ": Success"), std::string::npos) << window.out;
    const auto merged = PackageValidator::validate((m_root / "Ausgabe ä 输出" / "Combined.pptx").string());
    EXPECT_TRUE(merged.ok()) << merged.text();
    // The window kept its event log in its own folder, the unzipped one.
    EXPECT_TRUE(fs::exists(folder / "Eventlog.txt"));
}

// tavisk-merge.exe copied with the nettle DLL alone into an empty folder
// merges, with its English texts built in, and writes nothing beside itself.
TEST_F(WineTest, ProgramCopiedWithNettleAloneMerges)
{
    const fs::path alone = m_root / "alone";
    fs::create_directories(alone);
    const std::string nettle = NettleDll();
    ASSERT_FALSE(nettle.empty()) << "no libnettle-*.dll in " << kBin;
    fs::copy_file(kBin / "tavisk-merge.exe", alone / "tavisk-merge.exe");
    fs::copy_file(kBin / nettle, alone / nettle);
    const std::string program = (alone / "tavisk-merge.exe").string();
    const ProgramRun run = RunWindowsProgram(
        program, {"-o", OnDriveZ(m_root / "out"), OnDriveZ(kCorpus / "show-basic.ppsx"), OnDriveZ(kCorpus / "libreoffice-53-table.pptx")},
        m_root / "run");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto report = PackageValidator::validate((m_root / "out" / "Combined.pptx").string());
    EXPECT_TRUE(report.ok()) << report.text();

    const std::string bad = OnDriveZ(kCorpus / "bad" / "truncated-zip.pptx");
    const ProgramRun failed = RunWindowsProgram(
        program, {"-v", "-o", OnDriveZ(m_root / "out"), OnDriveZ(kCorpus / "show-basic.ppsx"), bad}, m_root / "failed");
    EXPECT_EQ(failed.exitCode, 3) << failed.err;
    EXPECT_NE(failed.err.find("This presentation could not be opened and is skipped: " + bad), std::string::npos)
        << failed.err;

    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(alone))
        beside.push_back(entry.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{nettle, "tavisk-merge.exe"}));
}

// A C program built against tavisk.dll as a user of the library builds it:
// the public headers and the import library alone, strict C99. Run from a
// folder of its own with the DLLs the library needs beside it, it merges a
// plain deck and a protected one whose password (not ASCII) it passes through
// the C interface, and what it writes is a valid package.
TEST_F(WineTest, CProgramOnTheLibraryMergesAProtectedDeck)
{
    const fs::path folder = m_root / "program";
    fs::create_directories(folder);
    const fs::path program = folder / "merge_protected.exe";
    const fs::path source = fs::path(TAVISK_SOURCE_DIR);
    const std::string compile = "x86_64-w64-mingw32-gcc-posix -std=c99 -Wall -Werror -pedantic " +
                                Quote((source / "tests" / "wine" / "merge_protected.c").string()) + " -I" +
                                Quote((source / "include").string()) + " " +
                                Quote((kBuild / "src" / "libtavisk.dll.a").string()) + " -o " + Quote(program.string()) +
                                " >" + Quote((m_root / "compile.txt").string()) + " 2>&1";
    ASSERT_EQ(std::system(compile.c_str()), 0) << Slurp(m_root / "compile.txt");
    for (const auto& entry : fs::directory_iterator(kBin))
        if (entry.path().filename() == "tavisk.dll" || entry.path().filename().string().starts_with("libnettle-"))
            fs::copy_file(entry.path(), folder / entry.path().filename());

    std::ofstream(m_root / "password.txt", std::ios::binary) << "Pässwörd-ÆØÅ-密码\r\n";
    const fs::path out = m_root / "out" / "Merged.pptx";
    fs::create_directories(out.parent_path());
    const ProgramRun run = RunWindowsProgram(
        program.string(),
        {OnDriveZ(kCorpus / "libreoffice-53-table.pptx"),
         OnDriveZ(fs::path(TAVISK_SOURCE_DIR) / "tests" / "data" / "encrypted" / "agile-sha1-aes128-non-ascii.pptx"),
         OnDriveZ(m_root / "password.txt"), OnDriveZ(out)},
        m_root / "run");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    int plain = 0;
    int protectedSlides = 0;
    ASSERT_EQ(std::sscanf(run.out.c_str(), "slides %d %d", &plain, &protectedSlides), 2) << run.out;
    EXPECT_EQ(protectedSlides, 5) << run.out;
    const auto report = PackageValidator::validate(out.string());
    EXPECT_TRUE(report.ok()) << report.text();
    int slides = 0;
    for (const auto& [name, data] : fixtures::readZip(out))
        slides += std::regex_match(name, std::regex("ppt/slides/slide[0-9]+\\.xml"));
    EXPECT_EQ(slides, plain + protectedSlides);
}

// tavisk.dll exports the names of the library's interface and no others, as
// the Linux library does.
TEST_F(WineTest, LibraryExportsExactlyItsInterface)
{
    const fs::path listing = m_root / "exports.txt";
    ASSERT_EQ(std::system(("x86_64-w64-mingw32-objdump -p " + Quote((kBin / "tavisk.dll").string()) + " >" +
                           Quote(listing.string())).c_str()),
              0);
    // The name table: lines "\t[ ordinal] name" after "[Ordinal/Name Pointer] Table".
    std::set<std::string> exported;
    std::istringstream lines(Slurp(listing));
    bool inTable = false;
    const std::regex entry(R"(^\s*\[\s*[0-9]+\]\s+(\S+)\s*$)");
    for (std::string line; std::getline(lines, line);) {
        if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
            inTable = true;
            continue;
        }
        std::smatch match;
        if (inTable && std::regex_match(line, match, entry))
            exported.insert(match[1]);
        else if (inTable && !exported.empty())
            break;
    }
    std::set<std::string> expected;
    std::istringstream names(Slurp(fs::path(TAVISK_SOURCE_DIR) / "tests" / "api" / "tavisk.symbols"));
    for (std::string line; std::getline(names, line);)
        if (!line.empty() && line[0] != '#')
            expected.insert(line);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(exported, expected) << Slurp(listing);
}

// File names in any script and paths of any length. The names reach the
// program the way Windows gives them, as UTF-16 (Wine turns this side's UTF-8
// arguments into it), and every file the program makes is looked for here
// under its UTF-8 name.
class WinePathTest : public WineTest {
protected:
    // A presentation of `slides` slides, made under `path`.
    static fs::path MakeDeck(const fs::path& path, int slides)
    {
        fs::create_directories(path.parent_path());
        fixtures::writeZip(path, fixtures::items(fixtures::presentationWithSlides(slides)));
        return path;
    }
    // The names of a deck's sections, in order.
    static std::vector<std::string> SectionNames(const fs::path& deck)
    {
        const std::string xml = fixtures::readZip(deck).at("ppt/presentation.xml");
        std::vector<std::string> names;
        const std::regex section("<p14:section name=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(xml.begin(), xml.end(), section); it != std::sregex_iterator(); ++it)
            names.push_back((*it)[1]);
        return names;
    }
    // tavisk-merge.exe with `args` (and `input` as its standard input); Wine
    // reads this side's arguments and output in the locale's encoding, UTF-8.
    ProgramRun Merge(const std::vector<std::string>& args, const std::string& folder, const fs::path& input = {})
    {
        return RunWindowsProgram("tavisk-merge.exe", args, m_root / "runs" / folder, "LC_ALL=C.UTF-8", input);
    }
};

// German, Chinese and emoji (outside the Basic Multilingual Plane) names as
// sources named on the command line, as folders searched with their
// sub-folders, as the output folder, in the log and report the run writes and
// in a job file and the file it names; the sections named after the sources
// carry the names as they are.
TEST_F(WinePathTest, NamesInAnyScriptAsSourcesFoldersAndOutput)
{
    const struct {
        const char* script;
        std::string name;
    } cases[] = {
        {"German", "Pr\u00e4sentation \u00e4\u00f6\u00fc\u00df \u00e9"},
        {"Chinese", "\u6f14\u793a\u6587\u7a3f"},
        {"emoji", "\U0001F389 Feier"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const fs::path folder = m_root / c.script / (c.name + " Ordner");
        const fs::path deck = MakeDeck(folder / (c.name + ".pptx"), 2);
        const fs::path inner = MakeDeck(folder / (c.name + " Unterordner") / (c.name + " 2.pptx"), 1);
        const fs::path out = m_root / c.script / ("Ausgabe " + c.name);
        const fs::path searchOut = m_root / c.script / ("Suche " + c.name);
        const fs::path log = m_root / c.script / (c.name + " Protokoll.txt");
        const fs::path report = m_root / c.script / (c.name + " Bericht.json");

        // Named on the command line, with the log and the report beside them.
        const ProgramRun named = Merge({"-o", OnDriveZ(out), "--sections", "per-source", "--log", OnDriveZ(log), "--report",
                                        OnDriveZ(report), OnDriveZ(deck), OnDriveZ(inner)},
                                       std::string(c.script) + "-named");
        EXPECT_EQ(named.exitCode, 0) << named.err;
        EXPECT_EQ(named.out, OnDriveZ(out / "Combined.pptx") + "\r\n");
        EXPECT_NE(named.err.find("[1/2] " + OnDriveZ(deck) + ": Success"), std::string::npos) << named.err;
        EXPECT_NE(named.err.find("  " + c.name + ".pptx: merged"), std::string::npos) << named.err;
        if (fs::exists(out / "Combined.pptx"))
            EXPECT_EQ(SectionNames(out / "Combined.pptx"), (std::vector<std::string>{c.name, c.name + " 2"}));
        else
            ADD_FAILURE() << "no Combined.pptx in " << out;
        EXPECT_NE(Slurp(log).find("->Treat file:" + OnDriveZ(deck)), std::string::npos) << Slurp(log);
        EXPECT_NE(Slurp(report).find(c.name + " 2.pptx"), std::string::npos) << Slurp(report);

        // The folder searched: in name order, the sub-folder ("... Unterordner")
        // before the deck ("....pptx").
        const ProgramRun searched = Merge({"-o", OnDriveZ(searchOut), OnDriveZ(folder)}, std::string(c.script) + "-searched");
        EXPECT_EQ(searched.exitCode, 0) << searched.err;
        EXPECT_EQ(searched.out, OnDriveZ(searchOut / "Combined.pptx") + "\r\n");
        EXPECT_NE(searched.err.find("[1/2] " + OnDriveZ(inner) + ": Success"), std::string::npos) << searched.err;
        EXPECT_NE(searched.err.find("[2/2] " + OnDriveZ(deck) + ": Success"), std::string::npos) << searched.err;
        EXPECT_TRUE(fs::exists(searchOut / "Combined.pptx")) << searched.err;

        // A job file naming its sources and its output relative to itself.
        const fs::path job = m_root / c.script / (c.name + " Auftrag.json");
        std::ofstream(job, std::ios::binary) << "{\"version\": 1, \"sources\": [\"" << c.name << " Ordner\\\\" << c.name
                                             << ".pptx\"], \"output\": \"" << c.name << " Ergebnis.pptx\"}\n";
        const ProgramRun fromJob = Merge({"--job", OnDriveZ(job)}, std::string(c.script) + "-job");
        EXPECT_EQ(fromJob.exitCode, 0) << fromJob.err;
        EXPECT_EQ(fromJob.out, OnDriveZ(m_root / c.script / (c.name + " Ergebnis.pptx")) + "\r\n");
        EXPECT_NE(fromJob.err.find("[1/1] " + OnDriveZ(deck) + ": Success"), std::string::npos) << fromJob.err;

        // Nothing was made under another spelling of a name.
        std::set<std::string> made;
        for (const auto& entry : fs::directory_iterator(m_root / c.script))
            made.insert(entry.path().filename().string());
        EXPECT_EQ(made, (std::set<std::string>{folder.filename().string(), out.filename().string(),
                                               searchOut.filename().string(), log.filename().string(),
                                               report.filename().string(), job.filename().string(),
                                               c.name + " Ergebnis.pptx"}));
    }
}

// A deck on a path of about 300 characters: found by a folder search,
// named directly and in the verbatim form "\\?\Z:\...", which is taken as it
// stands (also for the output folder).
TEST_F(WinePathTest, PathsLongerThan260Characters)
{
    const fs::path top = m_root / "long";
    fs::path deep = top;
    while (OnDriveZ(deep).size() < 280)
        deep /= std::string(30, 'd');
    const fs::path shallow = MakeDeck(top / "a.pptx", 1);
    const fs::path far = MakeDeck(deep / "tief.pptx", 2);
    ASSERT_GT(OnDriveZ(far).size(), 290u);

    const ProgramRun searched = Merge({"-o", OnDriveZ(m_root / "out"), OnDriveZ(top)}, "searched");
    ASSERT_EQ(searched.exitCode, 0) << searched.err;
    EXPECT_NE(searched.err.find("[1/2] " + OnDriveZ(shallow) + ": Success"), std::string::npos) << searched.err;
    EXPECT_NE(searched.err.find("[2/2] " + OnDriveZ(far) + ": Success"), std::string::npos) << searched.err;

    const ProgramRun named = Merge({"-o", OnDriveZ(deep / "out"), OnDriveZ(far)}, "named");
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_TRUE(fs::exists(deep / "out" / "Combined.pptx")) << named.err;

    const std::string verbatimOut = "\\\\?\\" + OnDriveZ(m_root / "verbatim");
    const ProgramRun verbatim = Merge({"-o", verbatimOut, "\\\\?\\" + OnDriveZ(far), "\\\\?\\" + OnDriveZ(shallow)}, "verbatim");
    ASSERT_EQ(verbatim.exitCode, 0) << verbatim.err;
    EXPECT_EQ(verbatim.out, verbatimOut + "\\Combined.pptx\r\n");
    EXPECT_NE(verbatim.err.find("[1/2] \\\\?\\" + OnDriveZ(far) + ": Success"), std::string::npos) << verbatim.err;
    EXPECT_TRUE(fs::exists(m_root / "verbatim" / "Combined.pptx")) << verbatim.err;
}

// The program's manifest declares it long-path aware, so that Windows lets
// it use paths past 260 characters where the system allows them.
TEST_F(WinePathTest, ProgramIsDeclaredLongPathAware)
{
    const std::string program = Slurp(kBin / "tavisk-merge.exe");
    const std::size_t manifest = program.find("<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\"");
    ASSERT_NE(manifest, std::string::npos);
    const std::string text = program.substr(manifest, program.find("</assembly>", manifest) - manifest);
    EXPECT_NE(text.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos) << text;
}

// Lists as Windows programs write them: UTF-16 little endian with its mark
// (PowerShell's ">") and UTF-8 with its mark, with CR LF; names in any script.
TEST_F(WinePathTest, ListFilesWithAByteOrderMark)
{
    const fs::path folder = m_root / "lists";
    const fs::path german = MakeDeck(folder / "Pr\u00e4sentation \u00e9.pptx", 1);
    const fs::path chinese = MakeDeck(folder / "\u6f14\u793a\u6587\u7a3f \U0001F389.pptx", 1);
    // In UTF-16 little endian U+011A is the bytes 1A 01 and U+0D05 U+010A the
    // bytes 05 0D 0A 01, which a standard input read as text would end at or
    // shorten (Wine's C runtime passes them either way; Windows' documents it).
    const fs::path czech = MakeDeck(folder / "\u011Aesk\u00e1 \u0D05\u010A.pptx", 1);
    std::u16string absolute;
    for (const char c : OnDriveZ(folder) + "\\")
        absolute += static_cast<char16_t>(c);  // the test's own folder is ASCII
    // The first name relative to the list (a list read from the standard
    // input has no folder of its own: there all are absolute), the others
    // absolute.
    auto utf16 = [&](const std::u16string& firstFolder) {
        return fixtures::utf16WithMark(firstFolder + u"Pr\u00e4sentation \u00e9.pptx\r\n" + absolute +
                                           u"\u6f14\u793a\u6587\u7a3f \U0001F389.pptx\r\n" + absolute +
                                           u"\u011Aesk\u00e1 \u0D05\u010A.pptx\r\n",
                                       true);
    };
    const std::string utf8 = "\xEF\xBB\xBF" + german.filename().string() + "\r\n" + OnDriveZ(chinese) + "\r\n" +
                             OnDriveZ(czech) + "\r\n";
    const struct {
        std::string name;
        std::string bytes;
        bool piped;  // given as "-", on the standard input
    } lists[] = {{"utf16.txt", utf16(u""), false}, {"utf8.txt", utf8, false}, {"piped-utf16.txt", utf16(absolute), true}};
    for (const auto& list : lists) {
        std::ofstream(folder / list.name, std::ios::binary) << list.bytes;
        const ProgramRun run =
            list.piped ? Merge({"-o", OnDriveZ(m_root / "out"), "-"}, list.name, folder / list.name)
                       : Merge({"-o", OnDriveZ(m_root / "out"), "@" + OnDriveZ(folder / list.name)}, list.name);
        EXPECT_EQ(run.exitCode, 0) << list.name << "\n" << run.err;
        EXPECT_NE(run.err.find("[1/3] " + OnDriveZ(german) + ": Success"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("[2/3] " + OnDriveZ(chinese) + ": Success"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("[3/3] " + OnDriveZ(czech) + ": Success"), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace tavisk
