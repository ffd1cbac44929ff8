// The PowerPoint backend driven through COM, against the scripted automation
// server (ScriptedPowerPoint.dll) registered for the run as
// "PowerPoint.Application", with PowerPoint's install keys written so that the
// detection finds it. The server logs every call it gets and fails the calls
// it is told to (see ScriptedPowerPoint.cpp).

#include "log/EventLog.h"
#include "merge/MergeEngine.h"
#include "merge/automation/AutomationError.h"
#include "platform/PowerPointBackend.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsProcessControl.h"
#include "platform/windows/com/BusyServer.h"
#include "platform/windows/com/Dispatch.h"
#include "platform/windows/com/PowerPointAutomation.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tavisk {
namespace {

namespace fs = std::filesystem;

const wchar_t kOfficeKey[] = L"Software\\Microsoft\\Office";
const wchar_t kOffice32Key[] = L"Software\\Wow6432Node\\Microsoft\\Office";
const wchar_t kInstallRoot[] = L"Software\\Microsoft\\Office\\16.0\\PowerPoint\\InstallRoot";

fs::path ProgramFolder()
{
    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

std::vector<std::string> Lines(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// What the engine told its front end, in order.
class RecordingHost final : public MergeHost {
public:
    void SetRowStatus(int row, const std::string& status) override { Note("status " + std::to_string(row) + " " + status); }
    void RefreshList() override {}
    void SetProgressTimer(bool) override {}
    void SetHideTimer(bool on) override { Note(on ? "hide timer on" : "hide timer off"); }
    void AdoptApplicationWindow(const std::string& caption, int panel) override
    {
        Note("adopt \"" + caption + "\" into panel " + std::to_string(panel));
    }
    void ShowSavingOverlay() override { Note("overlay shown"); }
    void CloseSavingOverlay() override { Note("overlay closed"); }
    void ShowNotice(const std::string& text) override { Note("notice " + text); }
    void ReportError(int row, const std::string& message) override { Note("error " + std::to_string(row) + " " + message); }
    void ReportJobError(const std::string& message) override { Note("job error " + message); }

    std::vector<std::string> events;
    std::string Events() const { return Joined(events); }
    // The last status each row was given.
    std::string StatusOf(int row) const
    {
        std::string status;
        const std::string prefix = "status " + std::to_string(row) + " ";
        for (const std::string& event : events)
            if (event.rfind(prefix, 0) == 0)
                status = event.substr(prefix.size());
        return status;
    }

private:
    void Note(const std::string& event) { events.push_back(event); }
};

struct JobRun {
    JobState job;
    RecordingHost host;
    std::vector<std::string> calls;  // as the server logged them
    std::string eventLog;
};

class ComBackendTest : public ::testing::Test {
protected:
    // Office's keys and PowerPoint's ProgID are written and removed here: on a
    // machine that has either of its own, nothing is touched and the cases skip.
    static bool MachineHasPowerPoint()
    {
        for (const auto& [root, key] : {std::pair{HKEY_CLASSES_ROOT, L"PowerPoint.Application"},
                                        std::pair{HKEY_LOCAL_MACHINE, kOfficeKey},
                                        std::pair{HKEY_LOCAL_MACHINE, kOffice32Key}}) {
            HKEY opened = nullptr;
            if (::RegOpenKeyExW(root, key, 0, KEY_READ, &opened) == ERROR_SUCCESS) {
                ::RegCloseKey(opened);
                return true;
            }
        }
        return false;
    }

    static void SetUpTestSuite()
    {
        s_foreign = MachineHasPowerPoint();
        if (s_foreign)
            return;
        s_server = ::LoadLibraryW((ProgramFolder() / "ScriptedPowerPoint.dll").c_str());
        ASSERT_NE(s_server, nullptr) << "ScriptedPowerPoint.dll is not beside the test program";
        using Register = HRESULT(STDAPICALLTYPE*)();
        auto registerServer = reinterpret_cast<Register>(reinterpret_cast<void*>(::GetProcAddress(s_server, "DllRegisterServer")));
        ASSERT_NE(registerServer, nullptr);
        ASSERT_EQ(registerServer(), S_OK);

        // PowerPoint 2016 as the detection finds it: an install root holding POWERPNT.EXE.
        s_office = fs::temp_directory_path() / "tavisk-scripted-office";
        fs::create_directories(s_office);
        std::ofstream(s_office / "POWERPNT.EXE") << "stand-in\n";
        ASSERT_EQ(SetInstallRoot(kInstallRoot, s_office), ERROR_SUCCESS);
    }
    static LONG SetInstallRoot(const wchar_t* key, const fs::path& folder)
    {
        const std::wstring path = folder.wstring() + L"\\";
        return ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, L"Path", REG_SZ, path.c_str(),
                                 static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    }
    static void TearDownTestSuite()
    {
        if (s_foreign)
            return;
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kOfficeKey);
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kOffice32Key);
        if (s_server != nullptr) {
            using Register = HRESULT(STDAPICALLTYPE*)();
            if (auto unregister = reinterpret_cast<Register>(reinterpret_cast<void*>(::GetProcAddress(s_server, "DllUnregisterServer"))))
                unregister();
        }
        std::error_code ignored;
        fs::remove_all(s_office, ignored);
    }

    static std::string TestName()
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        return name;
    }

    void SetUp() override
    {
        if (s_foreign)
            GTEST_SKIP() << "this machine has PowerPoint or Office keys of its own; they are not touched";
        m_root = fs::temp_directory_path() /
                 ("tavisk-com-" + TestName());
        fs::remove_all(m_root);
        for (const char* folder : {"decks", "out", "temp", "state", "work"})
            fs::create_directories(m_root / folder);
        ::SetEnvironmentVariableW(L"SCRIPTED_POWERPOINT_LOG", (m_root / "calls.txt").c_str());
        Fail("");
        using Reset = void (*)();
        auto reset = reinterpret_cast<Reset>(reinterpret_cast<void*>(::GetProcAddress(s_server, "ScriptedPowerPointReset")));
        ASSERT_NE(reset, nullptr);
        reset();
    }
    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"SCRIPTED_POWERPOINT_LOG", nullptr);
        ::SetEnvironmentVariableW(L"SCRIPTED_POWERPOINT_FAIL", nullptr);
        ::SetEnvironmentVariableW(L"SCRIPTED_POWERPOINT_BUSY", nullptr);
        if (!HasFailure())
            fs::remove_all(m_root);
    }

    // The calls the server is to fail (see ScriptedPowerPoint.cpp).
    static void Fail(const std::string& calls)
    {
        ::SetEnvironmentVariableW(L"SCRIPTED_POWERPOINT_FAIL", calls.empty() ? nullptr : platform::Widen(calls).c_str());
    }

    // A deck the server opens: one slide per line ("solid", "picture shapes=2" ...).
    std::string Deck(const std::string& name, const std::vector<std::string>& slides)
    {
        const fs::path path = m_root / "decks" / name;
        std::ofstream out(path, std::ios::binary);
        out << "scripted deck\n";
        for (const std::string& slide : slides)
            out << "slide " << slide << "\n";
        return path.string();
    }
    std::string Output() const { return (m_root / "out" / "Combined.pptx").string(); }
    std::string Temp(const std::string& name) const { return (m_root / "temp" / name).string(); }

    // One merge as a front end runs it: the backend that the detection gives,
    // its worker on a thread of its own.
    void Merge(JobRun& run, const std::vector<std::string>& sources, std::uint8_t formattingMode = 0)
    {
        std::string whyNot;
        std::optional<MergeBackend> backend = platform::PowerPointBackend(m_root / "work", whyNot);
        ASSERT_TRUE(backend) << whyNot;
        EventLog log(m_root / "state");
        platform::WindowsProcessControl processes;
        MergeContext context{.job = run.job,
                             .host = run.host,
                             .log = log,
                             .processes = processes,
                             .createApplication = backend->createApplication,
                             .disturbingProcesses = backend->disturbingProcesses,
                             .openFailedText = "Cannot open",
                             .tempFolder = m_root / "temp",
                             .startHidden = backend->startHidden,
                             .checkSource = backend->checkSource,
                             .prepareSources = backend->prepareSources};
        run.job.powerPointVersion = backend->detectVersion();
        run.job.formattingMode = formattingMode;
        run.job.outputPath = Output();
        for (std::size_t i = 0; i < sources.size(); ++i) {
            run.job.sourcePaths.push_back(sources[i]);
            run.job.sourceRows.push_back(std::to_string(i));
        }
        std::thread worker([&] { backend->runWorker(context); });
        worker.join();
        run.calls = Lines(m_root / "calls.txt");
        std::ifstream in(m_root / "state" / "Eventlog.txt", std::ios::binary);
        run.eventLog.assign(std::istreambuf_iterator<char>(in), {});
    }

    static inline bool s_foreign = false;
    static inline HMODULE s_server = nullptr;
    static inline fs::path s_office;
    fs::path m_root;
};

TEST_F(ComBackendTest, DetectionFindsTheRegisteredPowerPoint)
{
    std::string whyNot;
    const std::optional<MergeBackend> backend = platform::PowerPointBackend(m_root / "work", whyNot);
    ASSERT_TRUE(backend) << whyNot;
    EXPECT_EQ(backend->detectVersion(), 16);
    EXPECT_EQ(backend->disturbingProcesses, (std::vector<std::string>{"ppcnvcom.exe", "powerpnt.exe"}));
}

// Three sources in keep-formatting mode: every slide is copied and pasted, its
// design and colour scheme go onto the copy, and a background of its own is
// carried by its kind; a picture background as an image of the source slide
// taken with its shapes hidden, named after the output slide.
TEST_F(ComBackendTest, KeepFormattingMergeMakesTheCallsOfEachStepInOrder)
{
    const std::string a = Deck("a.pptx", {"follow", "solid"});
    const std::string b = Deck("b.pptx", {"picture shapes=2", "gradient 2"});
    const std::string c = Deck("c.pptx", {"patterned", "textured 1"});
    JobRun run;
    Merge(run, {a, b, c});

    // A slide j of a source: copied, pasted, design and colour scheme carried.
    auto paste = [](const std::string& deck, int j, int t) {
        const std::string source = deck + "#" + std::to_string(j);
        const std::string target = "Presentation1#" + std::to_string(t);
        return std::vector<std::string>{
            "Presentation[" + deck + "].Slides",
            "Slides[" + deck + "].Item(" + std::to_string(j) + ")",
            "Slide[" + source + "].Copy()",
            "Presentation[Presentation1].Slides",
            "Slides[Presentation1].Paste()",
            "Slide[" + source + "].Design",
            "SlideRange[" + target + "].Design = <Design[" + source + "]>",
            "Slide[" + source + "].ColorScheme",
            "SlideRange[" + target + "].ColorScheme = <ColorScheme[" + source + "]>",
            "Slide[" + source + "].FollowMasterBackground",
        };
    };
    // The common part of a background of the slide's own: visibility and colours.
    auto background = [](const std::string& source, int t) {
        const std::string target = "Presentation1#" + std::to_string(t);
        return std::vector<std::string>{
            "SlideRange[" + target + "].FollowMasterBackground = 0",
            "SlideRange[" + target + "].Background", "Background[" + target + "].Fill",
            "Slide[" + source + "].Background", "Background[" + source + "].Fill",
            "Fill[" + source + "].Visible",
            "Fill[" + target + "].Visible = -1",
            "SlideRange[" + target + "].Background", "Background[" + target + "].Fill",
            "Slide[" + source + "].Background", "Background[" + source + "].Fill",
            "Fill[" + source + "].ForeColor",
            "Fill[" + target + "].ForeColor = <ColorFormat[" + source + "]>",
            "SlideRange[" + target + "].Background", "Background[" + target + "].Fill",
            "Slide[" + source + "].Background", "Background[" + source + "].Fill",
            "Fill[" + source + "].BackColor",
            "Fill[" + target + "].BackColor = <ColorFormat[" + source + "]>",
            "Slide[" + source + "].Background", "Background[" + source + "].Fill",
            "Fill[" + source + "].Type",
        };
    };
    auto open = [](const std::string& path, const std::string& deck) {
        return std::vector<std::string>{
            "Application.Presentations",
            "Presentations.Open(FileName=\"" + path + "\", ReadOnly=1, WithWindow=1)",
            "Presentation[" + deck + "].Slides",
            "Slides[" + deck + "].Count",
        };
    };
    // Read for the job's report: the slide sizes, to tell a fitted source.
    auto close = [](const std::string& deck) {
        return std::vector<std::string>{
            "Presentation[" + deck + "].PageSetup",
            "Presentation[Presentation1].PageSetup",
            "PageSetup[" + deck + "].SlideWidth",
            "PageSetup[" + deck + "].SlideHeight",
            "PageSetup[Presentation1].SlideWidth",
            "PageSetup[Presentation1].SlideHeight",
            "Presentation[" + deck + "].Close()",
            "Presentation[Presentation1].Slides",
            "Slides[Presentation1].Count",
        };
    };
    // PowerPoint runs once: the second creation gives the same application,
    // whose alerts are off from the first on, and which is quit once.
    std::vector<std::string> expected{
        "CreateObject",
        "Application.DisplayAlerts",
        "Application.DisplayAlerts = 1",
        "Application.Visible = -1",
        "Application.Caption",
        "CreateObject",
        "Application.Visible = -1",
        "Application.Caption",
        "Application.Presentations",
        "Presentations.Add(1)",
        "Presentation[Presentation1].PageSetup",
        "PageSetup[Presentation1].FirstSlideNumber = 1",
        "Presentation[Presentation1].SaveAs(FileName=\"" + Output() + "\")",
    };
    auto add = [&expected](const std::vector<std::string>& lines) {
        expected.insert(expected.end(), lines.begin(), lines.end());
    };
    // a.pptx: slide 1 follows the master, so nothing but design and scheme; slide 2 is solid.
    add(open(a, "a.pptx"));
    add(paste("a.pptx", 1, 1));
    add(paste("a.pptx", 2, 2));
    add(background("a.pptx#2", 2));
    add({"SlideRange[Presentation1#2].Background", "Background[Presentation1#2].Fill",
         "Fill[Presentation1#2].Transparency = 0",
         "SlideRange[Presentation1#2].Background", "Background[Presentation1#2].Fill",
         "Fill[Presentation1#2].Solid()"});
    add(close("a.pptx"));
    // b.pptx: a picture background, then a two-colour gradient.
    add(open(b, "b.pptx"));
    add(paste("b.pptx", 1, 3));
    add(background("b.pptx#1", 3));
    add({"SlideRange[Presentation1#3].Background", "Background[Presentation1#3].Fill",
         "Slide[b.pptx#1].Shapes", "Shapes[b.pptx#1].Count",
         "Slide[b.pptx#1].Shapes", "Shapes[b.pptx#1].Range()", "ShapeRange[b.pptx#1].Visible = 0",
         "Slide[b.pptx#1].DisplayMasterShapes",
         "Slide[b.pptx#1].DisplayMasterShapes = 0",
         "Slide[b.pptx#1].Export(\"" + Temp("3.png") + "\", \"png\")",
         "Fill[Presentation1#3].UserPicture(\"" + Temp("3.png") + "\")",
         "Slide[b.pptx#1].DisplayMasterShapes = -1",
         "Slide[b.pptx#1].Shapes", "Shapes[b.pptx#1].Count",
         "Slide[b.pptx#1].Shapes", "Shapes[b.pptx#1].Range()", "ShapeRange[b.pptx#1].Visible = -1"});
    add(paste("b.pptx", 2, 4));
    add(background("b.pptx#2", 4));
    add({"Slide[b.pptx#2].Background", "Background[b.pptx#2].Fill", "Fill[b.pptx#2].GradientColorType",
         "SlideRange[Presentation1#4].Background", "Background[Presentation1#4].Fill",
         "Fill[b.pptx#2].GradientStyle", "Fill[b.pptx#2].GradientVariant",
         "Fill[Presentation1#4].TwoColorGradient(1, 2)"});
    add(close("b.pptx"));
    // c.pptx: a pattern, then a preset texture.
    add(open(c, "c.pptx"));
    add(paste("c.pptx", 1, 5));
    add(background("c.pptx#1", 5));
    add({"SlideRange[Presentation1#5].Background", "Background[Presentation1#5].Fill",
         "Slide[c.pptx#1].Background", "Background[c.pptx#1].Fill", "Fill[c.pptx#1].Pattern",
         "Fill[Presentation1#5].Patterned(5)"});
    add(paste("c.pptx", 2, 6));
    add(background("c.pptx#2", 6));
    add({"Slide[c.pptx#2].Background", "Background[c.pptx#2].Fill", "Fill[c.pptx#2].TextureType",
         "SlideRange[Presentation1#6].Background", "Background[Presentation1#6].Fill",
         "Fill[c.pptx#2].PresetTexture",
         "Fill[Presentation1#6].PresetTextured(7)"});
    add(close("c.pptx"));
    add({"Presentation[Presentation1].SaveAs(FileName=\"" + Output() + "\")", "Application.Quit()"});

    EXPECT_EQ(Joined(run.calls), Joined(expected));
    EXPECT_EQ(run.job.mergeFailed, 0) << run.host.Events();
    EXPECT_EQ(run.job.workerRunning, 0);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(run.host.StatusOf(row), "Success") << run.host.Events();
    // Each application's window is handed to its panel by the caption PowerPoint gave.
    EXPECT_EQ(std::vector<std::string>(run.host.events.begin(), run.host.events.begin() + 3),
              (std::vector<std::string>{"hide timer on", "adopt \"Scripted PowerPoint\" into panel 1",
                                        "adopt \"Scripted PowerPoint\" into panel 2"}));

    // What the server saved: the six slides in order, each with what was carried onto it.
    EXPECT_EQ(Joined(Lines(Output())),
              Joined({"scripted presentation",
                      "slide a.pptx#1 follows-master design=a.pptx#1 colorscheme=a.pptx#1",
                      "slide a.pptx#2 design=a.pptx#2 colorscheme=a.pptx#2 visible=-1 forecolor=255 backcolor=65280 "
                      "transparency=0 solid",
                      "slide b.pptx#1 design=b.pptx#1 colorscheme=b.pptx#1 visible=-1 forecolor=255 backcolor=65280 "
                      "userpicture:3.png[background of b.pptx#1 alone]",
                      "slide b.pptx#2 design=b.pptx#2 colorscheme=b.pptx#2 visible=-1 forecolor=255 backcolor=65280 "
                      "twocolorgradient:1:2",
                      "slide c.pptx#1 design=c.pptx#1 colorscheme=c.pptx#1 visible=-1 forecolor=255 backcolor=65280 "
                      "patterned:5",
                      "slide c.pptx#2 design=c.pptx#2 colorscheme=c.pptx#2 visible=-1 forecolor=255 backcolor=65280 "
                      "presettextured:7"}));
}

// The slides the server saved, by where they came from ("a.pptx#2").
std::vector<std::string> SavedSlides(const fs::path& output)
{
    std::vector<std::string> slides;
    for (const std::string& line : Lines(output)) {
        if (line.rfind("slide ", 0) == 0)
            slides.push_back(line.substr(6, line.find(' ', 6) - 6));
    }
    return slides;
}

bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// A call failing at each level of the engine's handlers, through COM: the
// error reaches the engine with the member, the server's text and the
// HRESULT, and the job, the sources and the output end as that level says.
struct FailureCase {
    const char* name;
    const char* fail;                       // the calls the server fails
    std::uint8_t mergeFailed;
    std::vector<std::string> statuses;      // each row's last status ("": never set)
    std::vector<std::string> saved;         // the slides saved; empty: no output left
    std::vector<std::string> said;          // texts among what the front end was told
    std::vector<std::string> notCalled;     // calls that must not have been made
    std::vector<std::string> logged;        // texts in the event log
    std::vector<std::string> called;        // calls that must have been made
};

const std::vector<FailureCase> kFailures{
    // Job: the application cannot be created, or the output cannot be saved at
    // the start or the end. Nothing is left under the output's name and no
    // application is asked to quit.
    {"ApplicationCannotBeCreated", "CreateObject", 1, {"", "", ""}, {},
     {"job error PowerPoint: CreateObject(\"PowerPoint.Application\") failed", "(HRESULT 0x80080005)", "hide timer off"},
     {"Application.Quit()", "Presentations.Open"}, {}},
    // PowerPoint is left running then, and answers its user's alerts again.
    {"FirstSaveFails", "Presentation.SaveAs#1", 1, {"", "", ""}, {},
     {"job error PowerPoint: Presentation.SaveAs failed: Presentation[Presentation1].SaveAs failed as the script "
      "asked (HRESULT 0x80004005)"},
     {"Application.Quit()", "Presentations.Open"}, {}, {"Application.DisplayAlerts = 2"}},
    // After the final save the output stands: a PowerPoint that will not quit is
    // logged and warned about, the output is kept and the job succeeds; the
    // application left running gets its alerts back.
    {"QuitFails", "Application.Quit", 0, {"Success", "Success", "Success"},
     {"a.pptx#1", "a.pptx#2", "b.pptx#1", "c.pptx#1"}, {}, {},
     {"  Warning:quitting the source application failed after the output was saved (it is kept): PowerPoint: "
      "Application.Quit failed"},
     {"Application.Quit() -> failed", "Application.DisplayAlerts = 2"}},
    {"FinalSaveFails", "Presentation.SaveAs#2", 1, {"Success", "Success", "Success"}, {},
     {"job error PowerPoint: Presentation.SaveAs failed"}, {"Application.Quit()"}, {}},
    // Opening: the second form without WithWindow is tried; when it fails too the
    // source is named to the user and the others go on.
    {"FirstOpenFormFails", "Presentations.Open#1", 0, {"Success", "Success", "Success"},
     {"a.pptx#1", "a.pptx#2", "b.pptx#1", "c.pptx#1"}, {}, {}, {}},
    {"BothOpenFormsFail", "Presentations.Open#2,Presentations.Open#3", 1, {"Success", "Error", "Success"},
     {"a.pptx#1", "a.pptx#2", "c.pptx#1"}, {"notice Cannot open ", "Presentations.Open failed as the script asked"}, {},
     {"-Cannot open "}},
    // Source handler: the status stays "Merging...", the cause is logged.
    {"SourceSlideCountFails", "Slides[b.pptx].Count", 1, {"Success", "Merging...", "Success"},
     {"a.pptx#1", "a.pptx#2", "c.pptx#1"}, {"Slides[b.pptx].Count failed"}, {"Presentation[b.pptx].Close()"},
     {"  Exceptional:PowerPoint: Slides.Count failed: Slides[b.pptx].Count failed as the script asked"}},
    // Slide loop: the source ends "Error" with its slides in.
    {"CloseFails", "Presentation[b.pptx].Close", 1, {"Success", "Error", "Success"},
     {"a.pptx#1", "a.pptx#2", "b.pptx#1", "c.pptx#1"}, {}, {}, {"  Exceptional:PowerPoint: Presentation.Close failed"}},
    // A slide that cannot be pasted is lost: its source fails and says which slide.
    {"PasteFails", "Slides[Presentation1].Paste#2", 1, {"Error", "Success", "Success"},
     {"a.pptx#1", "b.pptx#1", "c.pptx#1"}, {"slide 2 of ", "was left out: PowerPoint: Slides.Paste failed"},
     {}, {}},
    // A pattern that cannot be set ends its slide: the slide is in, without its
    // log line, and the source succeeds.
    {"PatternFails", "Fill.Patterned", 0, {"Success", "Success", "Success"},
     {"a.pptx#1", "a.pptx#2", "b.pptx#1", "c.pptx#1"}, {}, {}, {"-Slide: 1"}},
    // A formatting step that fails is passed over; the next steps still run.
    {"DesignCannotBeSet", "SlideRange.Design", 0, {"Success", "Success", "Success"},
     {"a.pptx#1", "a.pptx#2", "b.pptx#1", "c.pptx#1"}, {}, {}, {}},
};

class ComFailureTest : public ComBackendTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ComFailureTest, EndsAsItsHandlerSays)
{
    const FailureCase& c = GetParam();
    const std::string a = Deck("a.pptx", {"solid", "patterned"});
    const std::string b = Deck("b.pptx", {"solid"});
    const std::string cDeck = Deck("c.pptx", {"follow"});
    Fail(c.fail);
    JobRun run;
    Merge(run, {a, b, cDeck});
    const std::string told = run.host.Events();

    EXPECT_EQ(run.job.mergeFailed, c.mergeFailed) << told;
    if (c.mergeFailed == 0)
        EXPECT_FALSE(Contains(run.host.events, "job error")) << told;
    EXPECT_EQ(run.job.report.written, !c.saved.empty()) << told;
    EXPECT_EQ(run.job.workerRunning, 0);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(run.host.StatusOf(row), c.statuses[static_cast<std::size_t>(row)]) << "row " << row << "\n" << told;
    if (c.saved.empty()) {
        EXPECT_FALSE(fs::exists(Output())) << told;
    } else {
        EXPECT_EQ(SavedSlides(Output()), c.saved) << told;
    }
    for (const std::string& text : c.said)
        EXPECT_TRUE(Contains(run.host.events, text)) << text << "\n" << told;
    for (const std::string& call : c.notCalled)
        EXPECT_FALSE(Contains(run.calls, call)) << call << "\n" << Joined(run.calls);
    for (const std::string& text : c.logged)
        EXPECT_NE(run.eventLog.find(text), std::string::npos) << text << "\n" << run.eventLog;
    for (const std::string& call : c.called)
        EXPECT_TRUE(Contains(run.calls, call)) << call << "\n" << Joined(run.calls);
    // What the patterned slide's failure leaves out: only its own log line.
    if (std::string(c.name) == "PatternFails") {
        EXPECT_EQ(run.eventLog.find("-Slide: 2"), std::string::npos) << run.eventLog;
        EXPECT_TRUE(Contains(run.calls, "Fill[Presentation1#2].Patterned(5) -> failed")) << Joined(run.calls);
    }
    if (std::string(c.name) == "DesignCannotBeSet") {
        EXPECT_TRUE(Contains(run.calls, "SlideRange[Presentation1#4].ColorScheme = <ColorScheme[c.pptx#1]>"));
    }
}

// PowerPoint 2007 and older are started hidden with PowerPoint's own
// arguments, from the program file the 32-bit registry names, before they are
// automated; a start that fails is logged and the merge goes on.
TEST_F(ComBackendTest, OlderReleasesAreStartedHiddenFirst)
{
    const wchar_t* office12 = L"Software\\Wow6432Node\\Microsoft\\Office\\12.0\\PowerPoint\\InstallRoot";
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kOfficeKey);
    struct Restore {
        ~Restore()
        {
            ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kOffice32Key);
            SetInstallRoot(kInstallRoot, s_office);
        }
    } restore;
    const fs::path folder = m_root / "office12";
    fs::create_directories(folder);
    fs::copy_file(ProgramFolder() / "tavisk_test_child.exe", folder / "POWERPNT.EXE");
    ASSERT_EQ(SetInstallRoot(office12, folder), ERROR_SUCCESS);
    const fs::path started = m_root / "started.txt";
    ::SetEnvironmentVariableW(L"TAVISK_TEST_CHILD_RECORD", started.c_str());
    const std::vector<std::string> decks{Deck("a.pptx", {"solid"}), Deck("b.pptx", {"follow"})};

    JobRun run;
    Merge(run, decks);
    EXPECT_EQ(run.job.powerPointVersion, 12);
    EXPECT_EQ(run.job.mergeFailed, 0) << run.host.Events();
    EXPECT_EQ(run.eventLog.find("Exceptional Splash"), std::string::npos) << run.eventLog;
    for (int wait = 0; wait < 100 && !fs::exists(started); ++wait)
        ::Sleep(50);
    ::Sleep(100);
    EXPECT_EQ(Joined(Lines(started)), "/EMBEDDING\n-splash\n\n");
    ::SetEnvironmentVariableW(L"TAVISK_TEST_CHILD_RECORD", nullptr);

    // A program file that does not start.
    fs::remove(folder / "POWERPNT.EXE");
    std::ofstream(folder / "POWERPNT.EXE") << "not a program\n";
    fs::remove(Output());
    JobRun failedStart;
    Merge(failedStart, decks);
    EXPECT_EQ(failedStart.job.mergeFailed, 0) << failedStart.host.Events();
    EXPECT_NE(failedStart.eventLog.find("-Exceptional Splash E:"), std::string::npos) << failedStart.eventLog;
    EXPECT_EQ(SavedSlides(Output()), (std::vector<std::string>{"a.pptx#1", "b.pptx#1"}));
}

// COM on the test's own thread, for the cases that call the server directly.
struct ComApartment {
    ComApartment() { initialised = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
    ~ComApartment()
    {
        if (initialised)
            ::CoUninitialize();
    }
    bool initialised;
};

// The raw answer of the server to one late-bound call: `member` looked up with
// `names` as its named arguments, then invoked with `flags`.
HRESULT RawInvoke(IDispatch* object, const std::wstring& member, WORD flags, std::vector<DISPID> namedIds = {},
                  std::vector<VARIANT> named = {})
{
    std::wstring name = member;
    LPOLESTR names[] = {name.data()};
    DISPID id = DISPID_UNKNOWN;
    const HRESULT looked = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(looked))
        return looked;
    DISPPARAMS parameters{};
    parameters.rgvarg = named.empty() ? nullptr : named.data();
    parameters.cArgs = static_cast<UINT>(named.size());
    parameters.rgdispidNamedArgs = namedIds.empty() ? nullptr : namedIds.data();
    parameters.cNamedArgs = static_cast<UINT>(namedIds.size());
    VARIANT result;
    ::VariantInit(&result);
    EXCEPINFO exception{};
    UINT bad = 0;
    const HRESULT invoked = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, &result, &exception, &bad);
    ::VariantClear(&result);
    ::SysFreeString(exception.bstrSource);
    ::SysFreeString(exception.bstrDescription);
    ::SysFreeString(exception.bstrHelpFile);
    return invoked;
}

IDispatch* CreatePowerPoint()
{
    CLSID classId{};
    if (FAILED(::CLSIDFromProgID(L"PowerPoint.Application", &classId)))
        return nullptr;
    IDispatch* object = nullptr;
    if (FAILED(::CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(&object))))
        return nullptr;
    return object;
}

// The scripted server is no kinder than PowerPoint: one application however
// often it is created, gone for every client once it quits, and no named
// argument a member does not take nor a call of the wrong kind is accepted.
TEST_F(ComBackendTest, ScriptedServerIsAsStrictAsPowerPoint)
{
    const ComApartment apartment;
    ASSERT_TRUE(apartment.initialised);
    IDispatch* first = CreatePowerPoint();
    IDispatch* second = CreatePowerPoint();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    IUnknown* firstIdentity = nullptr;
    IUnknown* secondIdentity = nullptr;
    first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&firstIdentity));
    second->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&secondIdentity));
    EXPECT_EQ(firstIdentity, secondIdentity) << "two creations gave two applications";
    firstIdentity->Release();
    secondIdentity->Release();

    struct Case {
        const char* what;
        std::wstring member;
        WORD flags;
        HRESULT expected;
    };
    const Case kinds[] = {
        {"a property read", L"Caption", DISPATCH_PROPERTYGET, S_OK},
        {"a property read as a method call", L"Caption", DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND},
        {"a method called as a property read", L"Quit", DISPATCH_PROPERTYGET, DISP_E_MEMBERNOTFOUND},
    };
    for (const Case& c : kinds)
        EXPECT_EQ(RawInvoke(first, c.member, c.flags), c.expected) << c.what;

    // A parameter the member does not take: unknown at the lookup, and not found
    // at the call when its DISPID is one another member's parameter has.
    {
        std::wstring open = L"Open", readOnly = L"ReadOnly", quit = L"Quit", unknown = L"NoSuchArgument";
        IDispatch* presentations = nullptr;
        VARIANT value;
        ::VariantInit(&value);
        DISPPARAMS none{};
        LPOLESTR presentationsName[] = {const_cast<LPOLESTR>(L"Presentations")};
        DISPID id = DISPID_UNKNOWN;
        ASSERT_EQ(first->GetIDsOfNames(IID_NULL, presentationsName, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        ASSERT_EQ(first->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr),
                  S_OK);
        presentations = value.pdispVal;
        LPOLESTR openNames[] = {open.data(), readOnly.data()};
        DISPID openIds[2] = {DISPID_UNKNOWN, DISPID_UNKNOWN};
        ASSERT_EQ(presentations->GetIDsOfNames(IID_NULL, openNames, 2, LOCALE_USER_DEFAULT, openIds), S_OK);
        LPOLESTR unknownNames[] = {open.data(), unknown.data()};
        DISPID unknownIds[2] = {DISPID_UNKNOWN, DISPID_UNKNOWN};
        EXPECT_EQ(presentations->GetIDsOfNames(IID_NULL, unknownNames, 2, LOCALE_USER_DEFAULT, unknownIds),
                  DISP_E_UNKNOWNNAME);
        EXPECT_EQ(unknownIds[1], DISPID_UNKNOWN);
        VARIANT flag;
        ::VariantInit(&flag);
        flag.vt = VT_I4;
        flag.lVal = 1;
        EXPECT_EQ(RawInvoke(first, quit, DISPATCH_METHOD, {openIds[1]}, {flag}), DISP_E_PARAMNOTFOUND)
            << "Quit took ReadOnly";
        ::VariantClear(&value);
    }

    // After Quit every object of the application, through either creation, is gone.
    EXPECT_EQ(RawInvoke(second, L"Quit", DISPATCH_METHOD), S_OK);
    EXPECT_EQ(RawInvoke(first, L"Caption", DISPATCH_PROPERTYGET), RPC_E_DISCONNECTED);
    EXPECT_EQ(RawInvoke(second, L"Quit", DISPATCH_METHOD), RPC_E_DISCONNECTED);
    // A creation after it starts another PowerPoint.
    IDispatch* third = CreatePowerPoint();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(RawInvoke(third, L"Caption", DISPATCH_PROPERTYGET), S_OK);
    third->Release();
    second->Release();
    first->Release();
}

// A fake clock for the busy retries: a pause moves it on at once.
struct FakeBusyWait {
    FakeBusyWait()
    {
        before = platform::com::ReplaceBusyWait(
            {[this] { return now; }, [this](std::chrono::milliseconds pause) { now += pause; }});
    }
    ~FakeBusyWait() { platform::com::ReplaceBusyWait(before); }
    std::chrono::milliseconds waited() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - std::chrono::steady_clock::time_point());
    }
    std::chrono::steady_clock::time_point now;
    platform::com::BusyWait before;
};

// A call a busy PowerPoint rejects that still reaches the Dispatch layer is
// tried again until it goes through, or until the bound has passed; then it
// fails with the rejection's HRESULT.
TEST_F(ComBackendTest, CallsRejectedAsBusyAreRetriedWithinTheBound)
{
    using namespace std::chrono_literals;
    const ComApartment apartment;
    ASSERT_TRUE(apartment.initialised);
    const FakeBusyWait clock;
    auto application = platform::com::CreateApplication();
    ::SetEnvironmentVariableW(L"SCRIPTED_POWERPOINT_BUSY", L"Application.Caption#3");
    EXPECT_EQ(application->Caption(), "Scripted PowerPoint");
    EXPECT_EQ(clock.waited(), 3 * platform::com::kBusyRetryPause);

    ::SetEnvironmentVariableW(L"SCRIPTED_POWERPOINT_BUSY", L"Application.Visible");
    const auto before = clock.waited();
    try {
        application->SetVisible(true);
        ADD_FAILURE() << "a call rejected for ever went through";
    } catch (const AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("Application.Visible failed"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("(HRESULT 0x80010001)"), std::string::npos) << e.what();
    }
    EXPECT_EQ(clock.waited() - before, platform::com::kBusyRetryBound);
    ::SetEnvironmentVariableW(L"SCRIPTED_POWERPOINT_BUSY", nullptr);
    application->Quit();
    EXPECT_TRUE(Contains(Lines(m_root / "calls.txt"), "Application.Caption -> rejected"));
}

// A merge through a PowerPoint that is busy now and then goes through whole.
TEST_F(ComBackendTest, MergeWaitsForABusyPowerPoint)
{
    const FakeBusyWait clock;
    const std::string a = Deck("a.pptx", {"solid"});
    const std::string b = Deck("b.pptx", {"follow"});
    ::SetEnvironmentVariableW(L"SCRIPTED_POWERPOINT_BUSY", L"Presentations.Open#2,Slides.Paste#1,Presentation.SaveAs#5");
    JobRun run;
    Merge(run, {a, b});
    ::SetEnvironmentVariableW(L"SCRIPTED_POWERPOINT_BUSY", nullptr);
    EXPECT_EQ(run.job.mergeFailed, 0) << run.host.Events();
    EXPECT_EQ(SavedSlides(Output()), (std::vector<std::string>{"a.pptx#1", "b.pptx#1"}));
    EXPECT_TRUE(Contains(run.calls, "Slides[Presentation1].Paste() -> rejected")) << Joined(run.calls);
}

// The message filter's answers to a rejected call: a busy server is tried again
// after a pause until the bound, a refusing one at once given up; incoming calls
// are taken and messages handled while waiting. It is registered on the
// thread for its lifetime.
TEST(BusyMessageFilterTest, RetriesBusyRejectionsUntilTheBound)
{
    using platform::com::kBusyRetryBound;
    using platform::com::kBusyRetryPause;
    const auto bound = static_cast<DWORD>(kBusyRetryBound.count());
    const auto pause = static_cast<DWORD>(kBusyRetryPause.count());
    constexpr DWORD kGiveUp = static_cast<DWORD>(-1);
    struct Case {
        DWORD rejectType;
        DWORD elapsed;
        DWORD answer;
    };
    const Case cases[] = {
        {SERVERCALL_RETRYLATER, 0, pause},
        {SERVERCALL_RETRYLATER, bound - pause, pause},
        {SERVERCALL_RETRYLATER, bound - 150, 150},
        {SERVERCALL_RETRYLATER, bound - 10, 100},
        {SERVERCALL_RETRYLATER, bound, kGiveUp},
        {SERVERCALL_RETRYLATER, bound + 5000, kGiveUp},
        {SERVERCALL_REJECTED, 0, kGiveUp},
    };
    platform::com::BusyMessageFilter* filter = new platform::com::BusyMessageFilter();
    for (const Case& c : cases) {
        EXPECT_EQ(platform::com::RetryRejectedCallAfter(c.rejectType, c.elapsed), c.answer)
            << c.rejectType << " after " << c.elapsed;
        EXPECT_EQ(filter->RetryRejectedCall(nullptr, c.elapsed, c.rejectType), c.answer);
    }
    EXPECT_EQ(filter->HandleInComingCall(CALLTYPE_TOPLEVEL, nullptr, 0, nullptr), static_cast<DWORD>(SERVERCALL_ISHANDLED));
    EXPECT_EQ(filter->MessagePending(nullptr, 0, PENDINGTYPE_TOPLEVEL), static_cast<DWORD>(PENDINGMSG_WAITDEFPROCESS));
    filter->Release();

    const ComApartment apartment;
    ASSERT_TRUE(apartment.initialised);
    {
        const platform::com::ScopedMessageFilter scoped;
        EXPECT_TRUE(scoped.registered());
    }
    IMessageFilter* left = nullptr;
    ASSERT_EQ(::CoRegisterMessageFilter(nullptr, &left), S_OK);
    EXPECT_EQ(left, nullptr) << "the filter stayed registered";
    if (left != nullptr)
        left->Release();
}

INSTANTIATE_TEST_SUITE_P(Levels, ComFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace tavisk
