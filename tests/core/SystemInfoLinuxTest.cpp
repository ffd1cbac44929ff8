/*
 * Tests the Linux helpers that gather system facts. These cover mapping locale names to Windows
 * language ids, choosing the message locale from environment variables, reading the OS name from
 * os-release text, composing the OS line and classifying machine names as 64-bit. The pure
 * functions are checked through case tables, where SCOPED_TRACE names the failing row. The last
 * test reads the running host and checks only the shape of each value, since the values differ
 * from system to system.
 */
#include "platform/SystemInfo.h"
#include "platform/linux/SystemInfoLinux.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

namespace tavisk::platform {
namespace {

// The table shows the parsing rules. An encoding after '.' is ignored, and so is an unknown '@'
// modifier, while "@latin" changes the Serbian id. A hyphen counts as an underscore, and letter
// case does not matter. A bare language or an unlisted territory falls back to the language's main
// id. C, POSIX, empty and unknown names give 0.
TEST(SystemInfoLinuxTest, LocaleNamesMapToWindowsLanguageIds)
{
    struct Case {
        const char* locale;
        std::uint16_t id;
    };
    const Case cases[] = {
        {"en_US", 1033},
        {"en_US.UTF-8", 1033},
        {"de_DE.UTF-8", 1031},
        {"fr_FR.utf8", 1036},
        {"en_GB.ISO-8859-1", 2057},
        {"es_ES.UTF-8", 3082},
        {"pt_BR", 1046},
        {"pt_PT", 2070},
        {"zh_CN.GB18030", 2052},
        {"zh_TW.Big5", 1028},
        {"ja_JP.eucJP", 1041},
        {"de_AT@euro", 3079},               // unknown modifier ignored
        {"sr_RS@latin", 9242},              // modifier selects the script
        {"sr_RS.UTF-8", 10266},
        {"pt-BR", 1046},                    // hyphen form
        {"EN_us.utf8", 1033},               // letter case
        {"de", 1031},                       // language only: its main id
        {"de_BR.UTF-8", 1031},              // territory not in the table
        {"C", 0},
        {"C.UTF-8", 0},
        {"POSIX", 0},
        {"", 0},
        {"xx_YY.UTF-8", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(LanguageIdFromLocaleName(c.locale), c.id);
    }
}

// The precedence is LC_ALL, then LC_MESSAGES, then LANG. An empty value counts as unset, other LC_
// variables are never consulted, and no match at all gives 0.
TEST(SystemInfoLinuxTest, MessageLocaleIsTakenFromTheFirstSetVariable)
{
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Env env;
        std::uint16_t id;
    };
    const Case cases[] = {
        {"LC_ALL wins", {{"LC_ALL", "en_GB.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "fr_FR"}}, 2057},
        {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "de_DE"}, {"LANG", "fr_FR"}}, 1031},
        {"empty values are skipped", {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "fr_FR"}}, 1036},
        {"LC_TIME does not decide", {{"LC_TIME", "de_DE"}, {"LANG", "en_US.UTF-8"}}, 1033},
        {"nothing set", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Answers from the case's map instead of the process environment: an absent name gives
        // nullptr, as getenv does. The returned pointer stays valid because c.env outlives the
        // call.
        const auto getEnv = [&c](const char* name) -> const char* {
            const auto found = c.env.find(name);
            return found == c.env.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(LanguageIdFromEnvironment(getEnv), c.id);
    }
}

// PRETTY_NAME wins, NAME is used when PRETTY_NAME is missing or empty, and "Linux" is used when
// neither is present. Values may be double-quoted with backslash escapes, single-quoted literally,
// or unquoted with a trailing CR dropped. Lines starting with '#' are skipped.
TEST(SystemInfoLinuxTest, OsReleaseNameIsReadWithShellQuoting)
{
    struct Case {
        const char* name;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"debian",
         "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"single quotes and comments", "# comment\nNAME=Foo\nPRETTY_NAME='Foo \"Bar\" 1'\n", "Foo \"Bar\" 1"},
        {"escapes", "PRETTY_NAME=\"A \\\"B\\\" \\$C\"\n", "A \"B\" $C"},
        {"unquoted, CR LF", "PRETTY_NAME=Plain\r\n", "Plain"},
        {"only NAME", "ID=x\nNAME=\"Fedora Linux\"\n", "Fedora Linux"},
        {"empty PRETTY_NAME falls back", "PRETTY_NAME=\"\"\nNAME=Alpine\n", "Alpine"},
        {"nothing", "", "Linux"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OsReleasePrettyName(c.text), c.expected);
    }
}

TEST(SystemInfoLinuxTest, OsTextAndMachineWidth)
{
    // The layout is pretty name, two spaces, kernel release, then the machine in brackets.
    EXPECT_EQ(LinuxOsText("Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64", "x86_64"),
              "Debian GNU/Linux 12 (bookworm)  6.1.0-18-amd64 [x86_64]");

    for (const char* machine : {"x86_64", "aarch64", "ppc64le", "s390x", "riscv64", "loongarch64"})
        EXPECT_TRUE(IsMachine64Bit(machine)) << machine;
    // A 32-bit name and an empty string both count as not 64-bit.
    for (const char* machine : {"i686", "armv7l", "s390", "mips", ""})
        EXPECT_FALSE(IsMachine64Bit(machine)) << machine;
}

TEST(SystemInfoLinuxTest, LiveFactsOfThisSystem)
{
    const SystemReportFacts facts = ReadSystemFacts();
    // Checks the same layout as LinuxOsText: any name, two spaces, a release without spaces, and a
    // bracketed machine.
    EXPECT_TRUE(std::regex_match(facts.osText, std::regex(R"(.+  \S+ \[\S+\])"))) << facts.osText;
    ASSERT_TRUE(facts.buildVersion.has_value());
    // Expects exactly four groups, each a number followed by a dot, for example "1.0.1.32.".
    EXPECT_TRUE(std::regex_match(*facts.buildVersion, std::regex(R"((\d+\.){4})"))) << *facts.buildVersion;

    const std::filesystem::path exe = facts.executablePath;
    EXPECT_TRUE(exe.is_absolute()) << exe;
    EXPECT_EQ(exe.filename(), "tavisk_core_tests");
    // Only a 64-bit build asserts is64Bit; a 32-bit build makes no claim about the machine.
    if constexpr (sizeof(void*) == 8)
        EXPECT_TRUE(facts.is64Bit);
}

} // namespace
} // namespace tavisk::platform
