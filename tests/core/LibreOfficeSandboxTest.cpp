// LibreOffice and other outside programs run shut in: a confined program reaches
// nothing but its own folders, a deck that links to a local file cannot pull it
// into a merge, and no process of a run outlives the process that started it.

#include "EngineTestSupport.h"
#include "PackageFixtures.h"
#include "ProcessWatch.h"

#include "merge/automation/AutomationError.h"
#include "merge/native/LibreOfficeConverter.h"
#include "platform/PosixProcessRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <libdeflate.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <thread>

namespace tavisk {
namespace {

namespace fs = std::filesystem;
using fixtures::processesMentioning;
using fixtures::slurp;
using fixtures::TempFolder;
using fixtures::waitUntil;
using ::testing::HasSubstr;

// Writes data to path as raw bytes, replacing any file already there.
void spill(const fs::path& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
}

// ---------------------------------------------------------------------------
// The process runner's sandbox, with small system programs.

class Listener {
public:
    // Binds to loopback with port 0 so the system picks a free port, then reads that port back
    // with getsockname. Any failed step throws.
    Listener()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(m_socket, 8) != 0
            || getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("no listening socket");
        m_port = ntohs(address.sin_port);
    }
    // Closing the socket ends the listener, so the object must outlive every connection attempt
    // that needs it.
    ~Listener() { close(m_socket); }
    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

TEST(ProcessSandboxTest, ConfinedProgramReachesOnlyItsOwnFolders)
{
    TempFolder folder;
    const fs::path box = folder / "box";
    const fs::path beside = folder / "beside";
    fs::create_directories(box / "tmp");
    fs::create_directories(beside);
    spill(box / "inside.txt", "the program's own file");
    spill(beside / "secret.txt", "a file of the user's");
    Listener listener;
    // Bash's /dev/tcp redirection opens a TCP connection to the listener, and the command exits
    // non-zero when that connection cannot be made.
    const std::string connect = "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(listener.port());

    struct Case {
        const char* what;
        std::vector<std::string> argv;
        bool reachable;
    };
    // Only reading inside the box should succeed while confined. The /proc case looks for this
    // test's own process, which the confined program must not see.
    const Case cases[] = {
        {"its own folder", {"cat", (box / "inside.txt").string()}, true},
        {"a file beside its folder", {"cat", (beside / "secret.txt").string()}, false},
        {"writing beside its folder", {"touch", (beside / "new.txt").string()}, false},
        {"the network", {"bash", "-c", connect}, false},
        {"the machine's other processes", {"test", "-e", "/proc/" + std::to_string(getpid())}, false},
    };
    platform::PosixProcessRunner runner;
    Confinement confinement;
    // Only box is writable, and its tmp subfolder is the confined program's temporary folder.
    confinement.writableFolders = {box};
    confinement.temporaryFolder = box / "tmp";
    for (const Case& c : cases) {
        const ProcessResult confined = runner.runConfined(c.argv, confinement, std::chrono::seconds(60));
        // A sandbox that could not be set up ends the test at once, rather than making every case
        // look unreachable.
        ASSERT_FALSE(confined.sandboxFailed) << confined.error;
        ASSERT_TRUE(confined.started) << c.what;
        EXPECT_EQ(confined.exitCode == 0, c.reachable) << c.what;
        // Outside the sandbox the same command works: the case tests the sandbox.
        EXPECT_EQ(runner.run(c.argv, std::chrono::seconds(60)).exitCode, 0) << c.what;
    }
}

TEST(ProcessSandboxTest, WithoutItsSandboxAProgramDoesNotRun)
{
    TempFolder folder;
    fs::create_directories(folder / "box");
    // bwrap where no namespace can be made, as in some containers: inside
    // another bwrap that forbids further user namespaces.
    const fs::path refusing = folder / "nested-bwrap";
    // The outer bwrap forbids new user namespaces, so the inner bwrap, which receives the runner's
    // own arguments, cannot make the namespaces it needs.
    spill(refusing, "#!/bin/sh\nexec bwrap --unshare-user --disable-userns --ro-bind / / -- bwrap \"$@\"\n");
    // owner_all makes the script executable, so the runner can start it as its sandbox program.
    fs::permissions(refusing, fs::perms::owner_all);
    const fs::path marker = folder / "box" / "ran";

    struct Case {
        std::string sandbox;
        const char* reason;
    };
    const Case cases[] = {
        {(folder / "not-installed" / "bwrap").string(), "is not installed"},
        {refusing.string(), "bwrap: Creating new namespace failed"},
    };
    // One runner per case, each built with the sandbox program's path: first a path that does not
    // exist, then the refusing wrapper.
    for (const Case& c : cases) {
        platform::PosixProcessRunner runner(c.sandbox);
        Confinement confinement;
        confinement.writableFolders = {folder / "box"};
        const ProcessResult result = runner.runConfined({"touch", marker.string()}, confinement, std::chrono::seconds(60));
        EXPECT_TRUE(result.sandboxFailed) << c.sandbox;
        EXPECT_FALSE(result.started) << c.sandbox;
        EXPECT_THAT(result.error, HasSubstr(c.reason));
        // The marker file would exist had touch run at all, so its absence shows the program never
        // ran.
        EXPECT_FALSE(fs::exists(marker)) << "ran without its sandbox: " << c.sandbox;
    }
}

// A child process that starts `work` and is killed with SIGKILL once
// `started` holds; then nothing that mentions `marker` may be left.
void killParentWhile(const std::function<void()>& work, const std::function<bool()>& started, const std::string& marker)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // In the child, exceptions are swallowed and _exit skips atexit handlers and the test
    // framework's teardown in this copy of the process. The parent makes all the checks.
    if (child == 0) {
        try {
            work();
        } catch (...) {
        }
        _exit(0);
    }
    // The kill comes only after started holds (or after 180 seconds), so the work is fully running
    // when it happens. SIGKILL leaves the child no chance to clean up after itself.
    const bool running = waitUntil(std::chrono::seconds(180), started);
    kill(child, SIGKILL);
    // Reaping the child before the checks keeps it from lingering as a zombie.
    waitpid(child, nullptr, 0);
    // This is asserted only after the kill, so the child is ended even when the work never
    // started.
    ASSERT_TRUE(running) << "the work never started";
    EXPECT_TRUE(waitUntil(std::chrono::seconds(10), [&] { return processesMentioning(marker).empty(); }))
        << ::testing::PrintToString(processesMentioning(marker));
}

TEST(ProcessSandboxTest, EveryProcessOfARunEndsWithItsParent)
{
    // A program whose own child would outlive it: the whole tree must go.
    const std::string marker = "1234" + std::to_string(getpid()) + ".5";
    // Three processes mention sleep plus the marker: the sh, whose command line holds it, and its
    // two sleeps. The background sleep is the child that would outlive the sh.
    const std::vector<std::string> tree{"sh", "-c", "sleep " + marker + " & sleep " + marker + "; wait"};
    TempFolder folder;
    Confinement confinement;
    confinement.writableFolders = {folder.path()};
    // The same tree runs once unconfined and once confined. Each is killed with its parent once
    // all three processes exist.
    const std::function<void()> runs[] = {
        [&] { platform::PosixProcessRunner().run(tree, std::chrono::minutes(10)); },
        [&] { platform::PosixProcessRunner().runConfined(tree, confinement, std::chrono::minutes(10)); },
    };
    for (const auto& work : runs)
        killParentWhile(work, [&] { return processesMentioning("sleep " + marker).size() >= 3; }, marker);
}

TEST(ProcessSandboxTest, TheTimeLimitEndsEveryProcessOfARun)
{
    const std::string marker = "4321" + std::to_string(getpid()) + ".5";
    // The marker differs from the previous test's, so leftovers of one test cannot satisfy or
    // spoil the other.
    const std::vector<std::string> tree{"sh", "-c", "sleep " + marker + " & sleep " + marker + "; wait"};
    TempFolder folder;
    Confinement confinement;
    confinement.writableFolders = {folder.path()};
    platform::PosixProcessRunner runner;
    for (bool confined : {false, true}) {
        // A 2-second limit against far longer sleeps. Each run must report a timeout, and every
        // process must be gone within 20 seconds.
        const ProcessResult result = confined ? runner.runConfined(tree, confinement, std::chrono::seconds(2))
                                              : runner.run(tree, std::chrono::seconds(2));
        EXPECT_TRUE(result.started);
        EXPECT_TRUE(result.timedOut) << confined;
        EXPECT_TRUE(waitUntil(std::chrono::seconds(20), [&] { return processesMentioning(marker).empty(); }))
            << confined << ::testing::PrintToString(processesMentioning(marker));
    }
}

// Runs `work` in a child process, which ends with 0 when `work` says yes; true
// when the child did so. A child that hangs fails after a generous wait and is
// killed (with its whole tree, by the guardians).
bool holdsInChild(const std::function<bool()>& work)
{
    // Stopping every run is process-wide, so each attempt runs in a forked child. This keeps that
    // state away from the test process and from the next moment.
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        bool held = false;
        try {
            held = work();
        } catch (...) {
        }
        // The exit status is 0 only when work returned true. An exception counts as failure.
        _exit(held ? 0 : 1);
    }
    int status = 0;
    // Polls with WNOHANG so that a hung child is noticed after 120 seconds instead of blocking the
    // test.
    const bool ended = waitUntil(std::chrono::seconds(120), [&] { return waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "the run did not return";
    }
    // A child that had to be killed, exited non-zero or died by a signal counts as not holding.
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ProcessSandboxTest, AStopAtAnyMomentLeavesNoProcessOfTheRun)
{
    // Two sandboxes: bwrap itself, and a stand-in that does what bwrap does that
    // matters here, without its timing: the program runs in a session of its
    // own, and one process is left behind at once, before anyone could ask for
    // its end (as bwrap's namespace init is when bwrap dies while starting it).
    TempFolder folder;
    const std::string marker = "2468" + std::to_string(getpid()) + ".5";
    const fs::path standIn = folder / "sandbox";
    // setsid -f leaves one sleep in a new session at once, the background setsid sleep makes
    // another session, and exec turns the script's own process into the third sleep.
    spill(standIn, "#!/bin/sh\nsetsid -f sleep " + marker + "\nsetsid sleep " + marker + " &\nexec sleep " + marker + "\n");
    fs::permissions(standIn, fs::perms::owner_all);
    const std::vector<std::string> tree{"sh", "-c", "sleep " + marker + " & sleep " + marker + "; wait"};
    Confinement confinement;
    confinement.writableFolders = {folder.path()};
    auto allRunning = [&] { return processesMentioning("sleep " + marker).size() >= 3; };
    // noneLeft searches for the bare marker, so it also catches the sh whose command line contains
    // it.
    auto noneLeft = [&] { return processesMentioning(marker).empty(); };

    struct Moment {
        const char* what;
        // Runs the program with `runner` and stops it; whether the run came back as it should.
        std::function<bool(platform::PosixProcessRunner&)> stopRun;
    };
    const Moment moments[] = {
        {"asked at once, right after the fork",
         [&](platform::PosixProcessRunner& runner) {
             // A stop function that is true from its first call asks for the stop before the
             // program can have started.
             return runner.runConfined(tree, confinement, std::chrono::minutes(10), [] { return true; }).stopped;
         }},
        {"asked once every process runs",
         [&](platform::PosixProcessRunner& runner) {
             return runner.runConfined(tree, confinement, std::chrono::minutes(10), allRunning).stopped;
         }},
        {"at the time limit",
         [&](platform::PosixProcessRunner& runner) {
             // There is no stop function here. The one-second limit ends the run, which must come
             // back timed out.
             return runner.runConfined(tree, confinement, std::chrono::seconds(1)).timedOut;
         }},
        {"every run of the process stopped from another thread",
         [&](platform::PosixProcessRunner& runner) {
             // The stopper waits for all three processes, then stops every run of this process, so
             // the run on this thread must come back stopped.
             std::thread stopper([&] {
                 waitUntil(std::chrono::seconds(60), allRunning);
                 platform::PosixProcessRunner::StopAllRuns();
             });
             const ProcessResult result = runner.runConfined(tree, confinement, std::chrono::minutes(10));
             stopper.join();
             return result.stopped;
         }},
        {"every run ended for a process that ends at once",
         [&](platform::PosixProcessRunner& runner) {
             // After EndAllRuns the run on this thread does not return, so the thread is detached.
             // It goes away when the forked child exits.
             std::thread caller([&] { runner.runConfined(tree, confinement, std::chrono::minutes(10)); });
             caller.detach(); // never returns
             waitUntil(std::chrono::seconds(60), allRunning);
             platform::PosixProcessRunner::EndAllRuns();
             // The run itself gives nothing to check. The noneLeft call after this return is the
             // whole check.
             return true;
         }},
    };
    for (const std::string& sandbox : {std::string("bwrap"), standIn.string()}) {
        for (const Moment& moment : moments) {
            // In a child of its own: stopping every run holds for the rest of a process.
            // Once the run is back (or, when it never comes back, once every run was
            // ended), nothing of it may be left.
            EXPECT_TRUE(holdsInChild([&] {
                // A fresh runner in the child, made with the sandbox program under test.
                platform::PosixProcessRunner runner(sandbox);
                return moment.stopRun(runner) && noneLeft();
            })) << sandbox << ", " << moment.what << ": " << ::testing::PrintToString(processesMentioning(marker));
            // Checked again in the parent with ten seconds of grace, so leftovers the child's own
            // check missed still fail the moment.
            EXPECT_TRUE(waitUntil(std::chrono::seconds(10), noneLeft))
                << sandbox << ", " << moment.what << ": " << ::testing::PrintToString(processesMentioning(marker));
        }
        // And when the process that asked for the run dies.
        killParentWhile([&] { platform::PosixProcessRunner(sandbox).runConfined(tree, confinement, std::chrono::minutes(10)); },
                        allRunning, marker);
    }
}

// ---------------------------------------------------------------------------
// LibreOffice itself.

// A PNG of one colour in a size nothing else has.
std::string solidPng(std::uint32_t width, std::uint32_t height, std::array<unsigned char, 3> colour)
{
    // Big-endian bytes of a 32-bit value, the byte order PNG uses for its integers.
    auto be32 = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                           static_cast<char>(value)};
    };
    // A PNG chunk is the data length, then the type and data, then a CRC-32 over type and data
    // together. IEND has empty data, so its length field is 0.
    auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        return be32(static_cast<std::uint32_t>(data.size())) + body
            + be32(libdeflate_crc32(0, body.data(), body.size()));
    };
    std::string raw;
    // Each row is a filter byte of 0 followed by three bytes per pixel. For 97 by 61 that is 61 ×
    // (1 + 291) = 17,812 bytes before compression.
    for (std::uint32_t y = 0; y < height; ++y) {
        raw += '\0';
        for (std::uint32_t x = 0; x < width; ++x)
            raw.append(reinterpret_cast<const char*>(colour.data()), 3);
    }
    // Level 6 deflate in the zlib wrapper that IDAT uses. The buffer is sized to the bound, then
    // cut to the bytes actually written.
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    std::string packed(libdeflate_zlib_compress_bound(compressor, raw.size()), '\0');
    packed.resize(libdeflate_zlib_compress(compressor, raw.data(), raw.size(), packed.data(), packed.size()));
    libdeflate_free_compressor(compressor);
    // IHDR holds width, height, then bit depth 8, colour type 2 (RGB), and zero for compression,
    // filter and interlace.
    const std::string header = be32(width) + be32(height) + std::string{8, 2, 0, 0, 0};
    // The 8-byte PNG signature, followed by the three chunks.
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

// Each ASCII character is followed by a zero byte, giving the UTF-16LE form in which
// expectLinkedDeck looks for the picture's file URL inside the .ppt.
std::string utf16(const std::string& ascii)
{
    std::string text;
    for (char c : ascii)
        text += {c, '\0'};
    return text;
}

constexpr std::uint32_t secretWidth = 97;
constexpr std::uint32_t secretHeight = 61;

// The picture's header, found in any PNG of the secret's size, however encoded.
std::string secretHeader()
{
    // Skips the 8-byte signature and the 4-byte IHDR length, then takes 12 bytes: the type IHDR
    // and the big-endian width and height. Colour and compression do not touch these bytes, so a
    // black image of the same size yields the secret's header.
    return solidPng(secretWidth, secretHeight, {0, 0, 0}).substr(12, 4 + 8);
}

class LibreOfficeSandboxTest : public ::testing::Test {
protected:
    // A legacy deck whose slide shows a picture linked to a file of the user's:
    // a .pptx with an external picture relationship, saved as .ppt by
    // LibreOffice (outside any sandbox) with its links kept absolute.
    static void SetUpTestSuite()
    {
        // Heap-allocated so that the folder, and the .ppt made once here, outlive every test of
        // the suite. TearDownTestSuite deletes it.
        s_folder = new TempFolder;
        const TempFolder& folder = *s_folder;
        // The picture's exact bytes are kept for the whole-file search in keepsTheSecretOut.
        s_secret = solidPng(secretWidth, secretHeight, {0x12, 0xAB, 0x34});
        spill(folder / "secret.png", s_secret);

        auto entries = fixtures::minimalPresentation();
        std::string& slide = entries["ppt/slides/slide1.xml"];
        // The blip uses r:link, a linked rather than embedded image, pointing at relationship
        // rId9.
        slide.insert(slide.find("</p:spTree>"),
                     "<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"Linked\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
                     "<p:blipFill><a:blip r:link=\"rId9\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>"
                     "<p:spPr><a:xfrm><a:off x=\"1000000\" y=\"1000000\"/><a:ext cx=\"3000000\" cy=\"2000000\"/></a:xfrm>"
                     "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>");
        std::string& rels = entries["ppt/slides/_rels/slide1.xml.rels"];
        // rId9's target is the absolute file URL of secret.png, marked External, so the package
        // holds no picture data.
        rels.insert(rels.find("</Relationships>"),
                    "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                    "relationships/image\" Target=\""
                        + fileUrl(folder / "secret.png") + "\" TargetMode=\"External\"/>");
        fixtures::writeZip(folder / "linked.pptx", fixtures::items(entries));

        // Links saved as written, not relative to the document.
        fs::create_directories(folder / "maker" / "user");
        spill(folder / "maker" / "user" / "registrymodifications.xcu",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
              "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
              "<item oor:path=\"/org.openoffice.Office.Common/Save/URL\"><prop oor:name=\"FileSystem\" oor:op=\"fuse\">"
              "<value>false</value></prop></item></oor:items>");
        // The result is not checked here. expectLinkedDeck checks, at the start of each test, the
        // .ppt this run should have made.
        platform::PosixProcessRunner().run({"soffice", "-env:UserInstallation=" + fileUrl(folder / "maker"), "--headless",
                                            "--norestore", "--convert-to", "ppt", "--outdir", folder.path().string(),
                                            (folder / "linked.pptx").string()},
                                           std::chrono::seconds(300));
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    static fs::path hostileDeck() { return *s_folder / "linked.ppt"; }

    // Whether any part of the package holds the secret picture.
    static ::testing::AssertionResult keepsTheSecretOut(const fs::path& package)
    {
        for (const auto& [name, data] : fixtures::readZip(package)) {
            // Searching for the whole file catches a copied picture, and searching for the IHDR
            // header catches one re-encoded at the same size.
            if (data.find(s_secret) != std::string::npos || data.find(secretHeader()) != std::string::npos)
                return ::testing::AssertionFailure() << package.filename() << " holds the linked picture in " << name;
        }
        return ::testing::AssertionSuccess();
    }

    static void expectLinkedDeck()
    {
        // These ASSERTs only end this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
        // stop the test.
        const std::string deck = slurp(hostileDeck());
        ASSERT_FALSE(deck.empty()) << "LibreOffice did not make the linked .ppt";
        ASSERT_THAT(deck, HasSubstr(utf16(fileUrl(*s_folder / "secret.png")))) << "the picture is not linked";
        // Offset 33 is past the 8-byte signature and the 25-byte IHDR chunk (4 length, 4 type, 13
        // data, 4 CRC). The search is therefore for the compressed pixels and IEND, which an
        // embedded copy of the picture would hold.
        ASSERT_EQ(deck.find(s_secret.substr(33)), std::string::npos) << "the picture is embedded, not linked";
    }

    static TempFolder* s_folder;
    static std::string s_secret;
};

TempFolder* LibreOfficeSandboxTest::s_folder = nullptr;
std::string LibreOfficeSandboxTest::s_secret;

TEST_F(LibreOfficeSandboxTest, LinkedLocalPictureStaysOutOfTheMerge)
{
    ASSERT_NO_FATAL_FAILURE(expectLinkedDeck());
    TempFolder folder;
    fixtures::Engine engine(folder);
    auto presentation = engine.open(hostileDeck());
    EXPECT_EQ(presentation->Slides()->Count(), 1);
    presentation->SaveAs((folder / "Merged.pptx").string());
    // The merge must hold neither the picture's bytes nor its header.
    EXPECT_TRUE(keepsTheSecretOut(folder / "Merged.pptx"));
    // LibreOffice's own layouts give shape id 1 twice.
    EXPECT_TRUE(fixtures::validPackage(folder / "Merged.pptx", "shape id 1 used twice"));
    // The slide's text must still be present, so an emptied slide cannot pass the secret check.
    EXPECT_THAT(fixtures::readZip(folder / "Merged.pptx")["ppt/slides/slide1.xml"], HasSubstr("Hello"));
}

TEST_F(LibreOfficeSandboxTest, ProfileAloneKeepsLinkedContentOut)
{
    // LibreOffice outside its sandbox, where the picture is in reach: the
    // profile's settings keep it from loading the link.
    ASSERT_NO_FATAL_FAILURE(expectLinkedDeck());
    TempFolder folder;
    // Only the profile guards here, because the run below is the plain, unconfined one.
    writeLibreOfficeProfile(folder / "profile");
    fs::copy_file(hostileDeck(), folder / "deck.ppt");
    const ProcessResult result = platform::PosixProcessRunner().run(
        {"soffice", "-env:UserInstallation=" + fileUrl(folder / "profile"), "--headless", "--norestore", "--convert-to",
         "pptx", "--outdir", (folder / "out").string(), (folder / "deck.ppt").string()},
        std::chrono::seconds(300));
    ASSERT_TRUE(result.started && !result.timedOut);
    ASSERT_TRUE(fs::exists(folder / "out" / "deck.pptx"));
    EXPECT_TRUE(keepsTheSecretOut(folder / "out" / "deck.pptx"));
}

// A deck that LibreOffice takes long over: one slide of twenty thousand shapes.
fs::path slowDeck(const TempFolder& folder)
{
    auto entries = fixtures::minimalPresentation();
    std::string shapes;
    // Shapes go 100 to a row: x steps by 100000 with i % 100 and y by 20000 with i / 100. Shape
    // 250, for example, sits at x 5000000, y 40000. Ids run from 10 to 20009.
    for (int i = 0; i < 20000; ++i) {
        shapes += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(i + 10)
            + "\" name=\"S\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" + std::to_string(i % 100 * 100000)
            + "\" y=\"" + std::to_string(i / 100 * 20000)
            + "\"/><a:ext cx=\"100000\" cy=\"100000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr>"
              "<p:txBody><a:bodyPr/><a:p><a:r><a:t>"
            + std::to_string(i) + "</a:t></a:r></a:p></p:txBody></p:sp>";
    }
    std::string& slide = entries["ppt/slides/slide1.xml"];
    // Inserted before the closing spTree tag so the shapes join the slide's shape tree.
    slide.insert(slide.find("</p:spTree>"), shapes);
    fixtures::writeZip(folder / "slow.pptx", fixtures::items(entries));
    return folder / "slow.pptx";
}

TEST(LibreOfficeProcessesTest, EndWithTheParentAndAtTheTimeLimit)
{
    TempFolder folder;
    const fs::path deck = slowDeck(folder);
    // Every process of a conversion names its scratch folder, inside this one.
    const std::string marker = folder.path().filename().string();

    NativeOptions options = fixtures::testOptions(folder / "work");
    // The parent is killed only once soffice.bin itself runs, not while the sandbox is still
    // starting.
    killParentWhile([&] { LibreOfficeConverter(options).convert(deck, "ppt", "slow.pptx"); },
                    [&] {
                        for (const std::string& process : processesMentioning(marker))
                            if (process.find("soffice.bin") != std::string::npos)
                                return true;
                        return false;
                    },
                    marker);

    // Two seconds is set against a twenty-thousand-shape slide. The conversion must fail with that
    // limit named in its message, and its processes must end.
    options.libreOfficeTimeLimit = std::chrono::seconds(2);
    try {
        LibreOfficeConverter(options).convert(deck, "ppt", "slow.pptx");
        ADD_FAILURE() << "the conversion finished within its time limit";
    } catch (const AutomationError& e) {
        EXPECT_THAT(e.what(), HasSubstr("did not finish the conversion within 2 seconds"));
    }
    EXPECT_TRUE(waitUntil(std::chrono::seconds(20), [&] { return processesMentioning(marker).empty(); }))
        << ::testing::PrintToString(processesMentioning(marker));
}

TEST(LibreOfficeProcessesTest, AStoppedConversionLeavesNoProcess)
{
    TempFolder folder;
    const fs::path deck = slowDeck(folder);
    const std::string marker = folder.path().filename().string();
    const NativeOptions options = fixtures::testOptions(folder / "work");
    auto converting = [&] {
        for (const std::string& process : processesMentioning(marker))
            if (process.find("soffice.bin") != std::string::npos)
                return true;
        return false;
    };
    struct Moment {
        const char* what;
        std::function<bool()> stop;
    };
    // One stop is true at the first check, the other only once a process of the conversion is
    // soffice.bin.
    const Moment moments[] = {
        {"as the sandbox starts", [] { return true; }},
        {"once LibreOffice runs", converting},
    };
    for (const Moment& moment : moments) {
        try {
            LibreOfficeConverter(options).convert(deck, "ppt", "slow.pptx", "", moment.stop);
            ADD_FAILURE() << moment.what << ": the conversion was not stopped";
        } catch (const AutomationError& e) {
            EXPECT_THAT(e.what(), HasSubstr("stopped")) << moment.what;
        }
        // The run is back once every process of it has ended.
        EXPECT_EQ(processesMentioning(marker), std::vector<std::string>{}) << moment.what;
    }
}

TEST(LibreOfficeProcessesTest, ConversionFailsWhenItsSandboxCannotBeSetUp)
{
    TempFolder folder;
    NativeOptions options = fixtures::testOptions(folder / "work");
    // A runner whose sandbox program is a path that does not exist, so the sandbox cannot be set
    // up.
    options.processRunner = std::make_shared<platform::PosixProcessRunner>((folder / "no-bwrap").string());
    try {
        LibreOfficeConverter(options).convert(fixtures::deckFile("legacy-sample-notes.ppt"), "pptx", "notes.ppt");
        ADD_FAILURE() << "converted without a sandbox";
    } catch (const AutomationError& e) {
        // The file reported is the name given as convert's third argument, not the deck's own
        // path.
        EXPECT_EQ(e.file(), "notes.ppt");
        EXPECT_THAT(e.what(), HasSubstr("LibreOffice could not be started in its sandbox"));
        EXPECT_THAT(e.what(), HasSubstr("is not installed"));
    }
}

} // namespace
} // namespace tavisk
