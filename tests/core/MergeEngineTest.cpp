// The merge engine against a scripted automation backend that fails on demand,
// so every handler level can be exercised without real files.

#include "log/Clock.h"
#include "job/JobOutcome.h"
#include "job/ReportFile.h"
#include "log/EventLog.h"
#include "merge/MergeEngine.h"
#include "merge/ResultSlides.h"
#include "merge/automation/Automation.h"
#include "merge/detection/ProcessControl.h"
#include "merge/package/EncryptedPackage.h"
#include "output/OutputFile.h"

#include "PackageFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <utility>

namespace tavisk {
namespace {

namespace fs = std::filesystem;
using namespace automation;

// What a scripted source does.
struct SourceScript {
    // The defaults describe a two-slide source that opens, copies and closes without trouble; each
    // test overrides only the fields it needs.
    int slides = 2;
    int failingOpens = 0;         // 1: the first open form fails; 2: both fail
    int failingSlide = 0;         // Copy of this slide (1-based) fails
    bool countFails = false;      // reading Slides.Count fails
    bool closeFails = false;      // Close fails
    bool followMaster = false;    // the slides follow the master background
    // This is consulted only through the source's own slides; slides in the output always report a
    // solid fill.
    std::int32_t fillType = FillSolid;
};

// One Script is held by reference by every fake built for a run. It is both the scenario the fakes
// act out and the record (calls, savedSlides) the tests read afterwards.
struct Script {
    std::map<std::string, SourceScript> sources;
    int failingSaveAs = 0;          // 1: the first SaveAs fails; 2: the final one
    std::set<std::string> failingMembers;  // e.g. "SetDesign"
    // Every recorded member in call order, including those that then throw.
    std::vector<std::string> calls;
    // Set by a successful Copy and read by Paste, so a failed Copy leaves the number of the slide
    // copied before it.
    int copied = 0;                 // slide number of the last Copy
    std::map<std::string, int> savedSlides;  // slides in the output at each SaveAs
    std::vector<MergeNote> notes;   // what the output's TakeNotes gives
};

// The call is recorded first and then thrown when listed as failing, so a failing step still
// appears in s.calls and the order checks can see it.
void Call(Script& s, const std::string& member)
{
    s.calls.push_back(member);
    if (s.failingMembers.count(member))
        throw AutomationError(member + " failed");
}

// A colour with fixed values; the setters on the target fill only log that they were called, so
// the colour itself is never compared.
class FakeColor final : public ColorFormat {
public:
    std::int32_t Type() const override { return ColorTypeRGB; }
    std::int32_t RGB() const override { return 0xFF; }
    void SetRGB(std::int32_t) override {}
};

// The getters return fixed values (pattern 5, texture 7, gradient style 1 and variant 2) that the
// target fill's setters echo into the call log, so tests can see the right value was carried. The
// gradient kind is always two colours, so only that branch is reached.
class FakeFill final : public Fill {
public:
    FakeFill(Script& s, std::int32_t type) : m_s(s), m_type(type) {}
    bool Visible() override { return true; }
    void SetVisible(bool) override { Call(m_s, "Fill.SetVisible"); }
    std::shared_ptr<ColorFormat> ForeColor() override { return std::make_shared<FakeColor>(); }
    void SetForeColor(const ColorFormat&) override { Call(m_s, "Fill.SetForeColor"); }
    std::shared_ptr<ColorFormat> BackColor() override { return std::make_shared<FakeColor>(); }
    void SetBackColor(const ColorFormat&) override { Call(m_s, "Fill.SetBackColor"); }
    std::int32_t Type() override { return m_type; }
    std::int32_t TextureType() override { return TexturePreset; }
    std::int32_t GradientColorType() override { return GradientTwoColors; }
    std::int32_t Pattern() override { return 5; }
    std::int32_t PresetTexture() override { return 7; }
    std::int32_t GradientStyle() override { return 1; }
    std::int32_t GradientVariant() override { return 2; }
    float GradientDegree() override { return 0.5f; }
    std::int32_t PresetGradientType() override { return 3; }
    void SetTransparency(float) override { Call(m_s, "Fill.SetTransparency"); }
    void Solid() override { Call(m_s, "Fill.Solid"); }
    void Patterned(std::int32_t p) override { Call(m_s, "Fill.Patterned(" + std::to_string(p) + ")"); }
    void PresetTextured(std::int32_t t) override { Call(m_s, "Fill.PresetTextured(" + std::to_string(t) + ")"); }
    void OneColorGradient(std::int32_t, std::int32_t, float) override { Call(m_s, "Fill.OneColorGradient"); }
    void TwoColorGradient(std::int32_t s, std::int32_t v) override
    {
        Call(m_s, "Fill.TwoColorGradient(" + std::to_string(s) + "," + std::to_string(v) + ")");
    }
    void PresetGradient(std::int32_t, std::int32_t, std::int32_t) override { Call(m_s, "Fill.PresetGradient"); }
    void UserPicture(const std::string& file) override
    {
        // Only the file name is logged, so expected calls do not depend on the folder the engine
        // exports into.
        Call(m_s, "Fill.UserPicture(" + fs::path(file).filename().string() + ")");
    }

private:
    Script& m_s;
    std::int32_t m_type;
};

class FakeBackground final : public Background {
public:
    FakeBackground(Script& s, std::int32_t type) : m_s(s), m_type(type) {}
    // A fresh fill on each call, sharing the script and the fill type of the slide's source.
    std::shared_ptr<automation::Fill> Fill() override { return std::make_shared<FakeFill>(m_s, m_type); }

private:
    Script& m_s;
    std::int32_t m_type;
};

class FakeRange final : public ShapeRange {
public:
    explicit FakeRange(Script& s) : m_s(s) {}
    void SetVisible(bool v) override { Call(m_s, v ? "Shapes.Show" : "Shapes.Hide"); }

private:
    Script& m_s;
};

class FakeShapes final : public Shapes {
public:
    explicit FakeShapes(Script& s) : m_s(s) {}
    // There are always three shapes, so the hide and show around a picture export are always
    // reached.
    std::int32_t Count() override { return 3; }
    std::shared_ptr<ShapeRange> Range() override { return std::make_shared<FakeRange>(m_s); }

private:
    Script& m_s;
};

class FakeDesign final : public Design {
public:
    std::string Name() const override { return "design"; }
};
class FakeScheme final : public ColorScheme {};

// Slides of a source carry its SourceScript. Slides returned by Paste or AddTitleSlide carry none,
// so they follow the master background and report a solid fill.
class FakeSlide final : public Slide {
public:
    FakeSlide(Script& s, SourceScript* source, int number) : m_s(s), m_source(source), m_number(number) {}
    void Copy() override
    {
        // Only the scripted slide number fails, and the throw skips the update of copied below.
        if (m_source && m_source->failingSlide == m_number)
            throw AutomationError("slide " + std::to_string(m_number) + " cannot be copied");
        m_s.copied = m_number;
    }
    std::shared_ptr<automation::Design> Design() override { return std::make_shared<FakeDesign>(); }
    void SetDesign(const std::shared_ptr<automation::Design>&) override { Call(m_s, "SetDesign"); }
    std::shared_ptr<automation::ColorScheme> ColorScheme() override { return std::make_shared<FakeScheme>(); }
    void SetColorScheme(const std::shared_ptr<automation::ColorScheme>&) override { Call(m_s, "SetColorScheme"); }
    bool FollowMasterBackground() override { return m_source ? m_source->followMaster : true; }
    void SetFollowMasterBackground(bool) override { Call(m_s, "SetFollowMasterBackground"); }
    bool DisplayMasterShapes() override { return true; }
    void SetDisplayMasterShapes(bool v) override { Call(m_s, v ? "MasterShapes.Show" : "MasterShapes.Hide"); }
    std::shared_ptr<automation::Shapes> Shapes() override { return std::make_shared<FakeShapes>(m_s); }
    std::shared_ptr<automation::Background> Background() override
    {
        return std::make_shared<FakeBackground>(m_s, m_source ? m_source->fillType : FillSolid);
    }
    void Export(const std::string& file, const std::string& filter) override
    {
        Call(m_s, "Export(" + fs::path(file).filename().string() + "," + filter + ")");
    }

private:
    Script& m_s;
    SourceScript* m_source;
    int m_number;
};

class FakeSlides final : public Slides {
public:
    // m_count refers to the presentation's own counter, so slides added through any Slides object
    // grow the count that Count and SaveAs later read.
    FakeSlides(Script& s, SourceScript* source, int& count) : m_s(s), m_source(source), m_count(count) {}
    std::int32_t Count() const override
    {
        if (m_source && m_source->countFails)
            throw AutomationError("Slides.Count failed");
        return m_count;
    }
    std::shared_ptr<Slide> Item(std::int32_t i) override
    {
        // A 1-based range as in the automation surface: Item(0) or one past the count throws.
        if (i < 1 || i > m_count)
            throw AutomationError("no slide " + std::to_string(i));
        return std::make_shared<FakeSlide>(m_s, m_source, i);
    }
    std::shared_ptr<Slide> Paste() override
    {
        // The call names the source slide last copied, so "Paste(4)" means slide 4 of its source.
        // The output count then grows by one and the new slide takes that number; for example, the
        // third paste into an empty output is slide 3.
        Call(m_s, "Paste(" + std::to_string(m_s.copied) + ")");
        ++m_count;
        return std::make_shared<FakeSlide>(m_s, nullptr, m_count);
    }
    std::shared_ptr<Slide> AddTitleSlide(const std::string& title) override
    {
        // Title slides are logged with their text and count as output slides just like pasted
        // ones.
        Call(m_s, "AddTitleSlide(" + title + ")");
        ++m_count;
        return std::make_shared<FakeSlide>(m_s, nullptr, m_count);
    }

private:
    Script& m_s;
    SourceScript* m_source;
    int& m_count;
};

// The page values are fixed and the setters do nothing, so sizes the engine sets are not
// observable here.
class FakePageSetup final : public PageSetup {
public:
    std::int32_t FirstSlideNumber() const override { return 1; }
    void SetFirstSlideNumber(std::int32_t) override {}
    float SlideWidth() const override { return 720; }
    float SlideHeight() const override { return 540; }
    void SetSlideSize(float, float) override {}
};

// A null source marks the output made by Add, which starts with no slides; a source starts with
// its scripted count.
class FakePresentation final : public Presentation {
public:
    FakePresentation(Script& s, SourceScript* source, std::string name)
        : m_s(s), m_source(source), m_name(std::move(name)), m_count(source ? source->slides : 0)
    {
    }
    std::shared_ptr<automation::PageSetup> PageSetup() override { return std::make_shared<FakePageSetup>(); }
    std::shared_ptr<automation::Slides> Slides() override { return std::make_shared<FakeSlides>(m_s, m_source, m_count); }
    std::string FullName() const override { return m_name; }
    void Close() override
    {
        // Close is recorded before the scripted failure, so "Close(name)" is in the log even when
        // it throws.
        Call(m_s, "Close(" + m_name + ")");
        if (m_source && m_source->closeFails)
            throw AutomationError("Close failed");
    }
    void SaveAs(const std::string& file) override
    {
        Call(m_s, "SaveAs");
        // The count covers every SaveAs recorded so far, this one included. With failingSaveAs 1
        // the first save throws, and with 2 the second.
        const int saves = static_cast<int>(std::count(m_s.calls.begin(), m_s.calls.end(), "SaveAs"));
        if (m_s.failingSaveAs == saves)
            throw AutomationError("disk full", file);
        // savedSlides is written only for a save that got through, under the exact path asked for.
        // The file then holds "slides N", which tests read back.
        m_s.savedSlides[file] = m_count;
        // Written as the real backends write: beside the target, then renamed.
        FileBeside out{fs::path(file)};
        std::fputs(("slides " + std::to_string(m_count)).c_str(), out.file());
        out.commit();
    }
    void ExportPdf(const std::string&) override { Call(m_s, "ExportPdf"); }
    bool HasVBProject() override { return false; }
    // Only the output hands out the scripted notes, and std::exchange empties them so a second
    // call gets none; sources give no notes.
    std::vector<MergeNote> TakeNotes() override { return m_source ? std::vector<MergeNote>() : std::exchange(m_s.notes, {}); }
    std::shared_ptr<automation::SectionProperties> SectionProperties() override
    {
        throw AutomationError("no sections");
    }

private:
    Script& m_s;
    SourceScript* m_source;
    std::string m_name;
    int m_count;
};

class FakePresentations final : public Presentations {
public:
    explicit FakePresentations(Script& s) : m_s(s) {}
    std::int32_t Count() const override { return 0; }
    // Count and Item report nothing; only the presentations that Add and Open return exist.
    std::shared_ptr<Presentation> Item(std::int32_t) override { return nullptr; }
    std::shared_ptr<Presentation> Add(bool) override
    {
        // Every Add makes a fresh empty output named "output".
        Call(m_s, "Add");
        return std::make_shared<FakePresentation>(m_s, nullptr, "output");
    }
    std::shared_ptr<Presentation> Open(const std::string& file, bool, std::optional<bool> withWindow) override
    {
        const std::string name = fs::path(file).filename().string();
        // withWindow is a std::optional, so this tests whether the argument was given at all, not
        // its value. The form with it is attempt 1 and the form without it is attempt 2.
        Call(m_s, std::string(withWindow ? "Open+window(" : "Open(") + name + ")");
        auto it = m_s.sources.find(name);
        // Only scripted names open; any other file fails as not a presentation, which is how a
        // missing source behaves.
        if (it == m_s.sources.end())
            throw AutomationError("not a presentation", file);
        const int attempt = withWindow ? 1 : 2;
        // failingOpens counts how many attempts fail from the first. With 1, only the windowed
        // form fails and the second form rescues the source.
        if (it->second.failingOpens >= attempt)
            throw AutomationError("the file is password-protected", file);
        // The presentation points at the script's entry, so slide counts and failures stay tied to
        // that source each time it is opened.
        return std::make_shared<FakePresentation>(m_s, &it->second, name);
    }

private:
    Script& m_s;
};

// Each call to the context's factory makes a new application over the same script. The fixed
// caption "Fake" is what the host's adopt events name.
class FakeApplication final : public Application {
public:
    explicit FakeApplication(Script& s) : m_s(s) {}
    bool Visible() const override { return true; }
    void SetVisible(bool) override {}
    std::string Caption() const override { return "Fake"; }
    std::shared_ptr<automation::Presentations> Presentations() override
    {
        return std::make_shared<FakePresentations>(m_s);
    }
    // Quit is logged and fails through failingMembers, which is how tests make both applications
    // refuse to quit.
    void Quit() override { Call(m_s, "Quit"); }

private:
    Script& m_s;
};

// Keeps every host call as text the tests compare as whole vectors, unlike the smaller hosts
// defined inside single tests.
struct RecordingHost final : MergeHost {
    std::map<int, std::vector<std::string>> statuses;
    std::vector<std::string> notices;
    std::vector<std::string> events;
    std::vector<std::string> errors;
    std::vector<std::string> jobErrors;
    std::vector<std::string> done;
    void ReportError(int, const std::string& message) override { errors.push_back(message); }
    void ReportJobError(const std::string& message) override { jobErrors.push_back(message); }
    void SourceDone(int row, int merged, int lost) override
    {
        // For example, row 0 with two slides merged and one lost gives "0: 2 merged, 1 lost".
        done.push_back(std::to_string(row) + ": " + std::to_string(merged) + " merged, " + std::to_string(lost) + " lost");
    }
    void SetRowStatus(int row, const std::string& status) override { statuses[row].push_back(status); }
    void RefreshList() override {}
    void SetProgressTimer(bool on) override { events.push_back(on ? "progress on" : "progress off"); }
    void SetHideTimer(bool on) override { events.push_back(on ? "hide on" : "hide off"); }
    void AdoptApplicationWindow(const std::string& caption, int panel) override
    {
        events.push_back("adopt " + caption + " into panel " + std::to_string(panel));
    }
    void ShowSavingOverlay() override { events.push_back("overlay shown"); }
    void CloseSavingOverlay() override { events.push_back("overlay closed"); }
    void ShowNotice(const std::string& text) override { notices.push_back(text); }
};

// Records the process names the engine asks to end. Nothing is ever reported running, and every
// hidden launch succeeds.
struct CountingProcesses final : ProcessControl {
    std::vector<std::string> ended;
    void EndProcessByName(const std::string& name) override { ended.push_back(name); }
    bool IsProcessRunning(const std::string&) override { return false; }
    bool LaunchHidden(const std::vector<std::string>&) override { return true; }
    void HidePowerPointFrames() override {}
};

class MergeEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the test and cleared first, so each test starts empty whatever
        // an earlier run left behind.
        m_dir = fs::temp_directory_path() /
                ("tavisk-engine-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "temp");
        // The fixed clock gives "D" and "T" for every stamp, which is why expected log lines start
        // "DT->" or "DT-".
        m_log = std::make_unique<EventLog>(m_dir, std::make_shared<FixedClock>("D", "T"));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs the worker over sources named in the script, rows 0..n-1.
    void Merge(const std::vector<std::string>& names, std::uint8_t mode = 1, const std::string& ext = ".pptx")
    {
        // The job state is reused across cases in one test, so the source lists are emptied before
        // refilling. Rows are the sources' indexes written as text.
        m_job.sourcePaths.clear();
        m_job.sourceRows.clear();
        for (std::size_t i = 0; i < names.size(); ++i) {
            m_job.sourcePaths.push_back((m_dir / names[i]).string());
            m_job.sourceRows.push_back(std::to_string(i));
        }
        // Mode 0 makes the engine carry formatting onto each paste; mode 1, the default here, only
        // pastes.
        m_job.formattingMode = mode;
        // The output type follows ext. A single source of the output's type is copied, not merged,
        // which is why several one-source tests pass ".ppsx" to force a merge.
        m_job.outputPath = (m_dir / ("Combined" + ext)).string();
        // The factory gives a fresh FakeApplication over the shared script each time the engine
        // asks. The two names are the processes CountingProcesses must see ended, "Cannot open:"
        // begins the notice for an unopenable source, and the two callbacks stay empty unless a
        // test sets them.
        MergeContext context{m_job, m_host, *m_log, m_processes,
                             [this] { return std::make_unique<FakeApplication>(m_script); },
                             {"ppcnvcom.exe", "powerpnt.exe"}, "Cannot open:", m_dir / "temp", {}, m_checkSource, m_prepareSources};
        RunMergeWorker(context);
    }

    std::vector<std::string> LogLines() const
    {
        std::ifstream in(m_dir / "Eventlog.txt", std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            // Trailing carriage returns are dropped, so expected lines need no line ending of
            // their own.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    // operator[] gives 0 when the output was never saved under its path.
    int SavedSlides() { return m_script.savedSlides[m_job.outputPath]; }

    fs::path m_dir;
    std::unique_ptr<EventLog> m_log;
    JobState m_job;
    Script m_script;
    RecordingHost m_host;
    CountingProcesses m_processes;
    std::function<void(const std::string&)> m_checkSource;
    std::function<void(const std::vector<std::string>&, std::function<bool()>)> m_prepareSources;
};

using Statuses = std::vector<std::string>;

TEST_F(MergeEngineTest, MergesEverySlideOfEverySourceInOrder)
{
    // 2 + 3 slides make the 5 the final save must see.
    m_script.sources = {{"a.pptx", {.slides = 2}}, {"b.pptx", {.slides = 3}}};
    Merge({"a.pptx", "b.pptx"});

    EXPECT_EQ(m_job.mergeFailed, 0);
    EXPECT_EQ(m_job.workerRunning, 0);
    EXPECT_EQ(m_job.progressPercent, 100);
    EXPECT_EQ(m_host.statuses[0], (Statuses{"Merging...", "Success"}));
    EXPECT_EQ(m_host.statuses[1], (Statuses{"Merging...", "Success"}));
    EXPECT_EQ(SavedSlides(), 5);
    // Both process names from the context are ended, in the order given there.
    EXPECT_EQ(m_processes.ended, (std::vector<std::string>{"ppcnvcom.exe", "powerpnt.exe"}));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "DT->Treat file:" + Path("a.pptx"), "DT-Slide: 1", "DT-Slide: 2",
                              "DT->Treat file:" + Path("b.pptx"), "DT-Slide: 1", "DT-Slide: 2", "DT-Slide: 3"}));
    // The empty output is saved first, the merged one last under the overlay; each
    // application's window goes into its panel, found by the source application's caption.
    EXPECT_EQ(std::count(m_script.calls.begin(), m_script.calls.end(), "SaveAs"), 2);
    // The hide timer goes on first and off last; with two sources the progress timer is switched
    // on twice.
    EXPECT_EQ(m_host.events, (std::vector<std::string>{"hide on", "adopt Fake into panel 1", "adopt Fake into panel 2",
                                                       "progress on", "progress on", "overlay shown", "overlay closed",
                                                       "hide off"}));
}

TEST_F(MergeEngineTest, SecondOpenFormRescuesASourceTheFirstCannotOpen)
{
    // Only the first open form fails, and ".ppsx" keeps the single source from being copied.
    m_script.sources = {{"a.pptx", {.slides = 1, .failingOpens = 1}}};
    Merge({"a.pptx"}, 1, ".ppsx");
    EXPECT_EQ(m_job.mergeFailed, 0);
    EXPECT_EQ(m_host.statuses[0], (Statuses{"Merging...", "Success"}));
    EXPECT_TRUE(m_host.notices.empty());
}

TEST_F(MergeEngineTest, UnopenableSourceIsReportedAndTheOthersStillMerge)
{
    // bad.pptx fails both open forms, yet good.pptx still gives its two slides.
    m_script.sources = {{"bad.pptx", {.failingOpens = 2}}, {"good.pptx", {.slides = 2}}};
    Merge({"bad.pptx", "good.pptx"});

    EXPECT_EQ(m_job.mergeFailed, 1);
    EXPECT_EQ(m_job.workerRunning, 0);
    EXPECT_EQ(m_host.statuses[0], (Statuses{"Merging...", "Error"}));
    EXPECT_EQ(m_host.statuses[1], (Statuses{"Merging...", "Success"}));
    // The notice is the context's prefix, a space, and the source path.
    EXPECT_EQ(m_host.notices, (std::vector<std::string>{"Cannot open: " + Path("bad.pptx")}));
    EXPECT_EQ(SavedSlides(), 2);
    const auto lines = LogLines();
    // This is the line right after bad.pptx's "Treat file" line.
    EXPECT_EQ(lines.at(1), "DT-Cannot open: " + Path("bad.pptx"));
}

TEST_F(MergeEngineTest, FailingSlideIsNamedWithItsCauseAndFailsItsSource)
{
    // Slide 2 of 3 fails to copy, so slides 1 and 3 are merged: 2 saved and 1 lost.
    m_script.sources = {{"a.pptx", {.slides = 3, .failingSlide = 2}}};
    Merge({"a.pptx"}, 1, ".ppsx");
    EXPECT_EQ(m_job.mergeFailed, 1);
    EXPECT_EQ(m_host.statuses[0], (Statuses{"Merging...", "Error"}));
    EXPECT_EQ(SavedSlides(), 2) << "the other slides are merged";
    EXPECT_EQ(m_host.done, (std::vector<std::string>{"0: 2 merged, 1 lost"}));
    ASSERT_EQ(m_host.errors.size(), 1u);
    // rfind at 0 checks that the message starts with the slide, the source and "was left out: ";
    // the cause after that is free.
    EXPECT_EQ(m_host.errors[0].rfind("slide 2 of " + Path("a.pptx") + " was left out: ", 0), 0u) << m_host.errors[0];
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "DT->Treat file:" + Path("a.pptx"));
    EXPECT_EQ(lines[1], "DT-Slide: 1");
    // The error is logged in place of the failed slide's line, between slides 1 and 3.
    EXPECT_EQ(lines[2], "  Exceptional:" + m_host.errors[0]);
    EXPECT_EQ(lines[3], "DT-Slide: 3");
}

TEST_F(MergeEngineTest, FormattingAfterAFailedSlideGoesOntoTheRightCopy)
{
    // Keep mode with slides that follow the master, so only design and colour scheme are carried
    // onto each pasted slide.
    m_script.sources = {{"a.pptx", {.slides = 3, .failingSlide = 2, .followMaster = true}}};
    Merge({"a.pptx"}, 0, ".ppsx");
    EXPECT_EQ(m_job.mergeFailed, 1);
    EXPECT_EQ(SavedSlides(), 2);
    // Slide 3 is output slide 2; its design is carried and its line written.
    EXPECT_EQ(std::count(m_script.calls.begin(), m_script.calls.end(), "SetDesign"), 2);
    EXPECT_EQ(LogLines().back(), "DT-Slide: 3");
}

TEST_F(MergeEngineTest, SourceAndSlideLoopFailuresAreLoggedAsExceptional)
{
    struct Case {
        SourceScript script;
        Statuses statuses;
        int progress;
    };
    const Case cases[] = {
        // Slides.Count fails under the source handler: the status stays "Merging...".
        {{.countFails = true}, {"Merging..."}, 0},
        // Close fails under the slide-loop handler: the row ends in "Error".
        {{.slides = 1, .closeFails = true}, {"Merging...", "Error"}, 100},
    };
    for (const auto& c : cases) {
        // Host, script and log are reset so each case is judged alone; Merge itself refills the
        // job's sources.
        m_host = {};
        m_script = {};
        fs::remove(m_dir / "Eventlog.txt");
        m_script.sources = {{"a.pptx", c.script}};
        Merge({"a.pptx"}, 1, ".ppsx");
        EXPECT_EQ(m_job.mergeFailed, 1);
        EXPECT_EQ(m_job.workerRunning, 0);
        EXPECT_EQ(m_host.statuses[0], c.statuses);
        // Progress stays 0 when the count cannot be read, and reaches 100 when only Close fails.
        EXPECT_EQ(m_job.progressPercent, c.progress);
        const auto lines = LogLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("  Exceptional:", 0), 0u) << lines.back();
    }
}

TEST_F(MergeEngineTest, FailingFormattingStepIsIgnoredAndTheNextStepsFollow)
{
    m_script.sources = {{"a.pptx", {.slides = 1, .fillType = FillSolid}}};
    // SetDesign throws on the only slide; every later step must still run, in the same order.
    m_script.failingMembers = {"SetDesign"};
    Merge({"a.pptx"}, 0, ".ppsx");
    EXPECT_EQ(m_job.mergeFailed, 0);
    EXPECT_EQ(m_host.statuses[0], (Statuses{"Merging...", "Success"}));
    // A solid fill on a slide that does not follow the master runs each background step:
    // visibility, both colours, the transparency reset, then Solid.
    const std::vector<std::string> expected{"SetDesign", "SetColorScheme", "SetFollowMasterBackground",
                                            "Fill.SetVisible", "Fill.SetForeColor", "Fill.SetBackColor",
                                            "Fill.SetTransparency", "Fill.Solid"};
    auto first = std::find(m_script.calls.begin(), m_script.calls.end(), "SetDesign");
    // The comparison starts at the first SetDesign, since the Open and Paste calls come before it.
    EXPECT_EQ(std::vector<std::string>(first, first + expected.size()), expected);
    EXPECT_EQ(LogLines().back(), "DT-Slide: 1");
}

TEST_F(MergeEngineTest, BackgroundIsCarriedByFillKind)
{
    struct Case {
        std::int32_t fillType;
        bool followMaster;
        std::vector<std::string> lastCalls;
    };
    // The expected calls echo FakeFill's fixed values. For a picture background on output slide 3,
    // the exported file is 3.png, wrapped in hiding and showing the shapes.
    const Case cases[] = {
        {FillPatterned, false, {"Fill.Patterned(5)"}},
        {FillGradient, false, {"Fill.TwoColorGradient(1,2)"}},
        {FillTextured, false, {"Fill.PresetTextured(7)"}},
        {FillPicture, false, {"Shapes.Hide", "MasterShapes.Hide", "Export(3.png,png)", "Fill.UserPicture(3.png)",
                              "MasterShapes.Show", "Shapes.Show"}},
        // A slide that follows the master gets only design and colour scheme.
        {FillPicture, true, {"SetDesign", "SetColorScheme"}},
    };
    for (const auto& c : cases) {
        m_script = {};
        m_script.sources = {{"a.pptx", {.slides = 2}}, {"b.pptx", {.slides = 1, .followMaster = c.followMaster, .fillType = c.fillType}}};
        // a's two slides follow the master and add only design and colour scheme, so b's single
        // slide is output slide 3, the one these cases look at.
        m_script.sources["a.pptx"].followMaster = true;
        Merge({"a.pptx", "b.pptx"}, 0);
        // The last calls before the second source is closed belong to output slide 3.
        auto close = std::find(m_script.calls.begin(), m_script.calls.end(), "Close(b.pptx)");
        ASSERT_NE(close, m_script.calls.end());
        // The tail ends just before Close(b.pptx) and is as long as the expected calls.
        std::vector<std::string> tail(close - c.lastCalls.size(), close);
        EXPECT_EQ(tail, c.lastCalls) << c.fillType;
    }
}

TEST_F(MergeEngineTest, DestinationFormattingOnlyCopiesAndPastes)
{
    // Destination mode with a picture background still gives only open, paste, save, quit and
    // close calls.
    m_script.sources = {{"a.pptx", {.slides = 2, .fillType = FillPicture}}};
    Merge({"a.pptx"}, 1, ".ppsx");
    for (const auto& call : m_script.calls)
        EXPECT_TRUE(call.rfind("Paste", 0) == 0 || call.rfind("Open", 0) == 0 || call == "Add" ||
                    call == "SaveAs" || call == "Quit" || call.rfind("Close", 0) == 0)
            << call;
}

TEST_F(MergeEngineTest, FailedSaveFailsTheJobAndStillEndsTheWorker)
{
    // Value 1 fails the save of the empty output, and 2 the save of the merged one.
    for (int failingSave : {1, 2}) {
        m_script = {};
        m_host = {};
        m_script.sources = {{"a.pptx", {.slides = 1}}};
        m_script.failingSaveAs = failingSave;
        Merge({"a.pptx"}, 1, ".ppsx");
        EXPECT_EQ(m_job.mergeFailed, 1) << failingSave;
        EXPECT_EQ(m_job.workerRunning, 0);
        // Whichever save fails, the hide timer is switched off last.
        EXPECT_EQ(m_host.events.back(), "hide off");
        EXPECT_EQ(std::count(m_script.calls.begin(), m_script.calls.end(), "Quit"), 0)
            << "the job handler makes no Quit calls";
    }
    // The first save failing means no source was even started.
    m_script = {};
    m_host = {};
    m_script.sources = {{"a.pptx", {.slides = 1}}};
    m_script.failingSaveAs = 1;
    Merge({"a.pptx"}, 1, ".ppsx");
    EXPECT_TRUE(m_host.statuses.empty());
}

// Once the merged output is saved it stands: an application that will not quit
// or a saving notice that will not close is logged and reported as a warning,
// the output stays with every slide, and the job counts as written.
TEST_F(MergeEngineTest, FailureAfterTheFinalSaveKeepsTheOutput)
{
    // When Quit fails in both applications there are two warnings, source application first; a
    // notice that throws on closing gives one.
    struct Case {
        const char* name;
        std::set<std::string> failingMembers;
        bool overlayFails;
        std::vector<std::string> warned;  // the start of each warning, in order
    };
    const Case cases[] = {
        {"both quits fail", {"Quit"}, false,
         {"quitting the source application failed after the output was saved (it is kept): Quit failed",
          "quitting the target application failed after the output was saved (it is kept): Quit failed"}},
        {"the notice does not close", {}, true,
         {"closing the saving notice failed after the output was saved (it is kept): the window is gone"}},
    };
    // A bare host in which only CloseSavingOverlay can fail. Only job errors are kept, because
    // none may arrive.
    struct OverlayHost final : MergeHost {
        bool fails = false;
        std::vector<std::string> jobErrors;
        void SetRowStatus(int, const std::string&) override {}
        void RefreshList() override {}
        void SetProgressTimer(bool) override {}
        void SetHideTimer(bool) override {}
        void ShowSavingOverlay() override {}
        void CloseSavingOverlay() override
        {
            if (fails)
                throw std::runtime_error("the window is gone");
        }
        void ShowNotice(const std::string&) override {}
        void ReportJobError(const std::string& message) override { jobErrors.push_back(message); }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_script = {};
        JobState job;
        fs::remove(m_dir / "Eventlog.txt");
        m_script.sources = {{"a.pptx", {.slides = 2}}, {"b.pptx", {.slides = 1}}};
        m_script.failingMembers = c.failingMembers;
        OverlayHost host;
        host.fails = c.overlayFails;
        job.sourcePaths = {Path("a.pptx"), Path("b.pptx")};
        job.sourceRows = {"0", "1"};
        job.formattingMode = 1;
        job.outputPath = Path("Combined.pptx");
        // Here the process names and the notice prefix are empty, and the test folder itself
        // serves as the temp folder.
        MergeContext context{job, host, *m_log, m_processes,
                             [this] { return std::make_unique<FakeApplication>(m_script); }, {}, "", m_dir, {}};
        RunMergeWorker(context);

        EXPECT_EQ(job.workerRunning, 0);
        EXPECT_EQ(job.mergeFailed, 0);
        EXPECT_TRUE(host.jobErrors.empty()) << host.jobErrors.front();
        EXPECT_TRUE(job.report.jobError.empty()) << job.report.jobError;
        EXPECT_TRUE(job.report.written);
        ASSERT_TRUE(fs::exists(job.outputPath)) << "the saved output was removed";
        std::ifstream saved(job.outputPath);
        // FakePresentation::SaveAs wrote "slides 3": a's 2 slides plus b's 1.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "slides 3");
        ASSERT_EQ(job.report.warnings.size(), c.warned.size());
        for (std::size_t i = 0; i < c.warned.size(); ++i) {
            EXPECT_EQ(job.report.warnings[i], c.warned[i]);
            // Each warning must also be in the log, prefixed "  Warning:".
            const auto lines = LogLines();
            EXPECT_NE(std::find(lines.begin(), lines.end(), "  Warning:" + c.warned[i]), lines.end())
                << c.warned[i];
        }
    }
}

// A stopped job saves nothing more and quits both applications. The empty
// presentation it saved at the start goes; a file saved under the name since by
// anyone else (the application itself) stays.
TEST_F(MergeEngineTest, StopBetweenSourcesRemovesItsEmptyOutputAndQuitsBoth)
{
    for (const bool savedSince : {false, true}) {
        SCOPED_TRACE(savedSince ? "saved under the name since" : "as the run saved it");
        m_script = {};
        // Three sources, so the stop after the first leaves two that must not start.
        m_script.sources = {{"a.pptx", {.slides = 2}}, {"b.pptx", {.slides = 2}}, {"c.pptx", {.slides = 2}}};
        const fs::path output = Path("Combined.ppsx");
        fs::remove(output);
        // The host stops the job as soon as the first source succeeds.
        struct StoppingHost final : MergeHost {
            JobState* job = nullptr;
            fs::path saveOver;
            std::map<int, Statuses> statuses;
            void SetRowStatus(int row, const std::string& status) override
            {
                statuses[row].push_back(status);
                if (status == "Success") {
                    // Appending changes the output after the run saved it, so it is no longer the
                    // file the run wrote.
                    if (!saveOver.empty())
                        std::ofstream(saveOver, std::ios::app) << " and saved again";
                    job->abortRequested = 1;
                    job->stopRequested = 1;
                }
            }
            void RefreshList() override {}
            void SetProgressTimer(bool) override {}
            void SetHideTimer(bool) override {}
            void ShowSavingOverlay() override { ADD_FAILURE() << "a stopped job saves nothing"; }
            void CloseSavingOverlay() override {}
            void ShowNotice(const std::string&) override {}
        } host;
        host.job = &m_job;
        if (savedSince)
            host.saveOver = output;
        m_job.abortRequested = 0;
        m_job.stopRequested = 0;
        m_job.sourcePaths = {Path("a.pptx"), Path("b.pptx"), Path("c.pptx")};
        m_job.sourceRows = {"0", "1", "2"};
        m_job.formattingMode = 1;
        m_job.outputPath = output.string();
        MergeContext context{m_job, host, *m_log, m_processes,
                             [this] { return std::make_unique<FakeApplication>(m_script); }, {}, "", m_dir, {}};
        RunMergeWorker(context);

        EXPECT_EQ(m_job.workerRunning, 0);
        EXPECT_EQ(host.statuses[0], (Statuses{"Merging...", "Success"}));
        EXPECT_EQ(host.statuses.count(1), 0u);
        EXPECT_EQ(host.statuses.count(2), 0u);
        EXPECT_EQ(m_script.savedSlides[output.string()], 0) << "saved once, as the empty presentation";
        EXPECT_EQ(std::count(m_script.calls.begin(), m_script.calls.end(), "SaveAs"), 1);
        // Both applications quit even though the job stopped.
        EXPECT_EQ(std::count(m_script.calls.begin(), m_script.calls.end(), "Quit"), 2);
        // The empty output is removed only while it is still the file the run saved.
        EXPECT_EQ(fs::exists(output), savedSince);
        EXPECT_FALSE(m_job.report.written);
    }
}

// Stop pressed once the output is saved in full stops nothing: the output
// stays, the report says it was written, and the job says it was saved.
TEST_F(MergeEngineTest, StopAfterTheFinalSaveKeepsTheOutput)
{
    // The stop arrives while the saving notice closes, which happens after the final save.
    struct LateStopHost final : MergeHost {
        JobState* job = nullptr;
        void SetRowStatus(int, const std::string&) override {}
        void RefreshList() override {}
        void SetProgressTimer(bool) override {}
        void SetHideTimer(bool) override {}
        void ShowSavingOverlay() override {}
        void CloseSavingOverlay() override
        {
            job->abortRequested = 1;
            job->stopRequested = 1;
        }
        void ShowNotice(const std::string&) override {}
    } host;
    m_script.sources = {{"a.pptx", {.slides = 2}}, {"b.pptx", {.slides = 1}}};
    JobState job;
    host.job = &job;
    job.sourcePaths = {Path("a.pptx"), Path("b.pptx")};
    job.sourceRows = {"0", "1"};
    job.formattingMode = 1;
    job.outputPath = Path("Combined.pptx");
    MergeContext context{job, host, *m_log, m_processes,
                         [this] { return std::make_unique<FakeApplication>(m_script); }, {}, "", m_dir, {}};
    RunMergeWorker(context);

    EXPECT_EQ(job.stopRequested, 1);
    // outputSaved and report.written stay set even though stopRequested is 1.
    EXPECT_EQ(job.outputSaved, 1);
    EXPECT_EQ(job.mergeFailed, 0);
    EXPECT_TRUE(job.report.written);
    ASSERT_TRUE(fs::exists(job.outputPath));
    std::ifstream saved(job.outputPath);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "slides 3");
}

TEST_F(MergeEngineTest, SingleSourceOfTheOutputTypeIsCopiedByteForByte)
{
    // The explicit length keeps the embedded NUL byte, which the C-string constructor would stop
    // at; the bytes need not form a real package.
    const std::string bytes("PK\x03\x04 any bytes \0\xff", 18);
    std::ofstream(m_dir / "Deck.PPTX", std::ios::binary) << bytes;
    // One source whose extension is in capitals still matches the .pptx output, so it is copied
    // rather than merged.
    Merge({"Deck.PPTX"}, 0, ".pptx");

    EXPECT_EQ(m_job.mergeFailed, 0);
    EXPECT_EQ(m_job.workerRunning, 0);
    EXPECT_EQ(m_job.progressPercent, 100);
    EXPECT_EQ(m_host.statuses[0], (Statuses{"Merging...", "Success"}));
    std::ifstream in(m_job.outputPath, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    EXPECT_TRUE(m_script.calls.empty()) << "no application is involved";
    EXPECT_TRUE(m_processes.ended.empty());
    EXPECT_FALSE(fs::exists(m_dir / "Eventlog.txt")) << "nothing is logged";
    // Bytes whose slides cannot be counted: merged, without slide numbers.
    EXPECT_EQ(m_job.report.sources.at(0).outcome, SourceReport::Outcome::Merged);
}

// The report of a copied deck says what the copy holds: every one of its slides.
TEST_F(MergeEngineTest, ASingleSourceCopiedIsReportedMergedWithItsSlides)
{
    // A real package with three slides, so the report can count the copy's slides.
    fixtures::writeZip(m_dir / "Deck.pptx", fixtures::items(fixtures::presentationWithSlides(3)));
    Merge({"Deck.pptx"}, 0, ".pptx");

    EXPECT_TRUE(m_script.calls.empty()) << "copied, not merged";
    EXPECT_EQ(m_job.mergeFailed, 0);
    const SourceReport& report = m_job.report.sources.at(0);
    EXPECT_EQ(report.outcome, SourceReport::Outcome::Merged);
    EXPECT_EQ(report.slideCount, 3);
    // Every slide of the copy, 1 to 3, counts as taken.
    EXPECT_EQ(report.slidesTaken, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(m_host.done, (std::vector<std::string>{"0: 3 merged, 0 lost"}));
    EXPECT_TRUE(m_job.report.written);
}

// A deck without slides adds nothing, not even its title slide, and succeeds;
// a range asked of it selects none of its slides and fails it.
TEST_F(MergeEngineTest, ADeckWithoutSlidesAddsNothingAndSucceeds)
{
    // Only ranged.pptx gets a range ("1-2"); the other two take every slide. Dividers add a title
    // slide before a source only when it contributes slides.
    m_script.sources = {{"a.pptx", {.slides = 2}}, {"empty.pptx", {.slides = 0}}, {"ranged.pptx", {.slides = 0}}};
    m_job.sourceSlides = {SlideSelection(), SlideSelection(), SlideSelection::Parse("1-2")};
    m_job.options.dividers = true;
    Merge({"a.pptx", "empty.pptx", "ranged.pptx"});

    EXPECT_EQ(SavedSlides(), 3) << "a's title slide and its two slides";
    EXPECT_EQ(std::count(m_script.calls.begin(), m_script.calls.end(), "AddTitleSlide(empty)"), 0);
    const auto& sources = m_job.report.sources;
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[1].outcome, SourceReport::Outcome::Merged);
    EXPECT_EQ(sources[1].cause, "");
    EXPECT_EQ(m_host.statuses[1], (Statuses{"Merging...", "Success"}));
    EXPECT_EQ(sources[2].outcome, SourceReport::Outcome::Failed);
    // Said plainly: the deck has no slides, so the range takes none.
    EXPECT_EQ(sources[2].cause, Path("ranged.pptx") + ": the presentation has no slides, so slides 1-2 select none");
    // Given the path, CauseBesideName returns the cause without its leading path and colon.
    EXPECT_EQ(CauseBesideName(sources[2].cause, Path("ranged.pptx")),
              "the presentation has no slides, so slides 1-2 select none");
    // Joining path, cause and range must not leave a double space in any reported error.
    for (const std::string& error : m_host.errors)
        EXPECT_EQ(error.find("  "), std::string::npos) << error;
    EXPECT_EQ(m_host.statuses[2].back(), "Error");
}

// Only a legacy deck that was opened, and so converted, is reported converted;
// one that could not be opened (encrypted, damaged) was not.
TEST_F(MergeEngineTest, OnlyALegacyDeckThatOpenedIsReportedConverted)
{
    // Two legacy decks that open, one that does not, and a .pptx that needs no conversion.
    m_script.sources = {{"old.ppt", {.slides = 2}}, {"locked.ppt", {.failingOpens = 2}},
                        {"show.pps", {.slides = 1}}, {"new.pptx", {.slides = 1}}};
    Merge({"old.ppt", "locked.ppt", "show.pps", "new.pptx"});

    const auto& sources = m_job.report.sources;
    ASSERT_EQ(sources.size(), 4u);
    const struct {
        SourceReport::Outcome outcome;
        bool converted;
    } expected[] = {{SourceReport::Outcome::Merged, true},
                    {SourceReport::Outcome::Failed, false},
                    {SourceReport::Outcome::Merged, true},
                    {SourceReport::Outcome::Merged, false}};
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i].path);
        EXPECT_EQ(sources[i].outcome, expected[i].outcome);
        EXPECT_EQ(sources[i].converted, expected[i].converted);
        // The summary line mentions conversion exactly when the report flags it.
        EXPECT_EQ(ReportSummaryLine(sources[i]).find("converted") != std::string::npos, expected[i].converted);
    }
}

TEST_F(MergeEngineTest, FailedSingleFileCopyFailsTheJobAndLeavesNoPartialFile)
{
    // The run reserved the name; a failed copy gives it up again.
    const std::string reserved = ReserveOutputFile(PathFlavour::Posix, Path("Combined.pptx"));
    // missing.pptx is neither scripted nor on disk, so the single-source copy fails.
    Merge({"missing.pptx"}, 0, ".pptx");
    EXPECT_EQ(m_job.mergeFailed, 1);
    EXPECT_EQ(m_job.workerRunning, 0);
    // The row never leaves "Merging...", because the failure is reported as a job error.
    EXPECT_EQ(m_host.statuses[0], (Statuses{"Merging..."}));
    EXPECT_FALSE(fs::exists(reserved));
    // Besides the log, only entries without an extension, such as the temp folder, may remain; no
    // partial copy is left.
    for (const auto& entry : fs::directory_iterator(m_dir))
        EXPECT_TRUE(entry.path().extension() == "" || entry.path().filename() == "Eventlog.txt") << entry.path();
    ASSERT_EQ(m_host.jobErrors.size(), 1u);
    EXPECT_NE(m_host.jobErrors[0].find(Path("missing.pptx")), std::string::npos) << m_host.jobErrors[0];
    // The log holds nothing but the job error.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"  Exceptional:" + m_host.jobErrors[0]}));
}

TEST_F(MergeEngineTest, BackendIsToldEverySourceOnceBeforeAnyIsOpened)
{
    m_script.sources = {{"a.ppt", {.slides = 1}}, {"b.pptx", {.slides = 2}}, {"c.pps", {.slides = 1}}};
    std::vector<std::vector<std::string>> told;
    std::size_t callsBefore = 0;
    std::function<bool()> stopped;
    // The callback records the paths, counts the Open calls made so far, and keeps the stop check
    // for later.
    m_prepareSources = [&](const std::vector<std::string>& paths, std::function<bool()> check) {
        told.push_back(paths);
        callsBefore = std::count_if(m_script.calls.begin(), m_script.calls.end(),
                                    [](const std::string& call) { return call.find("Open") != std::string::npos; });
        stopped = std::move(check);
    };
    Merge({"a.ppt", "b.pptx", "c.pps"});
    EXPECT_EQ(told, (std::vector<std::vector<std::string>>{{Path("a.ppt"), Path("b.pptx"), Path("c.pps")}}));
    EXPECT_EQ(callsBefore, 0u);
    // 1 + 2 + 1 slides.
    EXPECT_EQ(SavedSlides(), 4);
    // The check follows the job's stop request.
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped());
    // Setting abortRequested alone turns the check true.
    m_job.abortRequested = 1;
    EXPECT_TRUE(stopped());
}

TEST_F(MergeEngineTest, SingleSourceThatIsNotWhatItSaysIsNotCopied)
{
    // The content disagrees with the extension. The check rejects the file regardless, and its
    // message becomes the source's error.
    std::ofstream(m_dir / "a.pptx") << "%PDF-1.4";
    m_checkSource = [](const std::string& path) { throw std::runtime_error(path + ": not a presentation"); };
    const std::string reserved = ReserveOutputFile(PathFlavour::Posix, Path("Combined.pptx"));
    Merge({"a.pptx"}, 0, ".pptx");
    EXPECT_EQ(m_job.mergeFailed, 1);
    EXPECT_FALSE(fs::exists(reserved));
    EXPECT_EQ(m_host.errors, (std::vector<std::string>{Path("a.pptx") + ": not a presentation"}));
}

// Slides the final save left out (their file changed after they were pasted)
// are lost to their source after all, by their place among its pasted slides.
TEST_F(MergeEngineTest, SlidesTheSaveLeftOutAreLostToTheirSource)
{
    // a has slides 1 to 4 and takes 2-4, pasting slides 2, 3 and 4. The note drops positions 1 and
    // 3 among those, which are slides 2 and 4, leaving slide 3 taken; b is untouched.
    m_script.sources = {{"a.pptx", {.slides = 4}}, {"b.pptx", {.slides = 2}}};
    m_job.sourceSlides = {SlideSelection::Parse("2-4")};
    const std::string cause = "the file " + Path("a.pptx") + " was changed or replaced while the merge was using it";
    m_script.notes = {{Path("a.pptx"), kNoteSlidesDropped, 2, cause, {1, 3}}};
    Merge({"a.pptx", "b.pptx"});

    const auto& sources = m_job.report.sources;
    EXPECT_EQ(sources[0].slidesTaken, (std::vector<int>{3}));
    EXPECT_EQ(sources[0].slidesLost, (std::vector<int>{2, 4}));
    EXPECT_EQ(sources[0].outcome, SourceReport::Outcome::Partly);
    EXPECT_EQ(sources[0].cause, "slides 2, 4 of " + Path("a.pptx") + " left out when saving: " + cause);
    // The note is folded into the cause rather than kept among the notes.
    EXPECT_TRUE(sources[0].notes.empty());
    EXPECT_EQ(m_host.statuses[0].back(), "Error");
    EXPECT_EQ(sources[1].outcome, SourceReport::Outcome::Merged);
    // One source merged only in part fails the job, yet the output is still written.
    EXPECT_EQ(m_job.mergeFailed, 1);
    EXPECT_TRUE(m_job.report.written);
}

// A deck that opens but has a damaged part is not copied as it is, which would
// write the damaged part: it is merged slide by slide like any other source.
TEST_F(MergeEngineTest, ASingleSourceWithADamagedPartIsMergedNotCopied)
{
    m_script.sources = {{"a.pptx", {.slides = 2}}};
    std::ofstream(m_dir / "a.pptx") << "bytes";
    m_checkSource = [](const std::string& path) {
        // The check reports a damaged part, not a wrong file, so the source is merged through the
        // fake, which knows nothing of the damage.
        throw DamagedPartError("is not well-formed XML", path, "/ppt/slideLayouts/slideLayout1.xml");
    };
    Merge({"a.pptx"}, 0, ".pptx");
    EXPECT_EQ(SavedSlides(), 2);
    EXPECT_EQ(m_job.mergeFailed, 0);
    EXPECT_EQ(m_job.report.sources.at(0).outcome, SourceReport::Outcome::Merged);
    EXPECT_EQ(m_job.report.sources.at(0).slidesTaken, (std::vector<int>{1, 2}));
    EXPECT_EQ(m_host.statuses[0].back(), "Success");
}

TEST_F(MergeEngineTest, FailedSaveRemovesOnlyWhatTheRunWroteAndSaysWhy)
{
    // Reserved by this run: the empty presentation saved over it goes with the
    // failed final save. A file someone else put under the name stays.
    for (const bool ours : {true, false}) {
        SCOPED_TRACE(ours ? "reserved by the run" : "put there by someone else");
        m_script = {};
        m_host = {};
        m_script.sources = {{"a.pptx", {.slides = 1}}};
        m_script.failingSaveAs = 2;
        const fs::path output = m_dir / "Combined.ppsx";
        fs::remove(output);
        if (ours)
            ReserveOutputFile(PathFlavour::Posix, output.string());
        else
            std::ofstream(output) << "someone else's";
        Merge({"a.pptx"}, 1, ".ppsx");
        EXPECT_EQ(m_job.mergeFailed, 1);
        // The output is removed only when this run reserved the name.
        EXPECT_EQ(fs::exists(output), !ours);
        ASSERT_EQ(m_host.jobErrors.size(), 1u);
        // The failed save is logged last, as the job error.
        EXPECT_EQ(LogLines().back(), "  Exceptional:" + m_host.jobErrors[0]);
    }
}

TEST_F(MergeEngineTest, EscapingErrorIsLoggedByTheWorkerWhichStillEnds)
{
    // Every status update throws a std::runtime_error rather than an AutomationError, so the
    // worker's own handler is what logs it.
    struct ThrowingHost final : MergeHost {
        void SetRowStatus(int, const std::string&) override { throw std::runtime_error("window gone"); }
        void RefreshList() override {}
        void SetProgressTimer(bool) override {}
        void SetHideTimer(bool) override {}
        void ShowSavingOverlay() override {}
        void CloseSavingOverlay() override {}
        void ShowNotice(const std::string&) override {}
    } host;
    std::ofstream(m_dir / "a.pptx") << "x";
    m_job.sourcePaths = {Path("a.pptx")};
    m_job.sourceRows = {"0"};
    m_job.outputPath = Path("Combined.pptx");
    // No application factory is given; the first status update throws before one could be needed.
    MergeContext context{m_job, host, *m_log, m_processes, {}, {}, "", m_dir, {}};
    RunMergeWorker(context);
    EXPECT_EQ(m_job.workerRunning, 0);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"DT->Message:Treatment document error[0011]."}));
}

} // namespace
} // namespace tavisk

namespace tavisk {
namespace {

// Slide ranges, dividers and the PDF copy, and what the report says of each source.
TEST_F(MergeEngineTest, ChosenSlidesWithDividersAndTheReportOfEachSource)
{
    // a (5 slides) takes "4-,2", giving 4, 5, 2. b (3 slides) takes "2,9", giving only 2, since 9
    // is past the end. c (2 slides) takes "3-", which selects none, so c fails and gets no title
    // slide. d has no entry in sourceSlides and takes both its slides.
    m_script.sources = {{"a.pptx", {.slides = 5}}, {"b.pptx", {.slides = 3}}, {"c.pptx", {.slides = 2}},
                        {"d.pptx", {.slides = 2}}};
    m_job.sourceSlides = {SlideSelection::Parse("4-,2"), SlideSelection::Parse("2,9"), SlideSelection::Parse("3-")};
    m_job.options.dividers = true;
    m_job.options.pdfPath = Path("Combined.pdf");
    Merge({"a.pptx", "b.pptx", "c.pptx", "d.pptx"});

    std::vector<std::string> steps;
    for (const std::string& call : m_script.calls) {
        // Only pastes, title slides and the PDF export are kept, in call order.
        if (call.rfind("Paste", 0) == 0 || call.rfind("AddTitle", 0) == 0 || call == "ExportPdf")
            steps.push_back(call);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"AddTitleSlide(a)", "Paste(4)", "Paste(5)", "Paste(2)",
                                               "AddTitleSlide(b)", "Paste(2)", "AddTitleSlide(d)", "Paste(1)",
                                               "Paste(2)", "ExportPdf"}));
    // Title a + 3, title b + 1, title d + 2 = 9.
    EXPECT_EQ(SavedSlides(), 9);

    const auto& sources = m_job.report.sources;
    ASSERT_EQ(sources.size(), 4u);
    EXPECT_EQ(sources[0].slidesTaken, (std::vector<int>{4, 5, 2}));
    EXPECT_EQ(sources[0].outcome, SourceReport::Outcome::Merged);
    // A range past the end takes what there is and says so.
    EXPECT_EQ(sources[1].slidesTaken, (std::vector<int>{2}));
    EXPECT_EQ(sources[1].outcome, SourceReport::Outcome::Merged);
    ASSERT_EQ(sources[1].remarks.size(), 1u);
    EXPECT_NE(sources[1].remarks[0].find("past the last slide"), std::string::npos) << sources[1].remarks[0];
    // A range that selects none of the slides there are fails its source.
    EXPECT_EQ(sources[2].outcome, SourceReport::Outcome::Failed);
    EXPECT_NE(sources[2].cause.find("select none of the 2 slides"), std::string::npos) << sources[2].cause;
    EXPECT_EQ(m_host.statuses[2].back(), "Error");
    EXPECT_EQ(sources[3].slidesTaken, (std::vector<int>{1, 2}));
    EXPECT_EQ(m_job.mergeFailed, 1);
    EXPECT_TRUE(m_job.report.written);
}

// The slides the window's show view lists are the ones the engine merges, in
// the same order: title slides, ranges, ranges past the end or taking none, a
// deck without slides, the same file twice.
TEST_F(MergeEngineTest, ResultSlidesListWhatTheEngineMerges)
{
    // The cases cover ranges past the end, ranges taking none, a deck without slides and the same
    // file twice, with and without dividers.
    const struct {
        std::vector<std::pair<std::string, const char*>> sources; // name, range (nullptr: every slide)
        bool dividers;
    } cases[] = {
        {{{"a.pptx", "4-,2"}, {"b.pptx", "2,9"}, {"c.pptx", "3-"}, {"d.pptx", nullptr}}, true},
        {{{"a.pptx", nullptr}, {"empty.pptx", nullptr}, {"b.pptx", "3"}}, true},
        {{{"a.pptx", "1-2"}, {"b.pptx", nullptr}, {"a.pptx", "5,3"}}, false},
        {{{"a.pptx", "5"}, {"d.pptx", "2,1"}}, false},
    };
    const std::map<std::string, int> counts{{"a.pptx", 5}, {"b.pptx", 3}, {"c.pptx", 2}, {"d.pptx", 2},
                                            {"empty.pptx", 0}};
    for (const auto& c : cases) {
        // Each case gets a fresh script and report, and every known file is scripted with its
        // count so any name can appear in any case.
        m_script = Script();
        for (const auto& [name, count] : counts)
            m_script.sources[name] = {.slides = count};
        m_job.report = MergeReport();
        m_job.options.dividers = c.dividers;
        m_job.sourceSlides.clear();
        std::vector<std::string> names;
        std::vector<ResultSource> job;
        for (const auto& [name, range] : c.sources) {
            const SlideSelection slides = range != nullptr ? SlideSelection::Parse(range) : SlideSelection();
            m_job.sourceSlides.push_back(slides);
            names.push_back(name);
            // The listing is built from the same selection and slide count the engine merges with.
            job.push_back({Path(name), true, slides, counts.at(name)});
        }
        fs::remove(Path("Combined.pptx"));
        Merge(names);

        std::vector<std::string> merged;
        for (const std::string& call : m_script.calls) {
            if (call.rfind("Paste", 0) == 0 || call.rfind("AddTitle", 0) == 0)
                merged.push_back(call);
        }
        std::vector<std::string> listed;
        int last = 0;
        // Each listed slide is turned into the call the engine would make: a title slide through
        // TitleSlideText of its group's path, and a slide by its number in the source. Output
        // numbers must run 1, 2, 3 and so on without gaps.
        for (const ResultGroup& group : ResultSlides(job, m_job.options, std::nullopt)) {
            for (const ResultSlide& slide : group.slides) {
                listed.push_back(slide.kind == ResultSlide::Kind::Title
                                     ? "AddTitleSlide(" + TitleSlideText(group.path) + ")"
                                     : "Paste(" + std::to_string(slide.slide) + ")");
                EXPECT_EQ(slide.number, ++last);
            }
        }
        EXPECT_EQ(listed, merged) << names.size() << " sources, " << c.sources.front().second;
        // The last listed number is the output's slide count.
        EXPECT_EQ(SavedSlides(), last);
    }
}

// With any option the single source of the output's format is merged, not copied.
TEST_F(MergeEngineTest, ASingleSourceWithARangeIsMergedNotCopied)
{
    m_script.sources = {{"a.pptx", {.slides = 3}}};
    m_job.sourceSlides = {SlideSelection::Parse("2")};
    Merge({"a.pptx"});
    // The range makes even a single source of the output's type be merged, so only slide 2 is
    // saved.
    EXPECT_EQ(SavedSlides(), 1);
    EXPECT_EQ(m_job.report.sources.at(0).slidesTaken, (std::vector<int>{2}));
}

} // namespace
} // namespace tavisk

namespace tavisk {
namespace {

std::string Contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The output as the given password decrypts it; empty when it does not.
std::string Decrypted(const fs::path& file, const std::string& password)
{
    // value_or turns a failed decryption into an empty string.
    return EncryptedPackage::open(file, {}).decrypt(password).value_or("");
}

// A protected output is saved plain in the work folder only: under its own
// name only its encrypted form appears, merged or copied; the PDF copy is
// made from the plain one, which goes at the end; the job's passwords are
// wiped once it is done.
TEST_F(MergeEngineTest, AProtectedOutputIsWrittenEncryptedAndItsPasswordsWiped)
{
    struct Case {
        const char* name;
        std::vector<std::string> sources;
        std::string expected; // what the output decrypts to
    };
    // The merged case decrypts to the fake's "slides 5" (2 + 3). The copied case decrypts to the
    // deck's own bytes, with a length given so the NUL byte stays.
    const std::vector<Case> cases{
        {"merged", {"a.pptx", "b.pptx"}, "slides 5"},
        {"a single source copied", {"Deck.pptx"}, std::string("PK\x03\x04 deck \0\xff", 13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_script = {};
        m_script.sources = {{"a.pptx", {.slides = 2}}, {"b.pptx", {.slides = 3}}};
        // Deck.pptx is written in both cases but is read only when it is the single source.
        std::ofstream(m_dir / "Deck.pptx", std::ios::binary) << c.expected;
        fs::remove(m_dir / "Combined.pptx");
        m_job.passwords = {"source password"};
        m_job.outputPassword = "output password";
        // A PDF copy is no copy of the source as it is.
        m_job.options.pdfPath = c.sources.size() > 1 ? Path("Combined.pdf") : "";
        Merge(c.sources, 1, ".pptx");

        EXPECT_EQ(m_job.mergeFailed, 0) << m_job.report.jobError;
        EXPECT_TRUE(m_job.report.outputProtected);
        EXPECT_TRUE(m_job.report.written);
        EXPECT_EQ(Decrypted(m_job.outputPath, "output password"), c.expected);
        // The output path never appears among the fake's saves, so every plain save went to
        // another path.
        EXPECT_EQ(m_script.savedSlides.count(m_job.outputPath), 0u) << "never saved plain under its name";
        if (c.sources.size() > 1) {
            const auto pdf = std::find(m_script.calls.begin(), m_script.calls.end(), "ExportPdf");
            EXPECT_NE(pdf, m_script.calls.end());
            // Both SaveAs calls come before the export; the second is the full plain save the PDF
            // is made from.
            EXPECT_EQ(std::count(m_script.calls.begin(), pdf, "SaveAs"), 2) << "the PDF comes from the saved copy";
        }
        // The temp folder must be empty afterwards.
        EXPECT_TRUE(fs::is_empty(m_dir / "temp")) << "the plain copy goes";
        EXPECT_TRUE(m_job.passwords.empty());
        EXPECT_TRUE(m_job.outputPassword.empty());
        // No key ending in password appears in the report's JSON.
        EXPECT_EQ(ReportJson(m_job.report).find("password\""), std::string::npos);
    }
}

// Only Office Open XML packages can be protected: a .ppt output is refused
// before any source is opened, and nothing stays under its name.
TEST_F(MergeEngineTest, AProtectedLegacyOutputIsRefusedBeforeAnythingIsOpened)
{
    m_script.sources = {{"a.pptx", {.slides = 2}}};
    m_job.outputPassword = "output password";
    // A .ppt output combined with an output password.
    Merge({"a.pptx"}, 1, ".ppt");
    EXPECT_EQ(m_job.mergeFailed, 1);
    EXPECT_NE(m_job.report.jobError.find("written as .pptx, .pptm, .ppsx or .ppsm only"), std::string::npos)
        << m_job.report.jobError;
    // Not even an application is created.
    EXPECT_TRUE(m_script.calls.empty());
    EXPECT_FALSE(m_job.report.written);
    EXPECT_FALSE(m_job.report.outputProtected);
    EXPECT_FALSE(fs::exists(m_job.outputPath));
    // The password is wiped even when the job is refused.
    EXPECT_TRUE(m_job.outputPassword.empty());
}

} // namespace
} // namespace tavisk
