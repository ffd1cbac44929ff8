/*
 * Tests WriteSystemReport against fixed facts and a FixedClock, comparing the log file byte for
 * byte, including the CRLF line ends. The fixture gives each test its own temporary folder holding
 * an EventLog and deletes that folder when the test object is destroyed. The report tests cover
 * the block's order, a hook that runs before the closing dashed line, and lines that vary with the
 * facts. The WindowsOsText tests cover how a version record becomes a release name plus a version
 * string.
 */
#include "log/SystemReport.h"

#include "log/Clock.h"
#include "log/EventLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace tavisk {
namespace {

namespace fs = std::filesystem;

class SystemReportTest : public ::testing::Test {
protected:
    SystemReportTest()
    {
        // osText is copied verbatim after "OS Version: ", and " 64bit" is appended because is64Bit
        // is true.
        m_facts.osText = "Windows XP  5.1.2600.2 [Service Pack 3]";
        m_facts.is64Bit = true;
        m_facts.languageId = 1031;
        // The trailing dot is kept as given; the report does not reformat the build version.
        m_facts.buildVersion = "1.0.1.32.";
        m_facts.productName = "Quarvel Tavisk";
        m_facts.versionText = "3.2";
        m_facts.editionName = "Standard";
        m_facts.website = "https://example.com/";
        m_facts.executablePath = "/opt/tavisk/quarvel-tavisk";
    }
    // The error_code overload keeps a missing folder or a failed removal from throwing out of the
    // destructor.
    ~SystemReportTest() override
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // Reads in binary mode so the CRLF endings are compared unchanged.
    std::string LogText() const
    {
        std::ifstream file(m_log.FilePath(), std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The random suffix lets parallel or repeated runs avoid sharing a folder, though uniqueness
    // is not guaranteed.
    static fs::path UniqueFolder()
    {
        std::random_device random;
        return fs::temp_directory_path() / ("tavisk-report-" + std::to_string(random()));
    }

    // Must stay declared before m_log, because members initialise in declaration order and m_log
    // is built from m_folder.
    const fs::path m_folder = UniqueFolder();
    // The expected text below holds neither this date nor this time, so the report lines are
    // written without the clock's stamp.
    EventLog m_log{m_folder, std::make_shared<FixedClock>("3/5/2024", "9:41:05 PM")};
    SystemReportFacts m_facts;
};

TEST_F(SystemReportTest, WritesTheBlockInOrderWithTheHookBeforeTheClosingLine)
{
    ASSERT_EQ(m_log.FilePath(), m_folder / "Eventlog.txt");
    std::string textAtHook;
    // The hook snapshots the file while it runs. The comparison shows that every line through
    // "Software Path" is already on disk at that point, while the closing line is not.
    WriteSystemReport(m_log, m_facts, [&] { textAtHook = LogText(); });

    const std::string body = "  --------------------------System information Report--------------------\r\n"
                             "  OS Version: Windows XP  5.1.2600.2 [Service Pack 3] 64bit\r\n"
                             "  OS LanguageID:1031\r\n"
                             "  Build version: 1.0.1.32.\r\n"
                             "  Software Name: Quarvel Tavisk\r\n"
                             "  Version: 3.2 [Standard]\r\n"
                             "  Website: https://example.com/\r\n"
                             "  Software Path: /opt/tavisk/quarvel-tavisk\r\n";
    EXPECT_EQ(textAtHook, body);
    // The closing line is two spaces followed by 71 dashes.
    EXPECT_EQ(LogText(), body + "  " + std::string(71, '-') + "\r\n");
}

TEST_F(SystemReportTest, VariantsChangeOnlyTheirOwnLines)
{
    struct Case {
        const char* name;
        bool is64Bit;
        // nullopt removes the "Build version" line altogether, rather than printing it empty.
        std::optional<std::string> buildVersion;
        std::uint16_t languageId;
        std::string expected;
    };
    const std::string head = "  --------------------------System information Report--------------------\r\n";
    const std::string tail = "  Software Name: Quarvel Tavisk\r\n"
                             "  Version: 3.2 [Standard]\r\n"
                             "  Website: https://example.com/\r\n"
                             "  Software Path: /opt/tavisk/quarvel-tavisk\r\n"
                             "  " + std::string(71, '-') + "\r\n";
    const Case cases[] = {
        {"no build version", true, std::nullopt, 1031,
         head + "  OS Version: Windows XP  5.1.2600.2 [Service Pack 3] 64bit\r\n"
                "  OS LanguageID:1031\r\n" + tail},
        {"32-bit system, unknown language", false, "0.0.0.0", 0,
         head + "  OS Version: Windows XP  5.1.2600.2 [Service Pack 3]\r\n"
                "  OS LanguageID:0\r\n"
                "  Build version: 0.0.0.0\r\n" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file between cases means each comparison sees only that case's block, not
        // text left by earlier writes.
        fs::remove(m_log.FilePath());
        m_facts.is64Bit = c.is64Bit;
        m_facts.buildVersion = c.buildVersion;
        m_facts.languageId = c.languageId;
        WriteSystemReport(m_log, m_facts);
        EXPECT_EQ(LogText(), c.expected);
    }
}

TEST(WindowsOsTextTest, NamesTheReleaseAndAddsTheDetailText)
{
    struct Case {
        WindowsVersion version;
        std::string expected;
    };
    const Case cases[] = {
        {{2, 5, 1, 2600, "Service Pack 3"}, "Windows XP  5.1.2600.2 [Service Pack 3]"},
        {{0, 1, 0, 0, ""}, "Windows 32  1.0.0.0 []"},
        {{1, 4, 0, 950, " B"}, "Windows 95  4.0.950.1 [ B]"},
        {{1, 4, 1, 1998, ""}, "Windows 98  4.1.1998.1 []"},
        {{1, 4, 9, 3000, ""}, "Windows Me  4.9.3000.1 []"},
        // The lookup compares the "major.minor" text: 4.10 is not 4.1.
        {{1, 4, 10, 2222, " A"}, "Windows 9x  4.10.2222.1 [ A]"},
        {{2, 3, 51, 1057, "Service Pack 5"}, "Windows NT 3.51  3.51.1057.2 [Service Pack 5]"},
        {{2, 4, 0, 1381, "Service Pack 6"}, "Windows NT 4.0  4.0.1381.2 [Service Pack 6]"},
        {{2, 5, 0, 2195, "Service Pack 4"}, "Windows 2000  5.0.2195.2 [Service Pack 4]"},
        {{2, 5, 2, 3790, "Service Pack 2"}, "Windows 2003  5.2.3790.2 [Service Pack 2]"},
        {{2, 6, 0, 6002, "Service Pack 2"}, "Windows Vista  6.0.6002.2 [Service Pack 2]"},
        {{2, 6, 1, 7601, "Service Pack 1"}, "Windows 7  6.1.7601.2 [Service Pack 1]"},
        // Later releases report 6.2 to a program that declares no compatibility.
        {{2, 6, 2, 9200, ""}, "Windows 8  6.2.9200.2 []"},
        {{2, 10, 0, 19045, ""}, "Windows   10.0.19045.2 []"},
        {{2, 6, 3, 9600, ""}, "Windows   6.3.9600.2 []"},
        {{3, 5, 1, 2600, ""}, "Windows ??  5.1.2600.3 []"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(WindowsOsText(c.version), c.expected);
    }
}

TEST(WindowsOsTextTest, FailedVersionQueryLeavesTheDetailEmpty)
{
    // When the version query fails, only "Windows ", the name and two spaces remain; the version
    // numbers and the detail are dropped.
    EXPECT_EQ(WindowsOsText({2, 5, 1, 2600, "Service Pack 3"}, false), "Windows XP  ");
    EXPECT_EQ(WindowsOsText({2, 10, 0, 19045, ""}, false), "Windows   ");
}

} // namespace
} // namespace tavisk
