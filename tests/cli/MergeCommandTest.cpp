// The command-line program end to end on real decks with the native
// backend, run in process so its streams and exit codes can be read.

#include "cli/MergeCommand.h"

#include "core/LibreOfficeCheck.h"
#include "core/PackageFixtures.h"

#include "merge/automation/Automation.h"
#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/Validator.h"
#include "merge/package/Xml.h"
#include "platform/DefaultBackend.h"
#include "platform/ProcessControlLinux.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavisk::cli {
namespace {

namespace fs = std::filesystem;

// The deck folder from the build. Every source path below is built from it and every slide count
// rests on those decks.
const fs::path kCorpus = TAVISK_DECKS_DIR;

// One in-process run of the command: its exit code and what it wrote to each stream.
struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

class MergeCommandTest : public ::testing::Test {
protected:
    // Points the state, home and temp folders into the test's own folder, so the event log, the
    // default output folder and work files stay there. The program folder is the build's, where
    // the program's own files lie.
    void SetUp() override
    {
        m_root = fs::temp_directory_path() /
                 ("tavisk-cli-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "state");
        fs::create_directories(m_root / "home");
        fs::create_directories(m_root / "temp");
        m_env.programFolder = TAVISK_BIN_DIR;
        m_env.stateFolder = m_root / "state";
        m_env.homeFolder = m_root / "home";
        m_env.tempFolder = m_root / "temp";
        m_env.processes = &m_processes;
        m_env.backend = platform::DefaultMergeBackend();
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Runs the command with the fixture's shared environment, so any change a test makes to m_env
    // holds for its later runs too.
    Result Run(std::vector<std::string> args)
    {
        std::ostringstream out, err;
        const int code = RunMergeCommand(args, m_env, out, err);
        return {code, out.str(), err.str()};
    }
    // The -o folder. It does not exist until a run writes into it, which the refusal tests rely
    // on.
    std::string Out() const { return (m_root / "out").string(); }
    // Opens the deck read-only through the backend's application and counts its slides.
    std::int32_t SlideCount(const std::string& path)
    {
        auto app = m_env.backend.createApplication();
        return app->Presentations()->Open(path, true)->Slides()->Count();
    }
    static std::string Corpus(const std::string& name) { return (kCorpus / name).string(); }
    // The file's bytes; an empty string when it cannot be opened.
    static std::string Text(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The files in a folder, by name.
    static std::vector<std::string> Names(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_root;
    platform::LinuxProcessControl m_processes;
    Environment m_env;
};

TEST_F(MergeCommandTest, MergesIntoCombinedAndNeverOverwrites)
{
    const std::vector<std::string> args{"--output-dir", Out(), Corpus("show-basic.ppsx"),
                                        Corpus("libreoffice-53-table.pptx")};
    // Standard output holds only the written path. Standard error holds one progress line per
    // source, "[i/n] path: Success".
    const Result first = Run(args);
    ASSERT_EQ(first.exitCode, kExitAllMerged) << first.err;
    EXPECT_EQ(first.out, (fs::path(Out()) / "Combined.pptx").string() + "\n");
    EXPECT_NE(first.err.find("[2/2] " + Corpus("libreoffice-53-table.pptx") + ": Success"), std::string::npos)
        << first.err;

    // The same arguments again: Combined.pptx exists now, so the run writes Combined1.pptx instead
    // of replacing it.
    const Result second = Run(args);
    ASSERT_EQ(second.exitCode, kExitAllMerged) << second.err;
    EXPECT_EQ(second.out, (fs::path(Out()) / "Combined1.pptx").string() + "\n");

    for (const char* name : {"Combined.pptx", "Combined1.pptx"}) {
        const std::string path = (fs::path(Out()) / name).string();
        const auto report = PackageValidator::validate(path);
        EXPECT_TRUE(report.ok()) << name << "\n" << report.text();
        // Neither source is trimmed, so each output holds every slide of both decks.
        EXPECT_EQ(SlideCount(path), SlideCount(Corpus("show-basic.ppsx")) + SlideCount(Corpus("libreoffice-53-table.pptx")));
    }
    // The event log lives in the state folder, and its lines end in CR LF.
    std::ifstream log(m_root / "state" / "Eventlog.txt");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("->Treat file:" + Corpus("show-basic.ppsx") + "\r\n"), std::string::npos);
}

// Without VerInfo.ini and the Language folder beside it (the program copied
// alone) the command line merges on its built-in copies: the English texts
// included. What is there beside it is read or refused as before.
TEST_F(MergeCommandTest, MergesWithoutItsFilesBesideIt)
{
    // An empty program folder, with neither the profile nor the language files beside it, so the
    // built-in copies are used.
    m_env.programFolder = m_root / "alone";
    fs::create_directories(m_env.programFolder);
    const std::string bad = Corpus("bad/truncated-zip.pptx");
    // A truncated deck between two good ones makes the run exit as partly failed, with the skip
    // message in the built-in English text.
    const Result alone = Run({"-v", "-o", Out(), Corpus("show-basic.ppsx"), bad, Corpus("libreoffice-53-table.pptx")});
    ASSERT_EQ(alone.exitCode, kExitSomeFailed) << alone.err;
    EXPECT_NE(alone.err.find("This presentation could not be opened and is skipped: " + bad), std::string::npos)
        << alone.err;
    const std::string output = (fs::path(Out()) / "Combined.pptx").string();
    EXPECT_TRUE(PackageValidator::validate(output).ok());
    EXPECT_EQ(SlideCount(output),
              SlideCount(Corpus("show-basic.ppsx")) + SlideCount(Corpus("libreoffice-53-table.pptx")));
    // The run leaves the program folder as empty as it found it.
    EXPECT_EQ(Names(m_env.programFolder), std::vector<std::string>{}) << "nothing is written beside the program";

    // A folder in place of VerInfo.ini is no missing file: the error of a broken installation.
    fs::create_directories(m_env.programFolder / "VerInfo.ini");
    // A folder at the profile's name is refused with the missing-file message, and nothing is
    // written.
    const Result broken = Run({"-o", Out(), Corpus("show-basic.ppsx")});
    EXPECT_EQ(broken.exitCode, kExitNothingWritten);
    EXPECT_NE(broken.err.find("Configuration file not found, please re-install the software."), std::string::npos)
        << broken.err;
    // Combined.pptx exists from the run before, so Combined1.pptx would be the next name; its
    // absence shows that the refused run wrote nothing.
    EXPECT_FALSE(fs::exists(fs::path(Out()) / "Combined1.pptx"));
}

// The engine is chosen on the command line: the native one merges (into the
// home folder's Output by default), and so does the automatic choice where no
// PowerPoint can be driven; PowerPoint is refused with the reason before
// anything is written, and any other name is a usage error.
TEST_F(MergeCommandTest, EngineIsChosenAndPowerPointRefusedWithItsReason)
{
    // Builds the backend from the parsed --engine choice before each run.
    m_env.prepareRun = [](Environment& env) {
        env.backend = platform::MergeBackendFor(platform::ParseEngineChoice(env.engine), env.tempFolder);
    };
    const std::string deck = Corpus("libreoffice-53-table.pptx");
    const Result native = Run({"--engine", "native", deck});
    ASSERT_EQ(native.exitCode, kExitAllMerged) << native.err;
    // Without -o the output goes to the Output folder under the home folder.
    EXPECT_EQ(native.out, (m_root / "home" / "Output" / "Combined.pptx").string() + "\n");
    // No --engine: the automatic choice merges here too, into the next free name.
    const Result automatic = Run({deck});
    ASSERT_EQ(automatic.exitCode, kExitAllMerged) << automatic.err;
    EXPECT_EQ(automatic.out, (m_root / "home" / "Output" / "Combined1.pptx").string() + "\n");

    // Both spellings are refused with the reason, so the engine name is read regardless of case,
    // and the output folder is never created.
    for (const char* name : {"powerpoint", "PowerPoint"}) {
        const Result refused = Run({"-o", Out(), "--engine", name, deck});
        EXPECT_EQ(refused.exitCode, kExitNothingWritten);
        EXPECT_NE(refused.err.find("cannot drive PowerPoint"), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(Out()));
    }
    // An unknown engine name is a usage error that names the option.
    const Result unknown = Run({"-o", Out(), "--engine", "keynote", deck});
    EXPECT_EQ(unknown.exitCode, kExitNothingWritten);
    EXPECT_NE(unknown.err.find("--engine"), std::string::npos) << unknown.err;
}

// A running PowerPoint is never ended unasked. The backend here stands for
// PowerPoint (it names PowerPoint's processes) and merges as the native one
// does; the processes are a fake that says which are running and records what
// is ended. --engine auto falls back to our own engine and says why,
// --engine powerpoint refuses, and --close-powerpoint ends it, logged.
TEST_F(MergeCommandTest, RunningPowerPointIsEndedOnlyWhenAskedTo)
{
    // Reports as running only the names in running. Ending a process records it in ended when it
    // is running and leaves running unchanged.
    struct FakeProcesses final : ProcessControl {
        std::vector<std::string> running;
        std::vector<std::string> ended;
        void EndProcessByName(const std::string& name) override
        {
            if (std::find(running.begin(), running.end(), name) != running.end())
                ended.push_back(name);
        }
        bool IsProcessRunning(const std::string& name) override
        {
            return std::find(running.begin(), running.end(), name) != running.end();
        }
        // Never used by these cases: launching reports failure and hiding does nothing.
        bool LaunchHidden(const std::vector<std::string>&) override { return false; }
        void HidePowerPointFrames() override {}
    };
    struct Case {
        const char* name;
        std::vector<std::string> running;
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> askedFor;   // the engines the fallback was asked for
        std::vector<std::string> ended;
        std::string said;                    // on stderr; empty: nothing about PowerPoint
        std::string logged;                  // in the event log
    };
    const std::string deck = Corpus("libreoffice-53-table.pptx");
    // auto with a running process asks backendFor for native and says why, in the log too.
    // powerpoint refuses and names every running process. --close-powerpoint ends it and logs
    // that. With nothing running, both merge and nothing is asked for.
    const Case cases[] = {
        {"auto, running", {"powerpnt.exe"}, {}, kExitAllMerged, {"native"}, {},
         "tavisk-merge: PowerPoint is running (powerpnt.exe); merging with our own engine, which leaves it alone",
         "->Engine: PowerPoint is running (powerpnt.exe); merging with our own engine"},
        {"powerpoint, running", {"ppcnvcom.exe", "powerpnt.exe"}, {"--engine", "powerpoint"}, kExitNothingWritten, {}, {},
         "tavisk-merge: --engine powerpoint: PowerPoint is running (ppcnvcom.exe, powerpnt.exe); close it, or give "
         "--close-powerpoint",
         ""},
        {"powerpoint, running, asked to close", {"powerpnt.exe"}, {"--engine", "powerpoint", "--close-powerpoint"},
         kExitAllMerged, {}, {"powerpnt.exe"}, "", "  Ending running powerpnt.exe before the merge"},
        {"powerpoint, not running", {}, {"--engine", "powerpoint"}, kExitAllMerged, {}, {}, "", ""},
        {"auto, not running", {}, {}, kExitAllMerged, {}, {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output folder and the log are cleared for each case, so the existence and log checks
        // see this case alone.
        fs::remove_all(Out());
        fs::remove(m_root / "state" / "Eventlog.txt");
        FakeProcesses processes;
        processes.running = c.running;
        std::vector<std::string> askedFor;
        // The fixture's environment points at this case's fake processes until it is restored
        // after the loop.
        m_env.processes = &processes;
        m_env.backend = platform::DefaultMergeBackend();
        // The name and the processes it is disturbed by make the default backend count as the
        // PowerPoint engine in the check before the merge.
        m_env.backend.name = "PowerPoint stand-in";
        m_env.backend.disturbingProcesses = {"ppcnvcom.exe", "powerpnt.exe"};
        // Records each engine the fallback is asked for and answers with the default backend.
        m_env.backendFor = [&askedFor](const std::string& engine) {
            askedFor.push_back(engine);
            return platform::DefaultMergeBackend();
        };
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", Out(), Corpus("show-basic.ppsx"), deck});
        const Result r = Run(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(askedFor, c.askedFor);
        EXPECT_EQ(processes.ended, c.ended);
        // The output folder exists exactly when the run merged: a refusal comes before anything is
        // written.
        EXPECT_EQ(fs::exists(Out()), c.exitCode == kExitAllMerged);
        if (c.said.empty())
            EXPECT_EQ(r.err.find("PowerPoint is running"), std::string::npos) << r.err;
        else
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        if (!c.logged.empty())
            EXPECT_NE(Text(m_root / "state" / "Eventlog.txt").find(c.logged), std::string::npos)
                << Text(m_root / "state" / "Eventlog.txt");
    }
    // Points the environment back at the fixture's processes; the fake ones in the loop no longer
    // exist.
    m_env.processes = &m_processes;
    // The help text lists the option that ends a running PowerPoint.
    const Result help = Run({"--help"});
    EXPECT_NE(help.out.find("--close-powerpoint"), std::string::npos) << help.out;
}

// An application that will not quit once the merged output is saved: the
// output stands, the run exits as the merge went and warns, in the report too.
TEST_F(MergeCommandTest, AFailureAfterTheSaveIsAWarningAndTheOutputStays)
{
    // Wraps a real application and passes every call through except Quit, which always throws.
    class NotQuitting final : public automation::Application {
    public:
        explicit NotQuitting(std::unique_ptr<automation::Application> inner) : m_inner(std::move(inner)) {}
        bool Visible() const override { return m_inner->Visible(); }
        void SetVisible(bool visible) override { m_inner->SetVisible(visible); }
        std::string Caption() const override { return m_inner->Caption(); }
        std::shared_ptr<automation::Presentations> Presentations() override { return m_inner->Presentations(); }
        void Quit() override { throw AutomationError("the application did not quit"); }

    private:
        std::unique_ptr<automation::Application> m_inner;
    };
    // The original factory is copied first, so the new lambda wraps it instead of calling itself.
    auto create = m_env.backend.createApplication;
    // Every application the backend creates is wrapped, so each one fails to quit.
    m_env.backend.createApplication = [create] { return std::make_unique<NotQuitting>(create()); };
    const std::string report = (m_root / "report.json").string();
    const Result r = Run({"-o", Out(), "--report", report, Corpus("show-basic.ppsx"), Corpus("libreoffice-53-table.pptx")});
    // Quitting fails only after the save, so the exit code still reports a full merge.
    EXPECT_EQ(r.exitCode, kExitAllMerged) << r.err;
    EXPECT_NE(r.err.find("tavisk-merge: warning: quitting the source application failed after the output was saved "
                         "(it is kept): the application did not quit"),
              std::string::npos)
        << r.err;
    const std::string output = (fs::path(Out()) / "Combined.pptx").string();
    ASSERT_EQ(r.out, output + "\n");
    EXPECT_TRUE(PackageValidator::validate(output).ok());
    const auto json = nlohmann::json::parse(Text(report));
    EXPECT_EQ(json["output"]["written"], true);
    // Two warnings: the stderr line checked above is the source application's, and the second
    // warning is the target application's.
    ASSERT_EQ(json["warnings"].size(), 2u) << json.dump();
    EXPECT_EQ(json["warnings"][1].get<std::string>().rfind("quitting the target application failed", 0), 0u);
}

TEST_F(MergeCommandTest, CorruptSourceAmongGoodOnesIsNamedAndTheRestMerged)
{
    const Result r = Run({"-o", Out(), Corpus("show-basic.ppsx"), Corpus("bad/truncated-zip.pptx"),
                          Corpus("libreoffice-53-table.pptx")});
    EXPECT_EQ(r.exitCode, kExitSomeFailed);
    // The failing source's progress line says Error, and the cause says the archive is truncated.
    EXPECT_NE(r.err.find("[2/3] " + Corpus("bad/truncated-zip.pptx") + ": Error"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("truncated"), std::string::npos) << "the cause is explained: " << r.err;
    const std::string output = (fs::path(Out()) / "Combined.pptx").string();
    ASSERT_EQ(r.out, output + "\n");
    EXPECT_EQ(SlideCount(output),
              SlideCount(Corpus("show-basic.ppsx")) + SlideCount(Corpus("libreoffice-53-table.pptx")));
}

// A deck whose picture does not have the CRC its headers declare fails when its
// slide is pasted, with that cause; the decks before and after it are written.
TEST_F(MergeCommandTest, ADamagedPictureFailsItsDeckAloneAndTheOthersAreWritten)
{
    // A minimal deck with a picture whose part holds a short header followed by 5000 filler bytes.
    auto entries = fixtures::minimalPresentation();
    fixtures::addPicture(entries);
    auto items = fixtures::items(entries);
    items.push_back({fixtures::picturePart, "\x89PNG\r\n\x1A\n" + std::string(5000, 'p'), true});
    const fs::path damaged = m_root / "damaged.pptx";
    fixtures::writeZip(damaged, items);
    std::string file = fixtures::fileBytes(damaged);
    // Finds where the picture entry's data lies in the archive, so one of its bytes can be
    // changed.
    const fixtures::EntryLayout picture = fixtures::entryLayout(file, fixtures::picturePart);
    file[picture.data + 100] = 'q'; // the stored bytes no longer match their CRC
    // Writes the changed bytes back. The archive still opens, and the damage shows only when the
    // picture is read.
    fixtures::rewriteFile(damaged, file);

    const std::string report = (m_root / "report.json").string();
    const Result r = Run({"-o", Out(), "--report", report, Corpus("show-basic.ppsx"), damaged.string(),
                          Corpus("libreoffice-53-table.pptx")});
    EXPECT_EQ(r.exitCode, kExitSomeFailed) << r.err;
    EXPECT_NE(r.err.find("[2/3] " + damaged.string() + ": Error"), std::string::npos) << r.err;
    // The cause names the picture part and the CRC error.
    EXPECT_NE(r.err.find("part /" + std::string(fixtures::picturePart) + ": is corrupt: CRC error"), std::string::npos) << r.err;
    const std::string output = (fs::path(Out()) / "Combined.pptx").string();
    ASSERT_EQ(r.out, output + "\n");
    EXPECT_TRUE(PackageValidator::validate(output).ok());
    EXPECT_EQ(SlideCount(output),
              SlideCount(Corpus("show-basic.ppsx")) + SlideCount(Corpus("libreoffice-53-table.pptx")));
    const auto json = nlohmann::json::parse(Text(report));
    EXPECT_EQ(json["output"]["written"], true);
    // The report gives each source its outcome: only the damaged one failed.
    EXPECT_EQ(json["sources"][1]["outcome"], "failed");
    EXPECT_EQ(json["sources"][0]["outcome"], "merged");
    EXPECT_EQ(json["sources"][2]["outcome"], "merged");
}

// A deck whose layout and master are not well-formed XML never puts them into
// the output: its slides are refused with that cause, alone or beside another
// deck, and a single one of the output's format is not copied as it is.
TEST_F(MergeCommandTest, BrokenDesignPartsAreNeverWritten)
{
    // Cuts the layout and the master off at their last closing tag.
    auto entries = fixtures::minimalPresentation();
    for (const char* part : {"ppt/slideLayouts/slideLayout1.xml", "ppt/slideMasters/slideMaster1.xml"}) {
        std::string& xml = entries[part];
        xml.erase(xml.rfind("</")); // the root element is never closed
    }
    const fs::path broken = m_root / "broken.pptx";
    fixtures::writeZip(broken, fixtures::items(entries));

    struct Case {
        const char* name;
        std::vector<std::string> sources;
        int exitCode;
    };
    // Alone, the broken deck leaves nothing to write. After a good deck the run writes that deck
    // and reports the failure.
    const Case cases[] = {
        {"alone", {broken.string()}, kExitNothingWritten},
        {"after a good deck", {Corpus("libreoffice-53-table.pptx"), broken.string()}, kExitSomeFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the existence check sees only this case's output.
        fs::remove_all(Out());
        const std::string report = (m_root / "report.json").string();
        std::vector<std::string> args{"-o", Out(), "--report", report};
        args.insert(args.end(), c.sources.begin(), c.sources.end());
        const Result r = Run(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find("is not well-formed XML"), std::string::npos) << r.err;
        const auto json = nlohmann::json::parse(Text(report));
        // The broken deck is the last source in both cases, and the report gives it as failed.
        EXPECT_EQ(json["sources"].back()["outcome"], "failed");
        const fs::path output = fs::path(Out()) / "Combined.pptx";
        // An output exists only when something was merged, and then it must validate.
        EXPECT_EQ(fs::exists(output), c.exitCode != kExitNothingWritten);
        if (fs::exists(output)) {
            const auto validation = PackageValidator::validate(output.string());
            EXPECT_TRUE(validation.ok()) << validation.text();
        }
    }
}

TEST_F(MergeCommandTest, FolderIsSearchedAndEveryPathTakenOnce)
{
    // a.ppsx lies in a subfolder and b.pptx directly in the folder; a.ppsx is also given again by
    // path after the folder.
    fs::create_directories(m_root / "in" / "sub");
    fs::copy_file(Corpus("show-basic.ppsx"), m_root / "in" / "sub" / "a.ppsx");
    fs::copy_file(Corpus("libreoffice-53-table.pptx"), m_root / "in" / "b.pptx");
    const std::string a = (m_root / "in" / "sub" / "a.ppsx").string();
    const Result r = Run({"-o", Out(), "--destination-formatting", (m_root / "in").string(), a});
    ASSERT_EQ(r.exitCode, kExitAllMerged) << r.err;
    // .pptx comes before .ppsx in the search; the repeated file is not merged twice.
    EXPECT_NE(r.err.find("[1/2] " + (m_root / "in" / "b.pptx").string()), std::string::npos) << r.err;
    // Two sources in all: a.ppsx, given both ways, is merged once.
    EXPECT_NE(r.err.find("[2/2] " + a), std::string::npos) << r.err;
}

TEST_F(MergeCommandTest, SingleSourceOfTheOutputFormatIsCopiedAsItIs)
{
    const std::string report = (m_root / "report.json").string();
    // The format name is given in capitals, and the single source is already a PPSX.
    const Result r = Run({"-o", Out(), "--format", "PPSX", "--report", report, Corpus("show-basic.ppsx")});
    ASSERT_EQ(r.exitCode, kExitAllMerged) << r.err;
    std::ifstream a(Corpus("show-basic.ppsx"), std::ios::binary), b(fs::path(Out()) / "Combined.ppsx", std::ios::binary);
    // The output is byte for byte the source.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
    // The report says so: merged, every slide of it.
    const auto json = nlohmann::json::parse(Text(report));
    const int slides = SlideCount(Corpus("show-basic.ppsx"));
    // A deck with slides, so the count check below cannot pass on two empty values.
    ASSERT_GT(slides, 0);
    EXPECT_EQ(json["sources"][0]["outcome"], "merged");
    EXPECT_EQ(json["sources"][0]["slideCount"], slides);
    EXPECT_EQ(json["sources"][0]["slidesTaken"].size(), static_cast<std::size_t>(slides));
}

// A base deck's macro project that a macro-free output leaves out is named in
// the summary and in the report, like a source's.
TEST_F(MergeCommandTest, MacrosOfTheBaseLeftOutAreSaid)
{
    // The base deck has a macro project; the output is a PPTX, which cannot keep it.
    const std::string base = Corpus("macro-vba-ole-attachments.pptm");
    const std::string report = (m_root / "report.json").string();
    const Result r = Run({"-o", Out(), "--base", base, "--report", report, Corpus("libreoffice-53-table.pptx")});
    ASSERT_EQ(r.exitCode, kExitAllMerged) << r.err;
    EXPECT_NE(r.err.find("  base macro-vba-ole-attachments.pptm: macros dropped\n"), std::string::npos) << r.err;
    const auto json = nlohmann::json::parse(Text(report));
    // The dropped macros are a change to the base, listed under output and not under a source.
    ASSERT_EQ(json["output"]["baseChanges"].size(), 1u) << json.dump(2);
    EXPECT_EQ(json["output"]["baseChanges"][0]["kind"], "macros-dropped");

    // With a macro-enabled output format the project is kept and nothing is said about it.
    const Result kept = Run({"-o", Out(), "-f", "pptm", "--base", base, Corpus("libreoffice-53-table.pptx")});
    ASSERT_EQ(kept.exitCode, kExitAllMerged) << kept.err;
    EXPECT_EQ(kept.err.find("macros dropped"), std::string::npos) << kept.err;
}

TEST_F(MergeCommandTest, BadArgumentsWriteNothing)
{
    fs::create_directories(m_root / "empty");
    // A regular file where a folder on the output path would have to be created.
    std::ofstream(m_root / "blocker") << "a file where the output folder should go";
    // No arguments, an unknown format, two formatting modes at once, a missing file, a folder with
    // no decks, an unknown option, and an output folder that cannot be created.
    const std::vector<std::vector<std::string>> cases{
        {},
        {"--format", "docx", Corpus("show-basic.ppsx")},
        {"--keep-formatting", "--destination-formatting", Corpus("show-basic.ppsx")},
        {(m_root / "missing.pptx").string()},
        {(m_root / "empty").string()},
        {"--unknown", Corpus("show-basic.ppsx")},
        {"-o", (m_root / "blocker" / "out").string(), Corpus("show-basic.ppsx"), Corpus("libreoffice-53-table.pptx")},
    };
    // Each case is refused before anything is written: exit code, nothing on stdout, a reason on
    // stderr.
    for (const auto& args : cases) {
        const Result r = Run(args);
        EXPECT_EQ(r.exitCode, kExitNothingWritten) << ::testing::PrintToString(args) << "\n" << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(r.err.empty());
    }
    // No case created the output folder.
    EXPECT_FALSE(fs::exists(Out()));
}

TEST_F(MergeCommandTest, HelpAndVersionSucceed)
{
    for (const char* flag : {"--help", "--version"}) {
        const Result r = Run({flag});
        EXPECT_EQ(r.exitCode, kExitAllMerged) << flag;
        EXPECT_NE(r.out.find("tavisk-merge"), std::string::npos) << r.out;
    }
}

// Each range goes with the input after it; the report names what was taken and
// what happened on the way: converted, fitted, macros dropped.
TEST_F(MergeCommandTest, SlideRangesAndTheReportOfWhatWasDone)
{
    const fs::path report = m_root / "report.json";
    // A report file from an earlier run, which the new report replaces.
    std::ofstream(report) << "the report of an earlier run, replaced";
    // Each --slides applies to the input after it. The legacy .ppt has none, so all of its slides
    // are taken. "1,40-" on the macro deck takes only slide 1, because 40- lies past its end.
    const Result r = Run({"-o", Out(), "--slides", "2-3", Corpus("hyperlinks-slide-jump-table.pptx"),
                          Corpus("legacy-sample-notes.ppt"), "--slides=1,40-", Corpus("macro-vba-ole-attachments.pptm"),
                          "--report", report.string()});
    ASSERT_EQ(r.exitCode, kExitAllMerged) << r.err;
    const std::string output = (fs::path(Out()) / "Combined.pptx").string();
    const auto json = nlohmann::json::parse(Text(report));
    EXPECT_EQ(json["output"]["path"], output);
    EXPECT_EQ(json["output"]["bytes"], fs::file_size(output));
    ASSERT_EQ(json["sources"].size(), 3u);
    const auto& jumps = json["sources"][0];
    EXPECT_EQ(jumps["slidesTaken"], (std::vector<int>{2, 3}));
    EXPECT_EQ(jumps["outcome"], "merged");
    const auto& legacy = json["sources"][1];
    const int legacySlides = legacy["slideCount"];
    EXPECT_EQ(legacy["slidesTaken"].size(), std::size_t(legacySlides));
    const auto& macros = json["sources"][2];
    EXPECT_EQ(macros["slidesTaken"], (std::vector<int>{1}));
    // The macro deck's one remark.
    ASSERT_EQ(macros["remarks"].size(), 1u);
    // 2 slides from the first deck, every slide of the legacy deck, and 1 from the macro deck.
    EXPECT_EQ(SlideCount(output), 2 + legacySlides + 1);

    // The set of change kinds recorded for one source.
    auto kinds = [](const nlohmann::json& source) {
        std::set<std::string> found;
        for (const auto& change : source["changes"])
            found.insert(change["kind"].get<std::string>());
        return found;
    };
    // The legacy .ppt is converted, and the macro deck loses its macros in a PPTX output.
    EXPECT_TRUE(kinds(legacy).count("converted")) << legacy.dump();
    EXPECT_TRUE(kinds(macros).count("macros-dropped")) << macros.dump();
    // The first source is 4:3; the output takes its size, so a 16:9 deck after it is fitted.
    const Result wide = Run({"-o", Out(), "--slides", "1", Corpus("hyperlinks-slide-jump-table.pptx"), "--slides", "1",
                             Corpus("video-mp4.pptx"), "--report", report.string()});
    ASSERT_EQ(wide.exitCode, kExitAllMerged) << wide.err;
    const auto fitted = nlohmann::json::parse(Text(report))["sources"][1];
    ASSERT_TRUE(kinds(fitted).count("fitted")) << fitted.dump();
    // One summary line a source at the end.
    EXPECT_NE(wide.err.find("  video-mp4.pptx: merged, slides 1 (1 of "), std::string::npos) << wide.err;
}

TEST_F(MergeCommandTest, BadRangesAndOptionsWriteNothing)
{
    const std::string deck = Corpus("show-basic.ppsx");
    // A backward range, a non-numeric range, --slides with no input after it, an unknown size or
    // sections value, a missing base, a base with a slide size, --overwrite without --output, an
    // .odp output, an output whose extension disagrees with --format, and a missing job file.
    const std::vector<std::vector<std::string>> cases{
        {"-o", Out(), "--slides", "3-1", deck},
        {"-o", Out(), "--slides", "x", deck},
        {"-o", Out(), deck, "--slides", "2"},
        {"-o", Out(), "--slide-size", "huge", deck},
        {"-o", Out(), "--sections", "some", deck},
        {"-o", Out(), "--base", Corpus("missing.pptx"), deck},
        {"-o", Out(), "--base", deck, "--slide-size", "4:3", deck},
        {"-o", Out(), "--overwrite", deck},
        {"--output", (m_root / "out.odp").string(), deck},
        {"--output", (m_root / "out.pptx").string(), "--format", "ppsx", deck},
        {"--job", (m_root / "missing.json").string()},
    };
    // Each case is refused before writing, with a message that starts with the program name.
    for (const auto& args : cases) {
        const Result r = Run(args);
        EXPECT_EQ(r.exitCode, kExitNothingWritten) << ::testing::PrintToString(args) << "\n" << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("tavisk-merge: "), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(Out()));
    // Neither the -o folder nor the named output file was created.
    EXPECT_FALSE(fs::exists(m_root / "out.pptx"));
}

// --output writes exactly that file; it replaces one only with --overwrite, in one
// step and leaving nothing else behind.
TEST_F(MergeCommandTest, NamedOutputIsReplacedOnlyWhenAsked)
{
    fs::create_directories(m_root / "named");
    const fs::path target = m_root / "named" / "Talk.pptx";
    // --output gives the exact file, and its path is what stdout shows.
    const Result first = Run({"--output", target.string(), Corpus("show-basic.ppsx"), Corpus("libreoffice-53-table.pptx")});
    ASSERT_EQ(first.exitCode, kExitAllMerged) << first.err;
    EXPECT_EQ(first.out, target.string() + "\n");
    const std::string before = Text(target);

    // The file exists and --overwrite is missing: refused with a hint at the option, and the old
    // bytes stay.
    const Result refused = Run({"--output", target.string(), Corpus("video-mp4.pptx")});
    EXPECT_EQ(refused.exitCode, kExitNothingWritten);
    EXPECT_NE(refused.err.find("--overwrite"), std::string::npos) << refused.err;
    EXPECT_EQ(Text(target), before);

    // Replaced with 1 video slide plus every slide of the second deck. Only the target is left in
    // the folder, so no work file remains.
    const Result replaced = Run({"--output", target.string(), "--overwrite", "--slides", "1", Corpus("video-mp4.pptx"),
                                 Corpus("show-basic.ppsx")});
    ASSERT_EQ(replaced.exitCode, kExitAllMerged) << replaced.err;
    EXPECT_NE(Text(target), before);
    EXPECT_EQ(SlideCount(target.string()), 1 + SlideCount(Corpus("show-basic.ppsx")));
    EXPECT_EQ(Names(m_root / "named"), (std::vector<std::string>{"Talk.pptx"}));

    // A merge that fails leaves the file that was there.
    const std::string kept = Text(target);
    // The only source is broken, so nothing is merged and the file that was there stays.
    const Result failed = Run({"--output", target.string(), "--overwrite", Corpus("bad/truncated-zip.pptx")});
    EXPECT_EQ(failed.exitCode, kExitNothingWritten);
    EXPECT_EQ(Text(target), kept);
    EXPECT_EQ(Names(m_root / "named"), (std::vector<std::string>{"Talk.pptx"}));
}

// An interruption asks the run to stop; the run notices at its next safe point
// and removes what it made itself. A file it was to replace keeps its old
// version, whenever the stop came.
TEST_F(MergeCommandTest, AStopAtAnyPointKeepsWhatWasThereAndLeavesNothing)
{
    fs::create_directories(m_root / "named");
    const fs::path target = m_root / "named" / "Talk.pptx";
    {
        std::ofstream(target, std::ios::binary) << "the old talk";
    }
    // The real backend, called from the wrappers below and restored at the end.
    const MergeBackend backend = m_env.backend;
    struct Moment {
        const char* what;
        bool beforeMerge;
        bool afterMerge;
    };
    // A stop asked before the run, at the start of the merge work, or once that work is done but
    // before the output replaces the file.
    const Moment moments[] = {
        {"before the run begins", false, false},
        {"as the merge starts", true, false},
        {"once the merge is done, before the result is put in place", false, true},
    };
    for (const Moment& moment : moments) {
        // A new stop request for each moment, so an earlier stop cannot carry over.
        StopRequest stop;
        if (!moment.beforeMerge && !moment.afterMerge) {
            EXPECT_FALSE(stop.Request(15)) << "a run that has not begun may end at once";
        }
        m_env.stop = &stop;
        // Runs the real merge work and asks for the stop just before or just after it, as the
        // moment says.
        m_env.backend.runWorker = [&](MergeContext& context) {
            if (moment.beforeMerge)
                stop.Request(15);
            backend.runWorker(context);
            if (moment.afterMerge)
                stop.Request(15);
        };
        const Result stopped = Run({"--output", target.string(), "--overwrite", Corpus("show-basic.ppsx"),
                                    Corpus("libreoffice-53-table.pptx")});
        // Whenever the stop comes, the exit code says nothing was written, stdout is empty, the
        // old file keeps its bytes and nothing else is left beside it.
        EXPECT_EQ(stopped.exitCode, kExitNothingWritten) << moment.what << stopped.err;
        EXPECT_EQ(stopped.out, "") << moment.what;
        EXPECT_EQ(Text(target), "the old talk") << moment.what;
        EXPECT_EQ(Names(m_root / "named"), (std::vector<std::string>{"Talk.pptx"})) << moment.what;
    }
    // The stop request was local to the loop, so the environment must not keep pointing at it.
    m_env.stop = nullptr;
    m_env.backend = backend;
}

// The PDF copy is written beside a PDF it replaces; when a folder holds the
// PDF's name, from the start or by the time the copy is put in place, the copy
// written beside goes again.
TEST_F(MergeCommandTest, APdfNameThatIsAFolderLeavesNoCopyBeside)
{
    // A folder holds the PDF's name from the start.
    fs::create_directories(m_root / "named" / "Talk.pdf");
    const fs::path target = m_root / "named" / "Talk.pptx";
    {
        std::ofstream(target, std::ios::binary) << "the old talk";
    }
    // --pdf asks for a PDF copy beside the output, which would replace Talk.pdf.
    const std::vector<std::string> args{"--output", target.string(), "--overwrite", "--pdf", Corpus("show-basic.ppsx"),
                                        Corpus("libreoffice-53-table.pptx")};
    // Refused before merging: the PDF's name is taken by something that is not a regular file, and
    // the old deck stays.
    const Result refused = Run(args);
    EXPECT_EQ(refused.exitCode, kExitNothingWritten) << refused.err;
    EXPECT_NE(refused.err.find("is not a regular file"), std::string::npos) << refused.err;
    EXPECT_EQ(Text(target), "the old talk");
    EXPECT_EQ(Names(m_root / "named"), (std::vector<std::string>{"Talk.pdf", "Talk.pptx"}));

    // A PDF file at the start, a folder in its place once the merge is done.
    fs::remove(m_root / "named" / "Talk.pdf");
    {
        std::ofstream(m_root / "named" / "Talk.pdf", std::ios::binary) << "the old PDF";
    }
    const MergeBackend backend = m_env.backend;
    // This time Talk.pdf is a file when the run checks it. After the merge work it is swapped for
    // a folder, so putting the PDF in place fails late.
    m_env.backend.runWorker = [&](MergeContext& context) {
        backend.runWorker(context);
        fs::remove(m_root / "named" / "Talk.pdf");
        fs::create_directory(m_root / "named" / "Talk.pdf");
    };
    const Result late = Run(args);
    // Restored right after the run, before any check can end the test.
    m_env.backend = backend;
    // The late failure counts as partly failed, is named, and leaves no PDF copy written beside.
    EXPECT_EQ(late.exitCode, kExitSomeFailed) << late.err;
    EXPECT_NE(late.err.find("Talk.pdf could not be replaced"), std::string::npos) << late.err;
    EXPECT_EQ(Names(m_root / "named"), (std::vector<std::string>{"Talk.pdf", "Talk.pptx"}));
}

// Paths from a list file (relative to it) and from standard input; Office lock
// files in a folder are passed over.
TEST_F(MergeCommandTest, InputsFromListsAndFoldersWithoutLockFiles)
{
    fs::create_directories(m_root / "lists" / "decks");
    fs::copy_file(Corpus("show-basic.ppsx"), m_root / "lists" / "decks" / "a.ppsx");
    fs::copy_file(Corpus("libreoffice-53-table.pptx"), m_root / "lists" / "decks" / "b.pptx");
    // A lock file in the folder; it must never show up among the sources.
    std::ofstream(m_root / "lists" / "decks" / "~$b.pptx") << "lock";
    // A relative path with a CR LF ending, an empty line, then an absolute path.
    std::ofstream(m_root / "lists" / "list.txt") << "decks/b.pptx\r\n\n" << Corpus("video-mp4.pptx") << "\n";
    // The paths "-" reads, in place of standard input.
    std::istringstream stdinPaths(Corpus("show-basic.ppsx") + "\n");
    m_env.input = &stdinPaths;

    // The list gives b.pptx and the video. --slides 1 applies to "-", which gives show-basic. The
    // folder adds a.ppsx, and b.pptx is not taken a second time: four sources, counted as table +
    // video + 1 + show-basic.
    const Result r = Run({"-o", Out(), "@" + (m_root / "lists" / "list.txt").string(), "--slides", "1", "-",
                          (m_root / "lists" / "decks").string()});
    ASSERT_EQ(r.exitCode, kExitAllMerged) << r.err;
    EXPECT_EQ(r.err.find("~$"), std::string::npos) << r.err;
    // b.pptx once from the list and once more from the folder, which holds it too: a path is taken once.
    EXPECT_NE(r.err.find("[1/4] " + (m_root / "lists" / "decks" / "b.pptx").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[3/4] " + Corpus("show-basic.ppsx")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[4/4] " + (m_root / "lists" / "decks" / "a.ppsx").string()), std::string::npos) << r.err;
    EXPECT_EQ(SlideCount((fs::path(Out()) / "Combined.pptx").string()),
              SlideCount(Corpus("libreoffice-53-table.pptx")) + SlideCount(Corpus("video-mp4.pptx")) + 1
                  + SlideCount(Corpus("show-basic.ppsx")));
}

// A list's lines whose first non-blank character is # are comments, and blank
// lines are passed over; a file whose name starts with # is named as ./#name
// or by its full path.
TEST_F(MergeCommandTest, ListsWithCommentsAndBlankLines)
{
    const fs::path folder = m_root / "commented";
    fs::create_directories(folder / "decks");
    fs::copy_file(Corpus("show-basic.ppsx"), folder / "decks" / "a.ppsx");
    fs::copy_file(Corpus("libreoffice-53-table.pptx"), folder / "#1 talk.pptx");
    fs::copy_file(Corpus("show-basic.ppsx"), folder / "#2 talk.ppsx");
    // Comment lines with spaces or a tab before the #, an empty line and a blank one, then a
    // relative path. "./#1" is a path. The line that starts with # is a comment even though a path
    // follows. The absolute path to "#2" begins with the folder, so it is read.
    const std::string text = "# the week's talks\r\n"
                             "   # indented, still a comment\n"
                             "\t#tab before it\n"
                             "\n"
                             "  \t \n"
                             "decks/a.ppsx\n"
                             "./#1 talk.pptx\n"
                             "#" + (folder / "decks" / "a.ppsx").string() + "\n"
                             + (folder / "#2 talk.ppsx").string() + "\n";
    const struct {
        const char* name;
        std::string bytes;
    } lists[] = {{"plain.txt", text}, {"marked.txt", "\xEF\xBB\xBF" + text}};
    for (const auto& list : lists) {
        SCOPED_TRACE(list.name);
        std::ofstream(folder / list.name, std::ios::binary) << list.bytes;
        const Result r = Run({"-o", Out(), "@" + (folder / list.name).string()});
        ASSERT_EQ(r.exitCode, kExitAllMerged) << r.err;
        EXPECT_NE(r.err.find("[1/3] " + (folder / "decks" / "a.ppsx").string() + ": Success"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("[2/3] " + (folder / "#1 talk.pptx").string() + ": Success"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("[3/3] " + (folder / "#2 talk.ppsx").string() + ": Success"), std::string::npos) << r.err;
    }
}

// A list may begin with a byte-order mark: UTF-8, or UTF-16 in either byte
// order (PowerShell's ">" writes little endian); its names are read in UTF-8
// whatever their script. UTF-16 that is not well-formed is refused by name.
TEST_F(MergeCommandTest, ListsWithAByteOrderMark)
{
    const fs::path folder = m_root / "lists";
    fs::create_directories(folder);
    // Names with letters outside ASCII, so each encoding's conversion is really tested.
    const std::string german = "Pr\u00e4sentation \u00e4\u00f6\u00fc\u00df \u00e9.pptx";
    const std::string chinese = "\u6f14\u793a\u6587\u7a3f \U0001F389.ppsx";
    fs::copy_file(Corpus("libreoffice-53-table.pptx"), folder / german);
    fs::copy_file(Corpus("show-basic.ppsx"), folder / chinese);
    // The first name relative to the list, the second absolute; CR LF line ends.
    const std::string utf8 = german + "\r\n" + (folder / chinese).string() + "\r\n";
    // The same two lines in UTF-16: the first relative to the list, the second absolute.
    std::u16string utf16 = u"Pr\u00e4sentation \u00e4\u00f6\u00fc\u00df \u00e9.pptx\r\n";
    for (const char c : (folder / "").string())
        utf16 += static_cast<char16_t>(c);  // the test's own folder is ASCII
    utf16 += u"\u6f14\u793a\u6587\u7a3f \U0001F389.ppsx\r\n";
    const struct {
        const char* name;
        std::string bytes;
    } lists[] = {{"utf8-bom", "\xEF\xBB\xBF" + utf8},
                 {"utf16le", fixtures::utf16WithMark(utf16, true)},
                 {"utf16be", fixtures::utf16WithMark(utf16, false)}};
    for (const auto& list : lists) {
        const fs::path file = folder / (std::string(list.name) + ".txt");
        std::ofstream(file, std::ios::binary) << list.bytes;
        const Result r = Run({"-o", Out(), "@" + file.string()});
        EXPECT_EQ(r.exitCode, kExitAllMerged) << list.name << "\n" << r.err;
        EXPECT_NE(r.err.find("[1/2] " + (folder / german).string() + ": Success"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("[2/2] " + (folder / chinese).string() + ": Success"), std::string::npos) << r.err;
    }

    const fs::path odd = folder / "odd.txt";
    // One extra byte leaves the UTF-16 text an odd number of bytes long, and the list is refused
    // by name.
    std::ofstream(odd, std::ios::binary) << fixtures::utf16WithMark(utf16, true) << 'x';
    const Result refused = Run({"-o", Out(), "@" + odd.string()});
    EXPECT_EQ(refused.exitCode, kExitNothingWritten);
    EXPECT_NE(refused.err.find("the list " + odd.string() + " cannot be read: UTF-16 text (by its byte-order mark) of an odd number of bytes"),
              std::string::npos)
        << refused.err;
}

// A job file gives the sources (unchecked ones left out) and options; the command line adds to it.
TEST_F(MergeCommandTest, JobFileGivesSourcesAndOptions)
{
    fs::create_directories(m_root / "job");
    // The video entry is unchecked, so it is left out. A plain string takes a whole deck. The
    // output name is relative to the job file's folder. An unknown key does not stop the run.
    std::ofstream(m_root / "job" / "job.json") << R"({
  "version": 1,
  "sources": [
    {"path": ")" << Corpus("libreoffice-53-table.pptx") << R"(", "slides": "1"},
    {"path": ")" << Corpus("video-mp4.pptx") << R"(", "checked": false},
    ")" << Corpus("show-basic.ppsx") << R"("
  ],
  "output": "Merged.pptx",
  "colour": "kept for a later version"
})";
    // The command line adds the video with slide 1, giving 1 + show-basic + 1 slides.
    const Result r = Run({"--job", (m_root / "job" / "job.json").string(), "--slides", "1", Corpus("video-mp4.pptx")});
    ASSERT_EQ(r.exitCode, kExitAllMerged) << r.err;
    const fs::path output = m_root / "job" / "Merged.pptx";
    EXPECT_EQ(r.out, output.string() + "\n");
    EXPECT_EQ(SlideCount(output.string()), 1 + SlideCount(Corpus("show-basic.ppsx")) + 1);

    std::ofstream(m_root / "job" / "broken.json") << "{\n  \"version\": 1,\n  \"sources\": [\n    \"a.pptx\"\n    \"b.pptx\"\n  ]\n}\n";
    const Result broken = Run({"--job", (m_root / "job" / "broken.json").string()});
    EXPECT_EQ(broken.exitCode, kExitNothingWritten);
    EXPECT_NE(broken.err.find("broken.json: line 5"), std::string::npos) << broken.err;
}

// A failed source takes one line with its reason; --quiet prints only failures,
// --version a plain version.
TEST_F(MergeCommandTest, OneLineForAFailureQuietAndVersion)
{
    const std::string bad = Corpus("bad/truncated-zip.pptx");
    const Result normal = Run({"-o", Out(), Corpus("show-basic.ppsx"), bad});
    EXPECT_EQ(normal.exitCode, kExitSomeFailed);
    std::istringstream lines(normal.err);
    int aboutBad = 0;
    // Exactly one line starts with the failing source's prefix, and it gives Error and the cause.
    for (std::string line; std::getline(lines, line);) {
        if (line.find("[2/2]") == 0) {
            ++aboutBad;
            EXPECT_NE(line.find(": Error: "), std::string::npos) << line;
            EXPECT_NE(line.find("truncated"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(aboutBad, 1) << normal.err;

    // Quiet: each failure once, on its own line with its reason, and nothing of the rest.
    const Result quiet = Run({"-q", "-o", Out(), Corpus("show-basic.ppsx"), bad, "--slides", "2",
                              Corpus("bad/zero-slides.pptx")});
    EXPECT_EQ(quiet.exitCode, kExitSomeFailed);
    EXPECT_EQ(quiet.err.find("show-basic.ppsx"), std::string::npos) << quiet.err;
    const std::pair<std::string, std::string> failures[] = {{"[2/3] ", "truncated"}, {"[3/3] ", "has no slides"}};
    // Each reason appears on exactly one line, and that line starts with its source's position.
    for (const auto& [prefix, reason] : failures) {
        std::istringstream quietLines(quiet.err);
        std::vector<std::string> naming;
        for (std::string line; std::getline(quietLines, line);) {
            if (line.find(reason) != std::string::npos)
                naming.push_back(line);
        }
        ASSERT_EQ(naming.size(), 1u) << quiet.err;
        EXPECT_EQ(naming[0].find(prefix), 0u) << naming[0];
    }
    // Quiet and with no failure, nothing at all goes to stderr.
    const Result silent = Run({"-q", "-o", Out(), Corpus("show-basic.ppsx"), Corpus("libreoffice-53-table.pptx")});
    EXPECT_EQ(silent.exitCode, kExitAllMerged);
    EXPECT_EQ(silent.err, "");

    const Result version = Run({"--version"});
    // --version prints a plain name and version line.
    EXPECT_EQ(version.out, "tavisk-merge 1.0.0.1\n");
}

// The slide size rule, sections by source and the PDF copy beside the result.
TEST_F(MergeCommandTest, SlideSizeSectionsAndPdf)
{
    // Opens the deck read-only and reads its slide width and height.
    auto sizeOf = [&](const std::string& path) {
        auto app = m_env.backend.createApplication();
        auto setup = app->Presentations()->Open(path, true)->PageSetup();
        return std::make_pair(setup->SlideWidth(), setup->SlideHeight());
    };
    const std::string small = Corpus("hyperlinks-slide-jump-table.pptx"); // 4:3
    const std::string large = Corpus("custom-size-large-tiff.pptx");
    // "largest" gives the output the larger deck's size.
    const Result largest = Run({"-o", Out(), "--slide-size", "largest", small, large});
    ASSERT_EQ(largest.exitCode, kExitAllMerged) << largest.err;
    // stdout holds the path followed by a newline, which is cut off here.
    EXPECT_EQ(sizeOf(largest.out.substr(0, largest.out.size() - 1)), sizeOf(large));

    // Combined.pdf is taken: the result and its PDF get the next name free for both.
    fs::create_directories(Out());
    // Combined.pptx is left from the run before and Combined1.pdf belongs to someone else, so the
    // output and its PDF both move on to Combined2.
    std::ofstream(fs::path(Out()) / "Combined1.pdf") << "someone else's";
    const Result wide = Run({"-o", Out(), "--slide-size", "16:9", "--sections", "per-source", "--pdf", small,
                             Corpus("video-mp4.pptx")});
    ASSERT_EQ(wide.exitCode, kExitAllMerged) << wide.err;
    const fs::path output = fs::path(Out()) / "Combined2.pptx";
    EXPECT_EQ(wide.out, output.string() + "\n" + (fs::path(Out()) / "Combined2.pdf").string() + "\n");
    // 16:9 is 960 by 540 points.
    EXPECT_EQ(sizeOf(output.string()), std::make_pair(960.0f, 540.0f));
    EXPECT_EQ(Text(fs::path(Out()) / "Combined1.pdf"), "someone else's");
    EXPECT_FALSE(fs::exists(fs::path(Out()) / "Combined1.pptx"));

    auto app = m_env.backend.createApplication();
    auto sections = app->Presentations()->Open(output.string(), true)->SectionProperties();
    // One section per source, named after its file without the extension. The second begins right
    // after the first deck's slides.
    ASSERT_EQ(sections->Count(), 2);
    EXPECT_EQ(sections->Name(1), "hyperlinks-slide-jump-table");
    EXPECT_EQ(sections->Name(2), "video-mp4");
    EXPECT_EQ(sections->FirstSlide(2), SlideCount(small) + 1);

    // The shell's pdfinfo and grep check that the PDF has one page per slide.
    const std::string pages = "pdfinfo '" + (fs::path(Out()) / "Combined2.pdf").string() + "' | grep -q '^Pages: *"
                              + std::to_string(SlideCount(output.string())) + "$'";
    EXPECT_EQ(std::system(pages.c_str()), 0);
}

// Source names that are no XML text as they are: bytes of another encoding, characters
// XML forbids. The sections and title slides named after them hold valid text, the deck
// validates and opens, and the progress lines and the event log show control characters
// as text instead of passing them to the terminal.
TEST_F(MergeCommandTest, SourceNamesBecomeValidXmlTextAndVisibleProgress)
{
    struct Name {
        const char* what;
        std::string stem;  // the file name's bytes, without .pptx
        std::string shown; // the section name and title text in the output
    };
    const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD
    // Bytes that are not UTF-8 are read as Windows-1252. Characters that XML forbids become
    // U+FFFD, and valid UTF-8 is kept as it is.
    const std::vector<Name> names = {
        {"Latin-1 byte", "Pr\xE4sentation", "Pr\xC3\xA4sentation"},
        {"C0 control", "one\x01two", "one" + replacement + "two"},
        {"escape sequence", "red\x1b[31mtext", "red" + replacement + "[31mtext"},
        {"U+FFFE", "non\xEF\xBF\xBE" "char", "non" + replacement + "char"},
        // Bytes that are no UTF-8 are read one by one as Windows-1252.
        {"lone surrogate", "sur\xED\xA0\x80rogate", "sur\xC3\xAD\xC2\xA0\xE2\x82\xACrogate"},
        {"overlong form", "over\xC0\xAFlong", "over\xC3\x80\xC2\xAFlong"},
        {"valid UTF-8", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
    };
    fs::create_directories(m_root / "in");
    // Sections per source and a title slide before each source, both named after the file.
    std::vector<std::string> args{"--output", (m_root / "named.pptx").string(), "--sections", "per-source", "--divider",
                                  "--report", (m_root / "named.json").string()};
    for (const Name& name : names) {
        const fs::path deck = m_root / "in" / (name.stem + ".pptx");
        // Every deck has the same contents; only the file name differs.
        fixtures::writeZip(deck, fixtures::items(fixtures::minimalPresentation()));
        args.push_back(deck.string());
    }
    const Result r = Run(args);
    ASSERT_EQ(r.exitCode, kExitAllMerged) << r.err;
    const fs::path output = m_root / "named.pptx";
    const auto report = PackageValidator::validate(output);
    EXPECT_TRUE(report.ok()) << report.text();

    // Opens the output package directly, to read its XML as written.
    const auto package = Package::open(SourceFile::capture(output), std::make_shared<ArchiveCache>());
    const pugi::xml_document presentation = package->readXml(package->mainPartName());
    const auto sections = Xml::descendants(presentation.document_element(), ns::p14, "section");
    const auto slideIds = Xml::descendants(Xml::child(presentation.document_element(), ns::presentationML, "sldIdLst"),
                                           ns::presentationML, "sldId");
    ASSERT_EQ(sections.size(), names.size());
    // Each source gives its title slide and its one slide.
    ASSERT_EQ(slideIds.size(), 2 * names.size());
    // The report is JSON, which holds no bytes that are no UTF-8.
    const auto json = nlohmann::json::parse(Text(m_root / "named.json"));
    ASSERT_EQ(json["sources"].size(), names.size());
    // The report shows the first name with U+FFFD in place of its byte, unlike the section name.
    // The valid UTF-8 name is kept unchanged.
    EXPECT_EQ(fs::path(json["sources"][0]["path"].get<std::string>()).filename().string(), "Pr" + replacement + "sentation.pptx");
    EXPECT_EQ(json["sources"][6]["path"].get<std::string>(), (m_root / "in" / (names[6].stem + ".pptx")).string());
    // The document properties list the title slides' texts among the titles of parts.
    const pugi::xml_document app = package->readXml("/docProps/app.xml");
    std::vector<std::string> titlesOfParts;
    for (pugi::xml_node title : Xml::descendants(Xml::descendant(app.document_element(), ns::extendedProperties, "TitlesOfParts"),
                                                 ns::docPropsVTypes, "lpstr"))
        titlesOfParts.emplace_back(title.text().get());
    // For each source: the section name, the text of its title slide (the first of its two slide
    // ids), and an entry in the titles of parts.
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(std::string(sections[i].attribute("name").value()), names[i].shown) << names[i].what;
        // Each source's title slide comes first in its section.
        const std::string part = package->rels(package->mainPartName())
                                     .byId(Xml::attribute(slideIds[2 * i], ns::officeRels, "id").value())->target;
        const pugi::xml_document slide = package->readXml(part);
        std::string text;
        for (pugi::xml_node t : Xml::descendants(slide.document_element(), ns::drawingML, "t"))
            text += t.text().get();
        EXPECT_EQ(text, names[i].shown) << names[i].what;
        EXPECT_NE(std::find(titlesOfParts.begin(), titlesOfParts.end(), names[i].shown), titlesOfParts.end())
            << names[i].what;
    }

    // Nothing but line ends and valid UTF-8 reaches the terminal or the log.
    const auto visible = [](const std::string& text) {
        for (unsigned char c : text) {
            if ((c < 0x20 && c != '\n' && c != '\r') || c == 0x7F)
                return false;
        }
        try {
            (void)nlohmann::json(text).dump(); // refuses text that is no UTF-8
        } catch (const nlohmann::json::type_error&) {
            return false;
        }
        return true;
    };
    EXPECT_TRUE(visible(r.err)) << r.err;
    // Control characters and bytes that are not UTF-8 are shown as escaped text in the progress
    // lines.
    EXPECT_NE(r.err.find("red\\x1b[31mtext.pptx: Success"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Pr\\xe4sentation.pptx: Success"), std::string::npos) << r.err;
    const std::string log = Text(m_root / "state" / "Eventlog.txt");
    EXPECT_TRUE(visible(log)) << log;
    // The event log escapes them the same way.
    EXPECT_NE(log.find("one\\x01two.pptx"), std::string::npos) << log;

    // LibreOffice opens the output and renders the first name in its Windows-1252 reading.
    const auto pages = fixtures::libreOfficeText(output);
    ASSERT_TRUE(pages) << "LibreOffice could not open " << output;
    EXPECT_NE(pages->find("Pr\xC3\xA4sentation"), std::string::npos) << *pages;
}

// Chosen slides after a base deck's own, with title slides between the sources,
// render like their sources in both modes; the base deck's slides like the base.
class MergeCommandRenderTest : public MergeCommandTest, public ::testing::WithParamInterface<bool> {};

// true keeps the sources' formatting; false adds --destination-formatting.
TEST_P(MergeCommandRenderTest, BaseDeckRangesAndTitleSlidesRenderLikeTheirSources)
{
    const bool keep = GetParam();
    const fs::path output = m_root / "rendered.pptx";
    const std::string base = Corpus("master-backgrounds-picture-solid.pptx");
    const std::string jumps = Corpus("hyperlinks-slide-jump-table.pptx");
    const std::string toc = Corpus("pandoc-toc-slide-links.pptx");
    std::vector<std::string> args{"--output", output.string(), "--base", base, "--divider",
                                  "--slides", "2-3", jumps, "--slides", "1,3", toc};
    if (!keep)
        args.push_back("--destination-formatting");
    const Result r = Run(args);
    ASSERT_EQ(r.exitCode, kExitAllMerged) << r.err;
    // 3 base slides, then a title slide and 2 slides, then a title slide and 2 more.
    ASSERT_EQ(SlideCount(output.string()), 3 + 1 + 2 + 1 + 2);

    // Pages 4 and 7 are the title slides, which come from no source.
    const fs::path listing = m_root / "render-compare.txt";
    // Maps output pages to source slides by source position. Pages 2-3 of the second file and
    // pages 1,3 of the third are compared, and the title pages are skipped.
    const std::string command = "'" + (fs::path(TAVISK_TOOLS_DIR) / "render-compare").string() + "' --jobs 1 --mode "
                                + (keep ? "keep" : "dest") + " --pages 2=2-3 --pages 3=1,3 --skip 4,7 '"
                                + output.string() + "' '" + base + "' '" + jumps + "' '" + toc + "' > '"
                                + listing.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << Text(listing);
    // 9 pages with 2 skipped leave 7 to pass.
    EXPECT_NE(Text(listing).find("7 passed, 0 failed"), std::string::npos) << Text(listing);
}

// Names the two instances Keep and Dest.
INSTANTIATE_TEST_SUITE_P(Modes, MergeCommandRenderTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Keep" : "Dest"; });

TEST(MergeCommandProgram, InstalledProgramRunsAndReportsItsExitCode)
{
    const std::string program = (fs::path(TAVISK_BIN_DIR) / "tavisk-merge").string();
    EXPECT_EQ(std::system(("'" + program + "' --version >/dev/null").c_str()), 0);
    // A missing deck gives the nothing-written exit code, read from the shell's status.
    const int status = std::system(("'" + program + "' /nonexistent/deck.pptx 2>/dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(status), kExitNothingWritten);

    // The event log goes to the user's data folder, not beside the program.
    const fs::path home = fs::temp_directory_path() / "tavisk-cli-program-home";
    fs::remove_all(home);
    fs::create_directories(home);
    // HOME and the XDG folders point into a temporary folder, so the log has to land under the
    // data folder given.
    const std::string run = "HOME='" + home.string() + "' XDG_DATA_HOME='" + (home / "data").string()
                            + "' XDG_CACHE_HOME='" + (home / "cache").string() + "' '" + program + "' -q -o '"
                            + (home / "out").string() + "' '" + (kCorpus / "libreoffice-53-table.pptx").string() + "' >/dev/null";
    // A log may already be beside the program from other runs; only its size before and after is
    // compared.
    const auto besideBefore = fs::exists(fs::path(TAVISK_BIN_DIR) / "Eventlog.txt")
                                  ? fs::file_size(fs::path(TAVISK_BIN_DIR) / "Eventlog.txt") : 0;
    EXPECT_EQ(std::system(run.c_str()), 0);
    EXPECT_TRUE(fs::exists(home / "data" / "quarvel-tavisk" / "Eventlog.txt"));
    const auto besideAfter = fs::exists(fs::path(TAVISK_BIN_DIR) / "Eventlog.txt")
                                 ? fs::file_size(fs::path(TAVISK_BIN_DIR) / "Eventlog.txt") : 0;
    EXPECT_EQ(besideAfter, besideBefore);
    fs::remove_all(home);
}

// The program file copied alone into an empty folder merges.
TEST(MergeCommandProgram, ProgramCopiedAloneMerges)
{
    // The process id keeps the folders of parallel runs apart.
    const fs::path root = fs::temp_directory_path() / ("tavisk-cli-program-alone-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    const fs::path program = root / "bin" / "tavisk-merge";
    // Only the program file is copied, without any of its files.
    fs::copy_file(fs::path(TAVISK_BIN_DIR) / "tavisk-merge", program);
    const fs::path out = root / "out";
    const std::string run = "HOME='" + root.string() + "' XDG_DATA_HOME='" + (root / "data").string() +
                            "' XDG_CACHE_HOME='" + (root / "cache").string() + "' '" + program.string() + "' -o '" +
                            out.string() + "' '" + (kCorpus / "show-basic.ppsx").string() + "' '" +
                            (kCorpus / "libreoffice-53-table.pptx").string() + "' >'" + (root / "out.txt").string() +
                            "' 2>'" + (root / "err.txt").string() + "'";
    const int status = std::system(run.c_str());
    std::ifstream err(root / "err.txt");
    const std::string errText{std::istreambuf_iterator<char>(err), {}};
    ASSERT_EQ(WEXITSTATUS(status), kExitAllMerged) << errText;
    const auto report = PackageValidator::validate((out / "Combined.pptx").string());
    EXPECT_TRUE(report.ok()) << report.text();
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(root / "bin"))
        beside.push_back(entry.path().filename().string());
    // The merge leaves nothing beside the program.
    EXPECT_EQ(beside, std::vector<std::string>{"tavisk-merge"});
    fs::remove_all(root);
}

} // namespace
} // namespace tavisk::cli
