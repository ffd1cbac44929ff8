#include "profile/IniFile32.h"

#include "ProfileTestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace tavisk {
namespace {

struct LookupCase {
    const char* name;
    std::string content; // the file's bytes
    const char* section;
    const char* key;
    const char* expected; // "<default>" when the lookup must fall back
};

constexpr const char* kDefault = "<default>";

class IniFile32LookupTest : public test::ProfileFilesTest,
                            public ::testing::WithParamInterface<LookupCase> {
};

TEST_P(IniFile32LookupTest, ReadsValue)
{
    const LookupCase& c = GetParam();
    const TIniFile32 ini(writeFile("VerInfo.ini", c.content));
    EXPECT_EQ(ini.readString(c.section, c.key, kDefault), c.expected);
    // The same bytes given as text (a copy built into the program) read alike.
    EXPECT_EQ(TIniFile32::FromText(c.content).readString(c.section, c.key, kDefault), c.expected);
}

const LookupCase kLineEndCases[] = {
    {"Lf", "[data]\nversion=2.3\ncryear=2026\n", "data", "cryear", "2026"},
    {"CrLf", "[data]\r\nversion=2.3\r\ncryear=2026\r\n", "data", "cryear", "2026"},
    {"Cr", "[data]\rversion=2.3\rcryear=2026\r", "data", "cryear", "2026"},
    {"CrValueHasNoCr", "[data]\rversion=2.3\rcryear=2026", "data", "version", "2.3"},
    {"Mixed", "[info]\rname=x\r\n[data]\nversion=2.3\r\ncryear=2026", "data", "cryear", "2026"},
    {"NoBreakAtEnd", "[data]\nversion=2.3", "data", "version", "2.3"},
    // Two CRs are two line breaks, not a CR LF pair: the blank line between is harmless.
    {"CrCr", "[data]\r\rversion=2.3\r\r", "data", "version", "2.3"},
    // LF CR is a break after a line and then an empty line.
    {"LfCr", "[data]\n\rversion=2.3\n\r", "data", "version", "2.3"},
};
INSTANTIATE_TEST_SUITE_P(LineEnds, IniFile32LookupTest, ::testing::ValuesIn(kLineEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

const LookupCase kSectionCases[] = {
    {"HeaderInCapitals", "[DATA]\nversion=2.3\n", "data", "version", "2.3"},
    {"HeaderMixedCase", "[Data]\nversion=2.3\n", "data", "version", "2.3"},
    {"SectionAskedInCapitals", "[data]\nversion=2.3\n", "DATA", "version", "2.3"},
    {"LeadingBlankBeforeHeader", " [data]\nversion=2.3\n", "data", "version", kDefault},
    {"TrailingBlankAfterHeader", "[data] \nversion=2.3\n", "data", "version", kDefault},
    {"TabAfterHeader", "[data]\t\nversion=2.3\n", "data", "version", kDefault},
    {"BlankInsideBrackets", "[ data ]\nversion=2.3\n", "data", "version", kDefault},
    {"NoSuchSection", "[info]\nversion=2.3\n", "data", "version", kDefault},
    {"KeyBeforeAnySection", "version=2.3\n[data]\ncryear=2026\n", "data", "version", kDefault},
    {"SectionAfterAnother", "[info]\nversion=9\n[data]\nversion=2.3\n", "data", "version", "2.3"},
    {"KeyAfterNextHeader", "[data]\ncryear=2026\n[info]\nversion=2.3\n", "data", "version", kDefault},
    // The end of a section is found with blanks trimmed, unlike its start.
    {"IndentedNextHeaderEndsSection", "[data]\n  [info]  \nversion=2.3\n", "data", "version", kDefault},
    {"EmptyBracketsEndSection", "[data]\n[]\nversion=2.3\n", "data", "version", kDefault},
    // Only the first header counts; a repeated section is never searched.
    {"RepeatedSectionIgnored", "[data]\ncryear=2026\n[data]\nversion=2.3\n", "data", "version", kDefault},
    // A line that begins with '[' but does not end with ']' is an ordinary line.
    {"BracketLineWithValue", "[data]\n[note]=x\nversion=2.3\n", "data", "version", "2.3"},
    {"LoneBracket", "[data]\n[\nversion=2.3\n", "data", "version", "2.3"},
};
INSTANTIATE_TEST_SUITE_P(Sections, IniFile32LookupTest, ::testing::ValuesIn(kSectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

const LookupCase kKeyCases[] = {
    {"KeyCaseCounts", "[data]\nVersion=2.3\n", "data", "version", kDefault},
    {"KeyAskedInCapitals", "[data]\nversion=2.3\n", "data", "VERSION", kDefault},
    {"BlanksAroundKeyAndValue", "[data]\nversion = 2.3 \n", "data", "version", "2.3"},
    {"TabsAroundKeyAndValue", "[data]\n\tversion\t=\t2.3\t\n", "data", "version", "2.3"},
    {"BlanksInsideValueKept", "[data]\nversion=1.0  beta\n", "data", "version", "1.0  beta"},
    {"ValueWithEquals", "[data]\nversion=a=b\n", "data", "version", "a=b"},
    {"KeyWithInnerBlank", "[data]\nversion x=3\n", "data", "version", kDefault},
    {"FirstLineWins", "[data]\nversion=1.5\nversion=2.3\n", "data", "version", "1.5"},
    // The first matching line ends the search even when its value is empty.
    {"EmptyFirstValueGivesDefault", "[data]\nversion=\nversion=2.3\n", "data", "version", kDefault},
    {"BlankFirstValueGivesDefault", "[data]\nversion=   \nversion=2.3\n", "data", "version", kDefault},
    // A line without '=' has an empty key and never matches a named key.
    {"LineWithoutEqualsSkipped", "[data]\nversion\nversion=2.3\n", "data", "version", "2.3"},
    {"EmptyLinesSkipped", "[data]\n\n   \nversion=2.3\n", "data", "version", "2.3"},
    {"NoSuchKey", "[data]\ncryear=2026\n", "data", "version", kDefault},
    {"EmptyFile", "", "data", "version", kDefault},
    {"OnlyHeader", "[data]", "data", "version", kDefault},
    {"EightBitBytesKept", "[data]\nversion=\xe9t\xe9\n", "data", "version", "\xe9t\xe9"},
};
INSTANTIATE_TEST_SUITE_P(Keys, IniFile32LookupTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

using IniFile32Test = test::ProfileFilesTest;

TEST_F(IniFile32Test, MissingFileReadsAsNoLines)
{
    const TIniFile32 ini(folder() / "absent.ini");
    EXPECT_EQ(ini.readString("data", "version", "1"), "1");
}

TEST_F(IniFile32Test, FolderReadsAsNoLines)
{
    const TIniFile32 ini(folder());
    EXPECT_EQ(ini.readString("data", "version", "1"), "1");
}

TEST_F(IniFile32Test, ReadsTheFileOnceWhenCreated)
{
    const auto path = writeFile("VerInfo.ini", "[data]\nversion=2.3\n");
    const TIniFile32 ini(path);
    writeFile("VerInfo.ini", "[data]\nversion=9.9\n");
    EXPECT_EQ(ini.readString("data", "version", "1"), "2.3");
    std::filesystem::remove(path);
    EXPECT_EQ(ini.readString("data", "version", "1"), "2.3");
}

TEST_F(IniFile32Test, UnreadableFileRaisesFileError)
{
    const auto path = lockedFile("[data]\nversion=2.3\n");
    if (path.empty())
        GTEST_SKIP() << "file permissions do not apply to this user";
    try {
        TIniFile32 ini(path);
        FAIL() << "an unreadable file was read as empty";
    } catch (const IniFileError& error) {
        EXPECT_EQ(error.path(), path);
    }
}

} // namespace
} // namespace tavisk
