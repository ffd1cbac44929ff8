/*
 * Tests the event log and the file helpers beneath it. EventLog writes three line forms, stamped
 * from a shared clock, by appending to Eventlog.txt in a program folder; it creates the folder and
 * file as needed and raises IoError when a write fails. The TextFile functions create, append and
 * decode text files. The FileAccess functions turn UTF-8 text into paths and back and make paths
 * absolute. The clock tests cover locale formatting and the fallback when a locale is missing.
 */
#include "log/EventLog.h"

#include "PackageFixtures.h"
#include "log/Clock.h"
#include "log/FileAccess.h"
#include "log/IoError.h"
#include "log/TextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tavisk {
namespace {

namespace fs = std::filesystem;

// A temporary folder named with a random number, removed with all its contents when the object is
// destroyed. Removal errors are ignored so cleanup cannot fail a test.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device random;
        m_path = fs::temp_directory_path() / ("tavisk-log-" + std::to_string(random()));
        fs::create_directory(m_path);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Splits on CRLF only, so a lone LF stays inside a line. Text after the last CRLF is not returned
// and is flagged, which means every line must end in CRLF.
std::vector<std::string> SplitCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return lines;
}

class EventLogTest : public ::testing::Test {
protected:
    // A short date that ends in a digit and a long time that starts with one, as
    // the US regional settings give them.
    std::shared_ptr<FixedClock> m_clock = std::make_shared<FixedClock>("3/5/2024", "9:41:05 PM");
    TempFolder m_temp;
};

TEST_F(EventLogTest, WritesEachLineFormExactly)
{
    using Writer = void (EventLog::*)(std::string_view);
    struct Case {
        const char* name;
        Writer write;
        std::string message;
        std::string expected;
    };
    const Case cases[] = {
        {"time-stamped", &EventLog::SaveLog, "MainForm Merge", "3/5/20249:41:05 PM->MainForm Merge\r\n"},
        {"indented", &EventLog::Savesysteminfo, "OS LanguageID:1033", "  OS LanguageID:1033\r\n"},
        {"library", &EventLog::LibraryLog, "Slide: 3", "3/5/20249:41:05 PM-Slide: 3\r\n"},
        {"time-stamped, empty", &EventLog::SaveLog, "", "3/5/20249:41:05 PM->\r\n"},
        {"indented, empty", &EventLog::Savesysteminfo, "", "  \r\n"},
        {"library, empty", &EventLog::LibraryLog, "", "3/5/20249:41:05 PM-\r\n"},
        {"message as given", &EventLog::SaveLog, "  a\tb -> \"c\"  ", "3/5/20249:41:05 PM->  a\tb -> \"c\"  \r\n"},
        // A file name in a message must not end the line or act on a terminal showing the log.
        {"control characters as text", &EventLog::SaveLog, "Treat file:/in/red\x1b[31m\r\nnext\x01\x7f.pptx",
         "3/5/20249:41:05 PM->Treat file:/in/red\\x1b[31m\\x0d\\x0anext\\x01\\x7f.pptx\r\n"},
        {"bytes that are no UTF-8 as text", &EventLog::LibraryLog, "Pr\xe4sentation \xc2\x9b Gr\xc3\xbc\xc3\x9f" "e",
         "3/5/20249:41:05 PM-Pr\\xe4sentation \\u009b Gr\xc3\xbc\xc3\x9f" "e\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes into its own folder, so every file holds exactly one line.
        const fs::path folder = m_temp.path() / c.name;
        EventLog log(folder, m_clock);
        (log.*c.write)(c.message);
        EXPECT_EQ(ReadAll(folder / "Eventlog.txt"), c.expected);
    }
}

TEST_F(EventLogTest, AppendsToWhatEarlierRunsWrote)
{
    // The content from the earlier run must stay in front of the new lines, not be replaced.
    WriteAll(m_temp.path() / "Eventlog.txt", "earlier run\r\n");
    EventLog log(m_temp.path(), m_clock);
    log.CreateIfMissing();
    log.SaveLog("Create eventlogfile Finish");
    // Changing the clock between calls shows that each line is stamped when it is written.
    // Savesysteminfo has no stamp, so only the library line shows the new time.
    m_clock->Set("3/6/2024", "10:00:00 AM");
    log.Savesysteminfo("detail");
    log.LibraryLog("Slide: 1");

    EXPECT_EQ(ReadAll(log.FilePath()), "earlier run\r\n"
                                       "3/5/20249:41:05 PM->Create eventlogfile Finish\r\n"
                                       "  detail\r\n"
                                       "3/6/202410:00:00 AM-Slide: 1\r\n");
}

TEST_F(EventLogTest, CreatesFolderAndEmptyFileWhenMissing)
{
    const fs::path folder = m_temp.path() / "program";
    EventLog log(folder, m_clock);
    // FilePath is known before anything exists on disk.
    EXPECT_EQ(log.FilePath(), folder / "Eventlog.txt");

    log.CreateIfMissing();
    ASSERT_TRUE(fs::is_regular_file(log.FilePath()));
    EXPECT_EQ(fs::file_size(log.FilePath()), 0u);

    // A second call must not empty a file that has lines.
    log.SaveLog("first");
    log.CreateIfMissing();
    EXPECT_EQ(ReadAll(log.FilePath()), "3/5/20249:41:05 PM->first\r\n");
}

TEST_F(EventLogTest, FileDeletedWhileRunningIsRecreatedWithTheNextLine)
{
    EventLog log(m_temp.path(), m_clock);
    log.SaveLog("before");
    // The file is removed outside the log, and the next write must create it again.
    fs::remove(log.FilePath());

    log.Savesysteminfo("after");
    EXPECT_EQ(ReadAll(log.FilePath()), "  after\r\n");
}

TEST_F(EventLogTest, FailedWriteRaisesIoErrorNamingTheFile)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder)> prepare;
        fs::path folder;
    };
    const fs::path root = m_temp.path();
    // The cases are a folder where the file should be, a file where the program folder should be,
    // and a program folder whose parent is missing. Each of them must fail for all three write
    // forms.
    const Case cases[] = {
        {"log file is a folder",
         [](const fs::path& folder) { fs::create_directories(folder / "Eventlog.txt"); },
         root / "dir"},
        {"program folder is a file", [](const fs::path& folder) { WriteAll(folder, "x"); },
         root / "file"},
        {"parent of the program folder missing", [](const fs::path&) {}, root / "a" / "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(c.folder);
        EventLog log(c.folder, m_clock);
        for (auto write : {&EventLog::SaveLog, &EventLog::Savesysteminfo, &EventLog::LibraryLog}) {
            try {
                (log.*write)("line");
                // Reached only if no exception was thrown.
                ADD_FAILURE() << "no error raised";
            } catch (const IoError& error) {
                EXPECT_EQ(error.path(), c.folder / "Eventlog.txt");
                EXPECT_NE(error.code().value(), 0);
                EXPECT_NE(std::string(error.what()).find(error.path().string()), std::string::npos);
            }
        }
        // root/a would exist only if the log created more than the program folder itself. The
        // check runs after every case, and only the third case could create that folder.
        EXPECT_FALSE(fs::exists(root / "a")) << "only one folder level is created";
    }
}

// Two threads write through one EventLog at the same time. Every line must match whole, and each
// thread's numbers must appear from 0 to 399 in order, though the two threads may take turns line
// by line.
TEST_F(EventLogTest, TwoThreadsKeepEveryLineWholeAndInOrder)
{
    EventLog log(m_temp.path(), m_clock);
    constexpr int kLines = 400;
    // Long messages make a torn or interleaved write easy to see.
    const std::string padding(300, 'x');
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i)
            log.LibraryLog("worker " + std::to_string(i) + " " + padding);
    });
    for (int i = 0; i < kLines; ++i)
        log.SaveLog("main " + std::to_string(i) + " " + padding);
    worker.join();

    // A line is the stamp, then "->main" or "-worker", the number and 300 x's. A torn or mixed
    // line fails the full match.
    const std::regex line("3/5/20249:41:05 PM(->main|-worker) (\\d+) x{300}");
    std::vector<int> mainSeen;
    std::vector<int> workerSeen;
    for (const std::string& text : SplitCrLf(ReadAll(log.FilePath()))) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, line)) << "torn line: " << text;
        (match[1] == "->main" ? mainSeen : workerSeen).push_back(std::stoi(match[2]));
    }
    std::vector<int> expected(kLines);
    for (int i = 0; i < kLines; ++i)
        expected[i] = i;
    EXPECT_EQ(mainSeen, expected);
    EXPECT_EQ(workerSeen, expected);
}

TEST(TextFileTest, NewTxtEmptiesAnExistingFile)
{
    TempFolder temp;
    const fs::path file = temp.path() / "a.txt";
    WriteAll(file, "old\r\n");
    NewTxt(file);
    EXPECT_EQ(ReadAll(file), "");
}

TEST(TextFileTest, AppendTxtAddsCrLfAndKeepsBytesAsGiven)
{
    TempFolder temp;
    const fs::path file = temp.path() / "a.txt";
    NewTxt(file);
    // Bytes that are not valid UTF-8 pass through unchanged, and an empty text still adds a CRLF.
    AppendTxt(file, "caf\xE9 \x80");
    AppendTxt(file, "");
    EXPECT_EQ(ReadAll(file), "caf\xE9 \x80\r\n\r\n");
}

TEST(TextFileTest, ErrorsRaiseIoErrorWithTheSystemCode)
{
    TempFolder temp;
    const fs::path missingFolder = temp.path() / "missing" / "a.txt";
    // A file in a missing folder fails with the system's no-such-file code and keeps the path.
    // Appending to a folder gives is-a-directory.
    try {
        NewTxt(missingFolder);
        ADD_FAILURE() << "no error raised";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.path(), missingFolder);
    }
    try {
        AppendTxt(temp.path(), "x");
        ADD_FAILURE() << "no error raised";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), std::errc::is_a_directory);
    }
}

TEST(TextFileTest, FullDiskIsReportedNotSwallowed)
{
    // The device that is always full accepts the open and fails the write, which
    // buffered output only sees when the file is closed.
    const fs::path full = "/dev/full";
    if (!fs::exists(full))
        GTEST_SKIP() << "no always-full device on this system";
    try {
        AppendTxt(full, "line");
        ADD_FAILURE() << "no error raised";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), std::errc::no_space_on_device);
    }
}

// A list another program wrote: a byte-order mark tells UTF-8 or UTF-16 in
// either byte order and goes; text without one stays byte for byte.
TEST(TextFileTest, TextWithAByteOrderMarkBecomesUtf8)
{
    using namespace std::string_literals;
    // The same text in UTF-8 and in UTF-16. It includes a character outside the basic plane, which
    // needs a surrogate pair, and both CRLF and LF line ends, which must pass through unchanged.
    const std::string utf8 = "C:\\Pr\u00e4sentation \u6f14\u793a \U0001F389.pptx\r\nb.pptx\n";
    const std::u16string utf16 = u"C:\\Pr\u00e4sentation \u6f14\u793a \U0001F389.pptx\r\nb.pptx\n";
    // A UTF-8 mark is dropped, and UTF-16 in either byte order becomes UTF-8. A mark only counts
    // at the start. "a\0\0\0" after the little-endian mark is 'a' followed by U+0000, which gives
    // "a\0".
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"no mark", utf8, utf8},
        {"no mark, no UTF-8", "caf\xE9\r\n", "caf\xE9\r\n"},
        {"UTF-8 mark", "\xEF\xBB\xBF" + utf8, utf8},
        {"UTF-16 little endian", fixtures::utf16WithMark(utf16, true), utf8},
        {"UTF-16 big endian", fixtures::utf16WithMark(utf16, false), utf8},
        {"a mark alone", "\xFF\xFE", ""},
        {"empty", "", ""},
        {"a mark further on", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
        {"NUL characters", "\xFF\xFE" "a\0\0\0"s, "a\0"s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextAsUtf8(c.bytes), c.text) << c.name;
}

TEST(TextFileTest, Utf16ThatIsNotWellFormedIsRefusedWithItsFault)
{
    using namespace std::string_literals;
    // Byte offsets in the faults count from the start of the input, mark included. In the second
    // case the high surrogate comes right after the 2-byte mark, at byte 2. In the big-endian
    // cases 'a' takes bytes 2 and 3, so the fault is at byte 4: a high surrogate with nothing
    // after it, or a low surrogate with no high one before it.
    const struct {
        const char* name;
        std::string bytes;
        const char* fault;
    } cases[] = {
        {"odd number of bytes", "\xFF\xFE" "a\0b"s, "odd number of bytes"},
        {"high surrogate before a letter", "\xFF\xFE" "\x3C\xD8" "a\0"s, "alone at byte 2"},
        {"high surrogate at the end", "\xFE\xFF" "\0a\xD8\x3C"s, "alone at byte 4"},
        {"low surrogate first", "\xFE\xFF" "\0a\xDF\x89\xD8\x3C"s, "alone at byte 4"},
    };
    for (const auto& c : cases) {
        try {
            TextAsUtf8(c.bytes);
            ADD_FAILURE() << c.name << ": no error raised";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

// File names are UTF-8 text in the program; the path made from one names the
// file of that name (on Windows in UTF-16, not through the C runtime's code
// page) and gives the same text back.
TEST(FileAccessTest, Utf8NamesBecomePathsOfThatName)
{
    TempFolder temp;
    for (const std::string name : {"Pr\u00e4sentation \u00e4\u00f6\u00fc\u00df \u00e9.pptx", "\u6f14\u793a\u6587\u7a3f.pptx",
                                   "\U0001F389 Feier.pptx"}) {
        // The path text is built with "/" and the UTF-8 name. The round trip must give back the
        // same text and file name, and the directory listing must show the name, which proves the
        // file on disk really has that name.
        const std::string text = Utf8Path(temp.path()) + "/" + name;
        const fs::path path = PathFromUtf8(text);
        EXPECT_EQ(Utf8Path(path), text);
        EXPECT_EQ(Utf8Path(path.filename()), name);
        WriteAll(path, "x");
        std::vector<std::string> listed;
        for (const auto& entry : fs::directory_iterator(temp.path()))
            listed.push_back(Utf8Path(entry.path().filename()));
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
        EXPECT_EQ(ReadAll(path), "x") << name;
    }
}

// Windows: bytes that are no UTF-8 are read as Windows-1252, the code page a
// list saved as "ANSI" holds, and a name no UTF-8 can spell is given back with
// U+FFFD; elsewhere a path is the bytes it is given.
TEST(FileAccessTest, BytesThatAreNoUtf8)
{
    const std::string text = "Pr\xE4sentation \x80\x81";
#ifdef _WIN32
    // The expectation reads \xE4 as U+00E4 and \x80 as U+20AC, while \x81 comes out as U+FFFD.
    EXPECT_EQ(PathFromUtf8(text).native(), L"Pr\u00e4sentation \u20ac\ufffd");
    // A name on disk may hold half of a surrogate pair, which no UTF-8 spells.
    const wchar_t lone[] = {L'a', wchar_t(0xD83C), L'b', wchar_t(0xDF89), 0};
    EXPECT_EQ(Utf8Path(fs::path(lone)), "a\uFFFDb\uFFFD");
#else
    EXPECT_EQ(PathFromUtf8(text).native(), text);
#endif
}

// Paths made absolute by their text; on Windows a network path and the
// verbatim forms, in which the standard library finds no root, stay as given.
TEST(FileAccessTest, AbsolutePathsAndTheFormsThatStayAsTheyAre)
{
    // A relative path is joined to the current folder and ".." is resolved lexically, without
    // touching the disk.
    EXPECT_EQ(AbsolutePath("a/../b"), (fs::current_path() / "b").lexically_normal());
    EXPECT_FALSE(IsFullPath("a/b"));
#ifdef _WIN32
    for (const wchar_t* kept : {L"\\\\?\\Z:\\a\\..\\b.pptx", L"\\\\?\\UNC\\server\\share\\b.pptx", L"\\\\server\\share\\b.pptx",
                                L"\\\\.\\Z:\\b.pptx"}) {
        EXPECT_TRUE(IsNetworkOrVerbatimPath(kept)) << fs::path(kept);
        EXPECT_TRUE(IsFullPath(kept)) << fs::path(kept);
        EXPECT_EQ(AbsolutePath(kept).native(), kept);
    }
    EXPECT_EQ(AbsolutePath(L"C:\\a\\.\\b\\..\\c.pptx").native(), L"C:\\a\\c.pptx");
    // A root-relative path lacks a drive and a drive-relative one lacks a root, so neither is
    // full.
    EXPECT_FALSE(IsFullPath(L"\\a\\b.pptx"));
    EXPECT_FALSE(IsFullPath(L"C:b.pptx"));
#else
    // Outside Windows, a leading double slash is not treated as a network path.
    EXPECT_FALSE(IsNetworkOrVerbatimPath("//server/share/b.pptx"));
    EXPECT_EQ(AbsolutePath("/a/./b/../c.pptx"), fs::path("/a/c.pptx"));
#endif
}

TEST(ClockTest, SystemClockFormatsWithTheLocaleDateAndTime)
{
    TempFolder temp;
    EventLog log(temp.path(), std::make_shared<SystemClock>(std::locale::classic()));
    log.SaveLog("x");
    // The classic locale's short date and long time: 03/05/24 and 21:41:05.
    EXPECT_TRUE(std::regex_match(ReadAll(log.FilePath()),
                                 std::regex(R"(\d\d/\d\d/\d\d\d\d:\d\d:\d\d->x\r\n)")))
        << ReadAll(log.FilePath());
}

TEST(ClockTest, UnavailableLocaleFallsBackToClassic)
{
    // An unknown locale name yields the classic "C" locale instead of throwing.
    EXPECT_EQ(TimeLocaleNamed("xx_NOWHERE.UTF-8").name(), "C");

    // The environment names a locale that is not installed: the system clock
    // must still work rather than fail at start-up.
    const char* saved = std::getenv("LC_ALL");
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    EXPECT_EQ(UserTimeLocale().name(), "C");
    SystemClock clock;
    EXPECT_FALSE(clock.DateText().empty());
    EXPECT_FALSE(clock.TimeText().empty());
    if (before)
        ::setenv("LC_ALL", before->c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

} // namespace
} // namespace tavisk
