/*
 * Tests ProfileFile, the INI reader and writer, in a temp folder from LanguageTestFolder. Each
 * read case is run once from a file and once through FromText, so a file on disk and text built
 * into the program must parse alike. Writes are checked byte for byte: only the targeted value
 * changes, and new keys and sections go where the cases show. The line-break style and a
 * byte-order mark are kept. A failed write raises ProfileWriteError and leaves the file as it was.
 */
#include "language/ProfileFile.h"

#include "core/LanguageTestFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace tavisk {
namespace {

using test::LanguageTestFolder;

class ProfileFileTest : public LanguageTestFolder {};

TEST_F(ProfileFileTest, ReadFollowsTheWindowsProfileRules)
{
    struct Case {
        const char* what;
        std::string content;
        const char* section;
        const char* key;
        const char* expected;
    };
    // Section and key names match without regard to case or surrounding blanks. A value is trimmed
    // and then loses one matching pair of quotes. Only the first section of a name is searched
    // ([S] after [s] is never reached), and the first key in it wins. LF, CR LF and CR all end
    // lines, a leading UTF-8 byte-order mark is skipped, and other bytes pass through unchanged.
    const Case cases[] = {
        {"plain value", "[Mainform]\nB0001=Add files\n", "Mainform", "B0001", "Add files"},
        {"section in other letter case", "[MAINFORM]\nB0001=Add files\n", "Mainform", "B0001", "Add files"},
        {"requested section in other letter case", "[Mainform]\nB0001=x\n", "MainForm", "B0001", "x"},
        {"key in other letter case", "[Mainform]\nb0001=x\n", "Mainform", "B0001", "x"},
        {"blanks around header name and request", "  [ Mainform ]  \nB0001=x\n", " Mainform ", " B0001 ", "x"},
        {"blanks around key and value", "[s]\n\t key \t=  spaced value \t\n", "s", "key", "spaced value"},
        {"double quotes stripped, inner blanks kept", "[s]\nk=\"  quoted  \"\n", "s", "k", "  quoted  "},
        {"single quotes stripped", "[s]\nk='quoted'\n", "s", "k", "quoted"},
        {"only one pair of quotes stripped", "[s]\nk=\"\"x\"\"\n", "s", "k", "\"x\""},
        {"opening quote alone kept", "[s]\nk=\"open\n", "s", "k", "\"open"},
        {"mixed quotes kept", "[s]\nk=\"mixed'\n", "s", "k", "\"mixed'"},
        {"lone quote kept", "[s]\nk=\"\n", "s", "k", "\""},
        {"equals sign inside the value", "[s]\nk=a=b\n", "s", "k", "a=b"},
        {"empty value is not the default", "[s]\nk=\n", "s", "k", ""},
        {"first of two keys wins", "[s]\nk=first\nk=second\n", "s", "k", "first"},
        {"first of two sections is searched", "[s]\na=1\n[t]\n[S]\nk=late\n", "s", "k", "default"},
        {"key of another section not found", "[s]\n[t]\nk=other\n", "s", "k", "default"},
        {"key before any section not found", "k=orphan\n[s]\n", "s", "k", "default"},
        {"missing section", "[t]\nk=x\n", "s", "k", "default"},
        {"missing key", "[s]\nother=x\n", "s", "k", "default"},
        {"comment line is no key", "[s]\n;k=commented\n", "s", "k", "default"},
        {"line without equals sign is no key", "[s]\nk\n", "s", "k", "default"},
        {"CR LF line breaks", "[s]\r\nk=crlf\r\nj=2\r\n", "s", "k", "crlf"},
        {"CR line breaks", "[s]\rk=cr\rj=2\r", "s", "k", "cr"},
        {"last line without line break", "[s]\nk=last", "s", "k", "last"},
        {"UTF-8 byte-order mark before the first header", "\xEF\xBB\xBF[s]\nk=bom\n", "s", "k", "bom"},
        {"bytes kept as they are", "[s]\nk=Gr\xC3\xBC\xC3\x9F\xE9\n", "s", "k", "Gr\xC3\xBC\xC3\x9F\xE9"},
    };
    for (const auto& c : cases) {
        const auto path = writeFile("case.ini", c.content);
        // The default "default" tells a missing key apart from an empty value, which reads as "".
        EXPECT_EQ(ProfileFile(path).ReadString(c.section, c.key, "default"), c.expected) << c.what;
        // The same bytes given as text (a copy built into the program) read alike.
        EXPECT_EQ(ProfileFile::FromText("built-in.ini", c.content).ReadString(c.section, c.key, "default"), c.expected)
            << c.what << " (as text)";
    }
}

// FromText takes a path but has no file behind it: a write throws, the text's value stays, and
// nothing is created at that path.
TEST_F(ProfileFileTest, AProfileMadeFromTextIsNeverWritten)
{
    const ProfileFile file = ProfileFile::FromText(root() / "text.ini", "[s]\nk=v\n");
    EXPECT_THROW(file.WriteString("s", "k", "changed"), ProfileWriteError);
    EXPECT_EQ(file.ReadString("s", "k", "default"), "v");
    EXPECT_FALSE(std::filesystem::exists(root() / "text.ini"));
}

TEST_F(ProfileFileTest, ValuesAreCutAfterTheQuotesAreRemoved)
{
    // A value of exactly kMaxValueLength characters, the longest kept whole.
    const std::string longest(ProfileFile::kMaxValueLength, 'a');
    struct Case {
        const char* what;
        std::string value;
        std::string expected;
    };
    // The cut comes after the quotes are stripped: a quoted value of the maximum length keeps all
    // its characters.
    const Case cases[] = {
        {"longest value kept whole", longest, longest},
        {"one character more is cut", longest + "b", longest},
        {"far longer value is cut", std::string(5000, 'c'), std::string(ProfileFile::kMaxValueLength, 'c')},
        {"quotes do not count", "\"" + longest + "\"", longest},
    };
    for (const auto& c : cases) {
        const auto path = writeFile("long.ini", "[s]\nk=" + c.value + "\n");
        EXPECT_EQ(ProfileFile(path).ReadString("s", "k", ""), c.expected) << c.what;
    }
}

TEST_F(ProfileFileTest, MissingFileOrFolderInItsPlaceGivesTheDefault)
{
    // Neither a missing file nor a folder at the path throws; both read as the default.
    EXPECT_EQ(ProfileFile(root() / "absent.ini").ReadString("s", "k", "fallback"), "fallback");
    std::filesystem::create_directory(root() / "folder.ini");
    EXPECT_EQ(ProfileFile(root() / "folder.ini").ReadString("s", "k", "fallback"), "fallback");
}

TEST_F(ProfileFileTest, WriteChangesOnlyTheOneValue)
{
    struct Case {
        const char* what;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // A leading comment, blank lines between sections and keys before and after the target show
    // which bytes must stay where they are.
    const std::string mixed = "; settings\n[Other]\nKeep=1\n\n[Language]\nFirst=a\nCurrentLanguage=old\nLast=z\n\n[Tail]\nT=1\n";
    // A missing key goes after the section's last key, before the blank line; a missing section
    // goes at the end after a blank line; new lines use the file's own line breaks.
    const Case cases[] = {
        {"existing value replaced in place", mixed, "Language", "CurrentLanguage", "new",
         "; settings\n[Other]\nKeep=1\n\n[Language]\nFirst=a\nCurrentLanguage=new\nLast=z\n\n[Tail]\nT=1\n"},
        {"names matched without regard to case and blanks, file's spelling kept", mixed, " LANGUAGE ",
         "currentlanguage", "new",
         "; settings\n[Other]\nKeep=1\n\n[Language]\nFirst=a\nCurrentLanguage=new\nLast=z\n\n[Tail]\nT=1\n"},
        {"missing key added after the section's last line", mixed, "Language", "Added", "v",
         "; settings\n[Other]\nKeep=1\n\n[Language]\nFirst=a\nCurrentLanguage=old\nLast=z\nAdded=v\n\n[Tail]\nT=1\n"},
        {"missing key added to the last section without a final line break", "[s]\na=1", "s", "b", "2",
         "[s]\na=1\nb=2\n"},
        {"missing section added at the end", "[Other]\nKeep=1\n", "Language", "CurrentLanguage", "v",
         "[Other]\nKeep=1\n\n[Language]\nCurrentLanguage=v\n"},
        {"CR LF line breaks kept for new lines", "[Other]\r\nKeep=1\r\n", "Language", "CurrentLanguage", "v",
         "[Other]\r\nKeep=1\r\n\r\n[Language]\r\nCurrentLanguage=v\r\n"},
        {"empty value written", "[s]\nk=old\n", "s", "k", "", "[s]\nk=\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[s]\nk=old\n", "s", "k", "new", "\xEF\xBB\xBF[s]\nk=new\n"},
    };
    for (const auto& c : cases) {
        const auto path = writeFile("write.ini", c.before);
        ProfileFile(path).WriteString(c.section, c.key, c.value);
        EXPECT_EQ(readFile(path), c.after) << c.what;
    }
}

TEST_F(ProfileFileTest, WriteCreatesAMissingFileThatReadsBack)
{
    // The file does not exist yet: the first write creates it with a single section, and the
    // second adds a key to that section.
    const ProfileFile file(root() / "UserSettings.ini");
    file.WriteString("Language", "CurrentLanguage", "/opt/tavisk/Language/Default.Ini");
    EXPECT_EQ(readFile(file.path()), "[Language]\nCurrentLanguage=/opt/tavisk/Language/Default.Ini\n");
    file.WriteString("Language", "Second", "2");
    EXPECT_EQ(file.ReadString("Language", "CurrentLanguage", ""), "/opt/tavisk/Language/Default.Ini");
    EXPECT_EQ(file.ReadString("Language", "Second", ""), "2");
}

// Neither a path in a missing folder nor a folder at the path can be written; the message is
// "Unable to write to " followed by the path, and the missing folder is not created.
TEST_F(ProfileFileTest, FailedWriteRaisesUnableToWriteAndKeepsTheFile)
{
    const auto inMissingFolder = root() / "no-such-folder" / "UserSettings.ini";
    const auto folderInPlace = root() / "Folder.ini";
    std::filesystem::create_directory(folderInPlace);

    for (const auto& path : {inMissingFolder, folderInPlace}) {
        try {
            ProfileFile(path).WriteString("Language", "CurrentLanguage", "x");
            ADD_FAILURE() << "no error for " << path;
        } catch (const ProfileWriteError& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to write to " + path.string());
        }
    }
    EXPECT_FALSE(std::filesystem::exists(inMissingFolder));

    const auto readOnly = writeFile("ReadOnly.ini", "[Language]\nCurrentLanguage=kept\n");
    // When permissions cannot stop this process, the read-only part is skipped.
    if (!makeReadOnly(readOnly)) {
        GTEST_SKIP() << "permissions do not stop this process";
    }
    EXPECT_THROW(ProfileFile(readOnly).WriteString("Language", "CurrentLanguage", "x"), ProfileWriteError);
    EXPECT_EQ(readFile(readOnly), "[Language]\nCurrentLanguage=kept\n");
}

TEST_F(ProfileFileTest, UnreadableFileIsNeitherReadNorOverwritten)
{
    const auto locked = writeFile("Locked.ini", "[Language]\nCurrentLanguage=kept\nOther=1\n");
    if (!makeUnreadable(locked)) {
        GTEST_SKIP() << "permissions do not stop this process";
    }
    // An unreadable file reads as the default, and a write is refused rather than rebuilding the
    // file from that empty read, which would lose Other=1.
    EXPECT_EQ(ProfileFile(locked).ReadString("Language", "CurrentLanguage", "default"), "default");
    EXPECT_THROW(ProfileFile(locked).WriteString("Language", "CurrentLanguage", "x"), ProfileWriteError);
    // Permissions are restored so readFile can check the bytes are unchanged.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    EXPECT_EQ(readFile(locked), "[Language]\nCurrentLanguage=kept\nOther=1\n");
}

} // namespace
} // namespace tavisk
