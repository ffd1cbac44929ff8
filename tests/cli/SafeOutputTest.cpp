// The command-line program as a user's scripts run it: several runs at once,
// hostile and broken inputs, names already taken, a full disk, interruptions.
// Every fixture is made here at run time; the program runs as its own process
// with a home and cache folder of the test's.

#include "cli/MergeCommand.h"
#include "core/PackageFixtures.h"
#include "core/ProcessWatch.h"
#include "merge/package/Validator.h"
#include "platform/RunFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs the merge program as a separate process and checks what users' scripts would see: exit
// codes, stdout, stderr and the contents of the output and cache folders. The runs cover
// concurrent runs, inputs that are broken or pipes, taken names, a full disk, signals and side
// files that collide with run files. Each test gets a fresh temporary root holding home, cache,
// out and in folders. Start spawns the program with an environment pointing into that root and
// sends its streams to files named by a tag. Wait reaps the process and reads those files back, so
// a Start and its Wait must use the same tag.
extern char** environ;

namespace tavisk::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both paths come from build-time macros, so the tests use whatever decks folder and binary the
// build points at.
const fs::path kDecks = TAVISK_DECKS_DIR;
const fs::path kProgram = fs::path(TAVISK_BIN_DIR) / "tavisk-merge";

// Reads the whole file as bytes; a file that is missing or unreadable gives an empty string rather
// than an error, and later checks such as the full.ls listing rely on that.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream creates or truncates the file and is closed at the end of the statement, so
// the bytes are on disk before the next line runs; a failed open is silent.
void Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Names in a folder, sorted.
std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    // The error_code form means a folder that does not exist yet, such as ConvertTemp before any
    // run, yields an empty list instead of throwing.
    std::error_code ec;
    for (fs::directory_iterator it{folder, ec}, end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // Sorting makes the result comparable with literal vectors, which must therefore be written in
    // sorted order.
    std::sort(names.begin(), names.end());
    return names;
}

// Outcome of one run: exitCode stays -1 if the process died from a signal, and signal stays 0 if
// it exited normally.
struct Ran {
    int exitCode = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

class SafeOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root itself is made by the TempFolder member; only its four subfolders are made
        // here.
        for (const char* folder : {"home", "cache", "out", "in"})
            fs::create_directories(m_root / folder);
    }

    fs::path Out() const { return m_root / "out"; }
    fs::path In(const std::string& name) const { return m_root / "in" / name; }
    fs::path ConvertTemp() const { return m_root / "cache" / "ConvertTemp"; }
    static std::string Deck(const std::string& name) { return (kDecks / name).string(); }

    // A deck made here: the minimal presentation with `slides` slides, changed by `edit`.
    fs::path MakeDeck(const std::string& name, int slides,
                      const std::function<void(std::map<std::string, std::string>&)>& edit = {}) const
    {
        // The fixture gives a map of part name to part content, so edit can add, replace or erase
        // parts before they are zipped into the in folder.
        auto entries = fixtures::presentationWithSlides(slides);
        if (edit)
            edit(entries);
        fixtures::writeZip(In(name), fixtures::items(entries));
        return In(name);
    }

    // Starts the program with the test's home and cache folders; its streams go to files.
    pid_t Start(const std::vector<std::string>& args, const std::string& tag)
    {
        // The test's own HOME and XDG folders go first, so the program's home, cache and data all
        // live under the test root.
        std::vector<std::string> env{"HOME=" + (m_root / "home").string(),
                                     "XDG_CACHE_HOME=" + (m_root / "cache").string(),
                                     "XDG_DATA_HOME=" + (m_root / "home" / "data").string()};
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            // rfind with position 0 is a starts-with test: every inherited HOME and XDG_ entry is
            // dropped so the parent's values can neither override nor duplicate the ones above.
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_", 0) != 0)
                env.push_back(entry);
        }
        std::vector<std::string> argv{kProgram.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        // argp and envp point into the strings of argv and env, so those vectors must stay alive
        // and unchanged until posix_spawn returns.
        std::vector<char*> argp, envp;
        for (auto& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input is /dev/null, so the program can never sit waiting on the terminal.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // O_TRUNC matters because tags such as "run" and "stopped" are reused within a test; each
        // run starts with empty stream files.
        posix_spawn_file_actions_addopen(&actions, 1, (m_root / (tag + ".out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (m_root / (tag + ".err")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        // argp[0] is the full program path; posix_spawn does no PATH search.
        const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // EXPECT rather than ASSERT, so a failed spawn is recorded but the caller still gets a pid
        // back.
        EXPECT_EQ(spawned, 0);
        return pid;
    }

    Ran Wait(pid_t pid, const std::string& tag)
    {
        int status = 0;
        // Retries only when the wait was interrupted by a signal; any other error leaves status at
        // 0.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        Ran ran;
        // Only one of the two fields is set, depending on whether the program exited or was ended
        // by a signal.
        if (WIFEXITED(status))
            ran.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            ran.signal = WTERMSIG(status);
        // The stream files are read only after the process has been reaped, so they hold
        // everything it wrote.
        ran.out = Read(m_root / (tag + ".out"));
        ran.err = Read(m_root / (tag + ".err"));
        return ran;
    }

    // The fixed tag "run" means Run suits only one process at a time; concurrent runs need Start
    // with distinct tags.
    Ran Run(const std::vector<std::string>& args) { return Wait(Start(args, "run"), "run"); }

    // The output folder holds exactly `names` (no temporary file, nothing else).
    void ExpectOutputFolder(const std::vector<std::string>& names) const
    {
        // Any leftover temporary file or extra entry makes this fail, because the whole sorted
        // listing is compared.
        EXPECT_EQ(Entries(Out()), names);
    }

    // m_folder is declared before m_root, so it is constructed first and m_root can take its path;
    // swapping the two would read an unbuilt member.
    fixtures::TempFolder m_folder;
    fs::path m_root = m_folder.path();
};

TEST_F(SafeOutputTest, RunsAtOnceIntoOneFolderEachKeepTheirOwnResult)
{
    // Decks of 2 and 3 slides, so a merged result has 5 slides and its last part is slide5.xml.
    const fs::path a = MakeDeck("a.pptx", 2);
    const fs::path b = MakeDeck("b.pptx", 3);
    // Half merge two decks, half copy a single one: both ways of writing race.
    constexpr int kRuns = 8;
    std::vector<pid_t> runs;
    // Even i merges a and b, odd i copies a alone: with kRuns = 8 that is four merges and four
    // copies, all aiming at the same folder at once.
    for (int i = 0; i < kRuns; ++i) {
        std::vector<std::string> args{"-o", Out().string(), a.string()};
        if (i % 2 == 0)
            args.push_back(b.string());
        // Each run gets its own tag, so the stream files of concurrent runs never collide.
        runs.push_back(Start(args, "run" + std::to_string(i)));
    }
    std::set<std::string> printed;
    for (int i = 0; i < kRuns; ++i) {
        const Ran ran = Wait(runs[i], "run" + std::to_string(i));
        ASSERT_EQ(ran.exitCode, kExitAllMerged) << ran.err;
        // The first line of stdout is the path of the result the run wrote.
        const std::string path = ran.out.substr(0, ran.out.find('\n'));
        // set::insert reports false for a path already seen, which would mean two runs claimed the
        // same output name.
        EXPECT_TRUE(printed.insert(path).second) << "two runs printed " << path;
        if (i % 2 == 0) {
            const auto report = PackageValidator::validate(path);
            EXPECT_TRUE(report.ok()) << path << "\n" << report.text();
            EXPECT_EQ(fixtures::readZip(path).count("ppt/slides/slide5.xml"), 1u) << path;
        } else {
            // A single source is copied byte for byte, so the result must equal the input deck
            // exactly.
            EXPECT_EQ(Read(path), Read(a)) << path;
        }
    }
    // Eight entries for eight runs: none overwrote another and none left a temporary file.
    EXPECT_EQ(Entries(Out()).size(), static_cast<std::size_t>(kRuns)) << "no result lost, nothing else left";
}

TEST_F(SafeOutputTest, NamesAlreadyTakenAreNeverReplacedOrFollowed)
{
    const fs::path a = MakeDeck("a.pptx", 1);
    const fs::path b = MakeDeck("b.pptx", 1);
    Write(m_root / "precious.pptx", "not to be touched");
    // The first three candidate names are all taken: Combined.pptx by a folder, Combined1 by a
    // link to a real file, Combined2 by a link to nothing, so the merge must land on Combined3 and
    // the copy on Combined4.
    fs::create_directory(Out() / "Combined.pptx");
    fs::create_symlink(m_root / "precious.pptx", Out() / "Combined1.pptx");
    fs::create_symlink(m_root / "nowhere.pptx", Out() / "Combined2.pptx");

    const Ran merged = Run({"-o", Out().string(), a.string(), b.string()});
    ASSERT_EQ(merged.exitCode, kExitAllMerged) << merged.err;
    EXPECT_EQ(merged.out, (Out() / "Combined3.pptx").string() + "\n");
    const Ran copied = Run({"-o", Out().string(), a.string()});
    ASSERT_EQ(copied.exitCode, kExitAllMerged) << copied.err;
    EXPECT_EQ(copied.out, (Out() / "Combined4.pptx").string() + "\n");

    EXPECT_EQ(Read(m_root / "precious.pptx"), "not to be touched");
    // The dangling link's target still not existing shows the program never wrote through the
    // link.
    EXPECT_FALSE(fs::exists(m_root / "nowhere.pptx"));
    EXPECT_TRUE(fs::is_directory(Out() / "Combined.pptx"));
    ExpectOutputFolder({"Combined.pptx", "Combined1.pptx", "Combined2.pptx", "Combined3.pptx", "Combined4.pptx"});
}

TEST_F(SafeOutputTest, SourcesThatAreNotWhatTheySayAreRefusedAndNothingIsWritten)
{
    // PDF bytes under a .pptx name, so the extension alone would pass it as a presentation.
    Write(In("document.pptx"), "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n%%EOF\n");
    Write(In("empty.pptx"), "");
    const std::string full = Read(MakeDeck("full.pptx", 1));
    // Half of a valid zip loses its end, including the central directory.
    Write(In("truncated.pptx"), full.substr(0, full.size() / 2));
    // A FIFO with no writer would block any plain open for reading, so refusing it must not depend
    // on opening it.
    ASSERT_EQ(mkfifo(In("pipe.pptx").c_str(), 0600), 0);
    struct Case {
        std::string source;
        const char* cause;
    };
    // Each source is paired with a phrase that must appear in stderr naming why it was refused.
    const Case cases[] = {
        {In("document.pptx").string(), "not a presentation"},
        {In("empty.pptx").string(), "empty"},
        {In("truncated.pptx").string(), "truncated"},
        {In("pipe.pptx").string(), "not a regular file"},
        {Deck("bad/encrypted-agile.pptx"), "encrypted"},
    };
    for (const Case& c : cases) {
        // Alone, a source of the output's type is copied as it is; with a good
        // deck beside it, it is merged; either way it never passes as a result.
        const Ran alone = Run({"-o", Out().string(), c.source});
        // Alone, a bad source must leave stdout and the output folder empty and report that
        // nothing was written.
        EXPECT_EQ(alone.exitCode, kExitNothingWritten) << c.source << "\n" << alone.err;
        EXPECT_NE(alone.err.find(c.cause), std::string::npos) << alone.err;
        EXPECT_EQ(alone.out, "");
        ExpectOutputFolder({});

        // Beside a good show deck the run still produces something, so the code is kExitSomeFailed
        // rather than nothing written.
        const Ran mixed = Run({"-o", Out().string(), c.source, Deck("show-basic.ppsx")});
        EXPECT_EQ(mixed.exitCode, kExitSomeFailed) << c.source << "\n" << mixed.err;
        EXPECT_NE(mixed.err.find(c.cause), std::string::npos) << mixed.err;
        // The mixed run may leave a result, so the folder is recreated empty before the next case
        // checks it.
        fs::remove_all(Out());
        fs::create_directory(Out());
    }
}

TEST_F(SafeOutputTest, ASlideThatCannotBePastedIsNamedAndFailsTheRun)
{
    struct Case {
        const char* name;
        std::function<void(std::map<std::string, std::string>&)> damage;
        const char* cause;
    };
    // Each case damages slide 2 of a 3-slide deck; the run must name that slide and the deck, give
    // the cause, and still write a valid output from what remains.
    const Case cases[] = {
        {"damaged", [](auto& e) { e["ppt/slides/slide2.xml"] = "<p:sld xmlns:p=\"x\"><unclosed>"; }, "slide 2 of"},
        {"doctype",
         [](auto& e) {
             // find("?>") + 2 is the position just past the XML declaration, so the DOCTYPE with
             // an internal entity lands where a prolog allows one.
             e["ppt/slides/slide2.xml"].insert(e["ppt/slides/slide2.xml"].find("?>") + 2, "<!DOCTYPE x [<!ENTITY a \"b\">]>");
         },
         "document type declaration"},
        {"missing", [](auto& e) { e.erase("ppt/slides/slide2.xml"); }, "no such part"},
        // Structurally wrong: each would make the output invalid.
        {"master-as-slide",
         [](auto& e) {
             std::string& rels = e["ppt/_rels/presentation.xml.rels"];
             // 17 is the length of "slides/slide2.xml", so the presentation's relationship for
             // slide 2 now points at the slide master.
             rels.replace(rels.find("slides/slide2.xml"), 17, "slideMasters/slideMaster1.xml");
         },
         "not one"},
        {"picture-typed",
         [](auto& e) {
             std::string& types = e["[Content_Types].xml"];
             const std::string key = "/ppt/slides/slide2.xml\" ContentType=\"";
             // at is the first character of the content type's value; the replace runs up to the
             // closing quote, so only the value becomes image/png.
             const auto at = types.find(key) + key.size();
             types.replace(at, types.find('"', at) - at, "image/png");
         },
         "image/png"},
        {"html", [](auto& e) { e["ppt/slides/slide2.xml"] = "<html><body><p>Slide 2</p></body></html>"; }, "<html>"},
        {"external-layout",
         [](auto& e) {
             // Slide 2's relationships are replaced by a single layout relationship whose target
             // is an external file URI.
             e["ppt/slides/_rels/slide2.xml.rels"] =
                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                 "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout\" "
                 "Target=\"file:///etc/hostname\" TargetMode=\"External\"/></Relationships>";
         },
         "outside the package"},
        {"not-utf8",
         [](auto& e) {
             std::string& slide = e["ppt/slides/slide2.xml"];
             // 7 is the length of "Slide 2"; the byte 0xC3 begins a two-byte UTF-8 sequence, but
             // 0x28 is not a continuation byte, so the text becomes invalid UTF-8.
             slide.replace(slide.find("Slide 2"), 7, "Slide \xC3\x28");
         },
         "not UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own deck file; good.pptx is rewritten each time with the same
        // content.
        const fs::path deck = MakeDeck(std::string(c.name) + ".pptx", 3, c.damage);
        const Ran ran = Run({"-o", Out().string(), deck.string(), MakeDeck("good.pptx", 1).string()});
        EXPECT_EQ(ran.exitCode, kExitSomeFailed) << ran.err;
        EXPECT_NE(ran.err.find("slide 2 of " + deck.string()), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find(c.cause), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find(deck.string() + ": Error"), std::string::npos) << ran.err;
        // Even though the run partly failed, the first stdout line must name an output, and that
        // output must validate.
        const std::string output = ran.out.substr(0, ran.out.find('\n'));
        ASSERT_FALSE(output.empty()) << ran.err;
        EXPECT_TRUE(PackageValidator::validate(output).ok());
        // Clears the output so the next case starts from an empty folder.
        fs::remove_all(Out());
        fs::create_directory(Out());
    }
}

TEST_F(SafeOutputTest, LargeSlidesThatCompressWellMerge)
{
    // A valid table slide of 1.3 MB that deflates about 150:1, as real decks have.
    const fs::path big = MakeDeck("table.pptx", 1, [](auto& e) {
        std::string rows;
        const std::string cell = "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>0</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>";
        for (int r = 0; r < 1500; ++r) {
            rows += "<a:tr h=\"100\">";
            for (int c = 0; c < 10; ++c)
                rows += cell;
            rows += "</a:tr>";
        }
        const std::string table = "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"3\" name=\"Table\"/><p:cNvGraphicFramePr/>"
                                  "<p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/>"
                                  "</p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\">"
                                  "<a:tbl><a:tblGrid><a:gridCol w=\"10\"/><a:gridCol w=\"10\"/><a:gridCol w=\"10\"/>"
                                  "<a:gridCol w=\"10\"/><a:gridCol w=\"10\"/><a:gridCol w=\"10\"/><a:gridCol w=\"10\"/>"
                                  "<a:gridCol w=\"10\"/><a:gridCol w=\"10\"/><a:gridCol w=\"10\"/></a:tblGrid>"
            + rows + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
        std::string& slide = e["ppt/slides/slide1.xml"];
        slide.insert(slide.find("</p:spTree>"), table);
        // An ASSERT inside this void lambda only returns from the lambda, but the failure is still
        // recorded for the test.
        ASSERT_GT(slide.size(), 1'300'000u);
    });
    // Both decks must merge, so any size or ratio guard in the program must accept this slide.
    const Ran ran = Run({"-o", Out().string(), big.string(), MakeDeck("small.pptx", 1).string()});
    EXPECT_EQ(ran.exitCode, kExitAllMerged) << ran.err;
}

TEST_F(SafeOutputTest, WhenNothingCanBeWrittenNothingIsLeftAndTheReasonIsGiven)
{
    // A regular file where a folder is expected, so any path beneath it fails with "Not a
    // directory" and cannot be created.
    Write(m_root / "blocker", "a file where a folder should be");
    const std::string broken = Deck("bad/truncated-zip.pptx");

    // With every source broken there is nothing to merge, so no output may appear at all.
    const Ran allFailed = Run({"-o", Out().string(), broken, Deck("bad/fuzz-corrupt-central-dir.pptx")});
    EXPECT_EQ(allFailed.exitCode, kExitNothingWritten) << allFailed.err;
    EXPECT_EQ(allFailed.out, "");
    ExpectOutputFolder({});

    const Ran noFolder = Run({"-o", (m_root / "blocker" / "out").string(), MakeDeck("a.pptx", 1).string(),
                              MakeDeck("b.pptx", 1).string()});
    EXPECT_EQ(noFolder.exitCode, kExitNothingWritten);
    EXPECT_NE(noFolder.err.find("Not a directory"), std::string::npos) << noFolder.err;
}

TEST_F(SafeOutputTest, AFullDiskFailsTheSaveLeavesNoFileAndSaysWhy)
{
    // A small file system of its own in a private mount namespace (works for root
    // and, through a user namespace, for other users where the system allows it).
    const fs::path small = m_root / "small";
    fs::create_directory(small);
    // The tmpfs is 160 KB, too small for the chart deck merge; exit 97 marks a failed mount, and
    // the program's code and a listing of the small mount are saved to files.
    const std::string script = "mount -t tmpfs -o size=160k tmpfs '" + small.string() + "' || exit 97; "
        + "HOME='" + (m_root / "home").string() + "' XDG_CACHE_HOME='" + (m_root / "cache").string() + "' '"
        + kProgram.string() + "' -o '" + small.string() + "' '" + Deck("charts-31-types-xlsx.pptx") + "' '"
        + Deck("show-basic.ppsx") + "' 2>'" + (m_root / "full.err").string() + "' >'" + (m_root / "full.out").string()
        + "'; echo \\$? > '" + (m_root / "full.code").string() + "'; ls -A '" + small.string() + "' > '"
        + (m_root / "full.ls").string() + "'";
    // Root needs only a new mount namespace; other users also get a user namespace with their id
    // mapped to root, which is what -Ur asks for.
    const std::string command = (geteuid() == 0 ? "unshare -m sh -c \"" : "unshare -Urm sh -c \"") + script + "\"";
    const int status = std::system(command.c_str());
    // No code file means the script never reached its echo, so unshare itself was refused.
    if (WEXITSTATUS(status) == 97 || !fs::exists(m_root / "full.code"))
        GTEST_SKIP() << "no private file system can be mounted here (unshare/mount refused)";
    EXPECT_EQ(std::stoi(Read(m_root / "full.code")), kExitNothingWritten) << Read(m_root / "full.err");
    EXPECT_NE(Read(m_root / "full.err").find("No space left on device"), std::string::npos) << Read(m_root / "full.err");
    // ls -A lists hidden names too, so an empty listing also rules out a hidden temporary file.
    EXPECT_EQ(Read(m_root / "full.ls"), "") << "the empty presentation and the temporary file are gone";
    EXPECT_EQ(Read(m_root / "full.out"), "");
}

TEST_F(SafeOutputTest, AnInterruptedRunRemovesWhatItMadeAndAKilledOneIsCleanedUpLater)
{
    // A legacy deck keeps the run busy in LibreOffice long enough to be stopped.
    const std::vector<std::string> args{"-o", Out().string(), MakeDeck("a.pptx", 1).string(), Deck("legacy-sample-notes.ppt")};
    // Polls up to 400 times at 50 ms, about 20 seconds, for any run folder under ConvertTemp whose
    // work folder has something in it.
    auto startAndWaitForWork = [&](const std::string& tag) {
        const pid_t pid = Start(args, tag);
        // The conversion is under way once the run has a scratch folder in its work folder.
        for (int i = 0; i < 400; ++i) {
            for (const std::string& run : Entries(ConvertTemp()))
                if (!Entries(ConvertTemp() / run / "work").empty())
                    return pid;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "the run never started converting";
        return pid;
    };

    const pid_t stopped = startAndWaitForWork("stopped");
    kill(stopped, SIGTERM);
    const Ran ran = Wait(stopped, "stopped");
    // 128 + SIGTERM is the conventional shell code for death by that signal; here the program
    // catches it, cleans up and exits with that code itself.
    EXPECT_EQ(ran.exitCode, 128 + SIGTERM) << ran.err;
    ExpectOutputFolder({});
    // The stopped run must have removed its own folder under ConvertTemp.
    EXPECT_EQ(Entries(ConvertTemp()), std::vector<std::string>{});

    const pid_t killed = startAndWaitForWork("killed");
    // SIGKILL cannot be caught, so this run has no chance to clean up and must show as killed by
    // the signal.
    kill(killed, SIGKILL);
    EXPECT_EQ(Wait(killed, "killed").signal, SIGKILL);
    ASSERT_EQ(Entries(ConvertTemp()).size(), 1u) << "a killed run cannot clean up after itself";
    // The kill may also land while the run writes its first, empty save beside
    // the output under a hidden temporary name.
    std::vector<std::string> left = Entries(Out());
    // Hidden names that start with a dot and end in .tmp are ignored here, since the kill may or
    // may not have hit during the save.
    std::erase_if(left, [](const std::string& name) { return name.front() == '.' && name.ends_with(".tmp"); });
    // The killed run had already claimed Combined.pptx, which stays behind.
    EXPECT_EQ(left, std::vector<std::string>{"Combined.pptx"});

    // Asking for the version touches nothing; the next merge removes what the dead run left.
    EXPECT_EQ(Run({"--version"}).exitCode, kExitAllMerged);
    EXPECT_EQ(Entries(ConvertTemp()).size(), 1u);
    const Ran next = Run({"-o", Out().string(), MakeDeck("b.pptx", 1).string(), MakeDeck("c.pptx", 1).string()});
    ASSERT_EQ(next.exitCode, kExitAllMerged) << next.err;
    // The new merge gets Combined.pptx rather than Combined1, so the dead run's file was removed
    // before the name was chosen.
    EXPECT_EQ(next.out, (Out() / "Combined.pptx").string() + "\n") << "the dead run's name was freed";
    // Only the new result remains, so any hidden temporary file of the dead run is gone too.
    EXPECT_EQ(Entries(Out()), std::vector<std::string>{"Combined.pptx"});
    EXPECT_EQ(Entries(ConvertTemp()), std::vector<std::string>{});
}

TEST_F(SafeOutputTest, AStopAsTheSandboxStartsEndsEveryProcessOfTheRun)
{
    // Stopped as soon as the sandbox is seen, once or twice (the second signal
    // ends the run at once); the file to be replaced keeps its old version.
    const fs::path target = Out() / "Talk.pptx";
    // --overwrite with an existing target, whose content is checked to be unchanged after each
    // stop.
    const std::vector<std::string> args{"--output", target.string(), "--overwrite", MakeDeck("a.pptx", 1).string(),
                                        Deck("legacy-sample-notes.ppt")};
    // Every process of the run names the run's work folder, inside the test's cache folder.
    const std::string marker = ConvertTemp().string();
    // One SIGTERM lets the run clean up; a second ends it at once, so cleanup of ConvertTemp is
    // checked only for the first.
    for (int signals : {1, 2}) {
        Write(target, "the old talk");
        const pid_t pid = Start(args, "stopped");
        // Waits up to 120 seconds for a process that mentions the work folder and also contains
        // bwrap.
        const bool started = fixtures::waitUntil(std::chrono::seconds(120), [&] {
            for (const std::string& process : fixtures::processesMentioning(marker))
                if (process.find("bwrap") != std::string::npos)
                    return true;
            return false;
        });
        for (int i = 0; i < signals; ++i)
            kill(pid, SIGTERM);
        const Ran ran = Wait(pid, "stopped");
        // Checked after Wait, so the child is reaped even when the sandbox never appeared.
        ASSERT_TRUE(started) << "the sandbox never started: " << ran.err;
        EXPECT_EQ(ran.exitCode, 128 + SIGTERM) << ran.err;
        EXPECT_EQ(ran.out, "");
        // Within 10 seconds no process may still mention the work folder; the failure message
        // lists any that remain.
        EXPECT_TRUE(fixtures::waitUntil(std::chrono::seconds(10), [&] { return fixtures::processesMentioning(marker).empty(); }))
            << signals << ": " << ::testing::PrintToString(fixtures::processesMentioning(marker));
        ExpectOutputFolder({"Talk.pptx"});
        EXPECT_EQ(Read(target), "the old talk");
        if (signals == 1) {
            EXPECT_EQ(Entries(ConvertTemp()), std::vector<std::string>{});
        }
    }
}

TEST_F(SafeOutputTest, WorkFoldersOfOtherRunsThatAreAliveStay)
{
    fs::create_directories(ConvertTemp());
    // A stray file in ConvertTemp that no run made must survive the cleanup.
    Write(ConvertTemp() / "not-ours.png", "someone else's");
    // The run folder is held by this test until it ends, so the merge must treat it as belonging
    // to a live run.
    const auto alive = platform::RunFolder::Start(ConvertTemp());
    Write(alive->path() / "picture.png", "in use");
    // A run that died: its folder has a lock file that nobody holds.
    fs::create_directories(ConvertTemp() / "run-dead" / "work");
    // An empty lock file that no process holds marks this folder as left by a dead run, so the
    // merge may remove it.
    Write(ConvertTemp() / "run-dead" / "lock", "");

    const Ran ran = Run({"-o", Out().string(), MakeDeck("a.pptx", 1).string(), MakeDeck("b.pptx", 1).string()});
    ASSERT_EQ(ran.exitCode, kExitAllMerged) << ran.err;
    EXPECT_EQ(Read(alive->path() / "picture.png"), "in use");
    EXPECT_EQ(Read(ConvertTemp() / "not-ours.png"), "someone else's");
    EXPECT_FALSE(fs::exists(ConvertTemp() / "run-dead"));
    // Two entries remain: the live folder and the stray file; both the dead folder and the merge's
    // own folder are gone.
    EXPECT_EQ(Entries(ConvertTemp()).size(), 2u) << "the live run and the stranger's file; the merge's own folder went";
}

TEST_F(SafeOutputTest, PipesAmongTheSourcesNeverBlock)
{
    fs::create_directories(In("folder"));
    // A FIFO inside a searched folder would block if opened, so the search must skip it.
    ASSERT_EQ(mkfifo(In("folder/pipe.pptx").c_str(), 0600), 0);
    fs::copy_file(MakeDeck("a.pptx", 1), In("folder/a.pptx"));
    const Ran searched = Run({"-o", Out().string(), In("folder").string(), MakeDeck("b.pptx", 1).string()});
    EXPECT_EQ(searched.exitCode, kExitAllMerged) << searched.err;
    // Skipping is silent: stderr must not mention the pipe at all.
    EXPECT_EQ(searched.err.find("pipe.pptx"), std::string::npos) << "a folder search takes regular files only";
}

// A report or a log is never put over a file of the run, however it is spelled:
// the run is refused before anything is written and names the file it would hit.
TEST_F(SafeOutputTest, SideFilesThatAreFilesOfTheRunAreRefusedBeforeAnythingIsWritten)
{
    const fs::path a = MakeDeck("a.pptx", 1);
    const fs::path b = MakeDeck("b.pptx", 2);
    const fs::path brand = MakeDeck("brand.pptx", 1);
    const fs::path existing = MakeDeck("k.pptx", 3);
    fs::create_directories(In("folder"));
    const fs::path inFolder = MakeDeck("folder/c.pptx", 1);
    Write(In("list.txt"), a.string() + "\n" + b.string() + "\n");
    Write(In("job.json"), "{\"version\": 1, \"sources\": [\"a.pptx\", \"b.pptx\"]}");
    // A symlink to a, a hard link to b and a symlink to an output not yet made all reach run files
    // under other names.
    fs::create_symlink(a, In("link-to-a.pptx"));
    fs::create_hard_link(b, In("hard-b.pptx"));
    fs::create_symlink(Out() / "planned.pptx", In("link-to-planned.pptx"));
    // The .. form names a.pptx by a different spelling.
    const std::string dotted = (m_root / "in" / ".." / "in" / "a.pptx").string();
    const std::string missing = (Out() / "new.pptx").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* named; // in the refusal
    };
    const Case cases[] = {
        {"report is an input", {"--report", a.string(), "--output", missing, a.string(), b.string()}, "is the input"},
        {"report is the output replaced",
         {"--report", existing.string(), "--output", existing.string(), "--overwrite", b.string()}, "is the output"},
        {"report is the base", {"--report", brand.string(), "--base", brand.string(), "-o", Out().string(), a.string()},
         "is the base deck"},
        {"log is an input", {"--log", a.string(), "-o", Out().string(), a.string(), b.string()}, "is the input"},
        {"log is the output not made yet", {"--log", missing, "--output", missing, a.string(), b.string()},
         "is the output"},
        {"log is the PDF copy", {"--log", (Out() / "new.pdf").string(), "--output", missing, "--pdf", a.string()},
         "is the PDF copy"},
        {"log is the Combined name", {"--log", (Out() / "Combined.pptx").string(), "-o", Out().string(), a.string(), b.string()},
         "is the output"},
        {"report is the job file", {"--report", In("job.json").string(), "--job", In("job.json").string(), "-o", Out().string()},
         "is the job file"},
        {"log is the list", {"--log", In("list.txt").string(), "-o", Out().string(), "@" + In("list.txt").string()},
         "is the list"},
        {"report is a deck found in a folder", {"--report", inFolder.string(), "-o", Out().string(), In("folder").string(), a.string()},
         "is the input"},
        {"report spelled another way", {"--report", dotted, "-o", Out().string(), a.string(), b.string()}, "is the input"},
        {"report through a link", {"--report", In("link-to-a.pptx").string(), "-o", Out().string(), a.string(), b.string()},
         "is the input"},
        {"log is a hard link of an input", {"--log", In("hard-b.pptx").string(), "-o", Out().string(), a.string(), b.string()},
         "is the input"},
        {"log links to the output not made yet",
         {"--log", In("link-to-planned.pptx").string(), "--output", (Out() / "planned.pptx").string(), a.string(), b.string()},
         "is the output"},
        {"report and log are one file",
         {"--report", In("side.txt").string(), "--log", In("side.txt").string(), "-o", Out().string(), a.string(), b.string()},
         "is the report"},
    };
    // Every file a side file might hit is recorded first, so each case can prove none of them
    // changed.
    std::map<fs::path, std::string> kept;
    for (const fs::path& file : {a, b, brand, existing, inFolder, In("list.txt"), In("job.json")})
        kept[file] = Read(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = Run(c.args);
        EXPECT_EQ(ran.exitCode, kExitNothingWritten) << ran.err;
        // Each case's phrase says which run file the side file would have hit.
        EXPECT_NE(ran.err.find(c.named), std::string::npos) << ran.err;
        EXPECT_EQ(ran.out, "");
        for (const auto& [file, bytes] : kept)
            EXPECT_EQ(Read(file), bytes) << file;
        ExpectOutputFolder({});
        // side.txt is named by the last case as both report and log; being refused, it must never
        // be created.
        EXPECT_FALSE(fs::exists(In("side.txt")));
    }
}

// A log, a job file or a list that is a pipe would keep the run waiting for ever.
TEST_F(SafeOutputTest, PipesGivenAsLogJobOrListAreRefused)
{
    const fs::path a = MakeDeck("a.pptx", 1);
    const fs::path b = MakeDeck("b.pptx", 1);
    ASSERT_EQ(mkfifo(In("pipe").c_str(), 0600), 0);
    // The same FIFO enters three ways: as the log, the job file and a list given with @.
    const std::vector<std::string> cases[] = {
        {"--log", In("pipe").string(), "-o", Out().string(), a.string(), b.string()},
        {"--job", In("pipe").string(), "-o", Out().string()},
        {"-o", Out().string(), "@" + In("pipe").string()},
    };
    for (const auto& args : cases) {
        const Ran ran = Run(args);
        EXPECT_EQ(ran.exitCode, kExitNothingWritten) << ::testing::PrintToString(args) << "\n" << ran.err;
        EXPECT_NE(ran.err.find("not a regular file"), std::string::npos) << ran.err;
        ExpectOutputFolder({});
    }
}

// A job file made to break the reader is refused with the place of its fault.
TEST_F(SafeOutputTest, HostileJobFilesAreRefusedWithTheirPlace)
{
    const std::string deck = MakeDeck("a.pptx", 1).string();
    // 50000 opening brackets then 50000 closing ones, deep enough to test how the reader handles
    // nesting.
    const std::string deep = std::string(50000, '[') + std::string(50000, ']');
    struct Case {
        const char* name;
        std::string text;
        const char* shown;
    };
    const Case cases[] = {
        {"huge number in an unknown key", "{\"version\": 1,\n \"size\": 1e400, \"sources\": [\"" + deck + "\"]}",
         "line 2, column"},
        {"huge number as the version", "{\"version\": 1e400}", "number overflow"},
        {"huge negative number in a source", "{\"version\": 1, \"sources\": [{\"path\": \"a.pptx\", \"n\": -1e400}]}",
         "number overflow"},
        {"nested deep in an unknown key", "{\"version\": 1,\n  \"later\": " + deep + "}", "line 2, column 111"},
        {"nested deep in a source", "{\"version\": 1, \"sources\": [{\"path\": \"a.pptx\", \"x\": " + deep + "}]}",
         "nested more than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(In("job.json"), c.text);
        const Ran ran = Run({"--job", In("job.json").string(), "-o", Out().string()});
        // No signal means the reader survived deep nesting and overflowing numbers without
        // crashing.
        EXPECT_EQ(ran.signal, 0);
        EXPECT_EQ(ran.exitCode, kExitNothingWritten) << ran.err;
        // Every refusal names the job file and a line, so a user can find the fault.
        EXPECT_NE(ran.err.find("job.json: line "), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find(c.shown), std::string::npos) << ran.err;
        ExpectOutputFolder({});
    }
}

} // namespace
} // namespace tavisk::cli
