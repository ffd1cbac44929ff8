/*
 * Tests TMLanguage, which parses language ids and maps them to ISO codes, reads a file's [Info]
 * section and judges which files are usable. It also lists and finds files in the Language folder,
 * loads texts and pushes captions to a LanguageHost through ChangeLanguage. Most tests work in a
 * fresh temporary folder from LanguageTestFolder, and RecordingHost turns each host call into a
 * string so the order can be compared. The last tests read the shipped files under
 * TAVISK_RESOURCES_DIR.
 */
#include "language/LanguageManager.h"

#include "core/LanguageTestFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavisk {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records what the manager hands to the main window, in order.
class RecordingHost : public LanguageHost {
public:
    // Keeps a reference to the language, so the recorded title is the text at call time. The
    // language must outlive the host, which holds in the tests because each host is declared after
    // its language.
    explicit RecordingHost(const TMLanguage& language) : m_language(language) {}

    void SetControlCaption(const std::string& controlName, const std::string& caption) override
    {
        calls.push_back(controlName + "=" + caption);
    }
    // Records [Application] S0010 as it reads when the call comes, which shows whether the texts
    // were loaded before the title was applied.
    void SetMainCaption() override { calls.push_back("title:" + m_language.Text("Application", "S0010")); }
    void SetSavingCaption(const std::string& text) override { calls.push_back("saving:" + text); }

    std::vector<std::string> calls;

private:
    const TMLanguage& m_language;
};

class LanguageManagerTest : public test::LanguageTestFolder {
protected:
    // Writes Language/<name> with an [Info] section and the given text sections.
    std::string languageFile(const std::string& name, const std::string& language, const std::string& id,
                             const std::string& version, const std::string& body = {}) const
    {
        // The body is appended right after the [Info] keys, so it must open with its own section
        // header. Returns the written path as a string.
        return writeFile(std::filesystem::path("Language") / name,
                         "[Info]\nLanguage=" + language + "\nLanguageID=" + id + "\nVersion=" + version + "\n" + body)
            .string();
    }

    // Only forms the path, for expected values and for files that are never written.
    std::string languagePath(const std::string& name) const { return (root() / "Language" / name).string(); }

    // An English and a German file, both usable.
    void twoLanguages() const
    {
        // The English file carries id 1033, which the manager treats as the default language, and
        // German carries 1031. Both have version 1.0 and hold the T0066, L0033, S0010 and two
        // caption keys the tests read.
        languageFile("Default.Ini", "English", "1033", "1.0",
                     "[Application]\nS0010=Merger\n[Mainform]\nT0066=Format not supported\nL0033=Saving...\n"
                     "M0012=File\nPM0002=Remove\n");
        languageFile("Deutsch.Ini", "Deutsch", "1031", "1.0",
                     "[Application]\nS0010=Zusammenfuehren\n[Mainform]\nT0066=Format nicht unterstuetzt\n"
                     "L0033=Speichern...\nM0012=Datei\nPM0002=Entfernen\n");
    }
};

TEST(LanguageIdTest, ParsesDecimalAndHexadecimal)
{
    struct Case {
        const char* text;
        int expected;
    };
    // Decimal, "0x"/"0X" hex and "$" hex are accepted. For example "$0409" is 0x409, which is
    // 1033. Empty digits, stray characters, inner blanks, other prefixes and values beyond int all
    // give 0. A leading minus is accepted in decimal.
    const Case cases[] = {
        {"1033", 1033}, {"0x409", 1033}, {"0X409", 1033}, {"$409", 1033}, {"$0409", 1033},
        {"0x0407", 1031}, {"0", 0},      {"-5", -5},      {"", 0},        {"English", 0},
        {"1033a", 0},   {"10 33", 0},    {"0x", 0},       {"$", 0},       {"0x40G", 0},
        {"x409", 0},    {"#409", 0},     {"99999999999", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseLanguageId(c.text), c.expected) << '"' << c.text << '"';
    }
}

// The code depends only on the primary language in the low ten bits. 2055 is 0x807 and 3079 is
// 0xC07, and both reduce to 0x07, "de". 0x3FF, 0 and -1 map to no code.
TEST(LanguageIdTest, IsoCodeFollowsThePrimaryLanguage)
{
    // German of Germany, Switzerland and Austria; US and British English; an
    // unknown primary language; a negative id from a damaged file.
    const std::pair<int, const char*> cases[] = {
        {1031, "de"}, {2055, "de"}, {3079, "de"}, {1033, "en"}, {2057, "en"}, {1036, "fr"}, {0x0416, "pt"},
        {0x3FF, ""},  {0, ""},      {-1, ""},
    };
    for (const auto& [id, code] : cases)
        EXPECT_EQ(IsoLanguageCode(id), code) << id;
}

TEST_F(LanguageManagerTest, ReadsTheInfoSection)
{
    // Name and id are read with surrounding blanks and quotes removed: " \"Deutsch\" " gives
    // Deutsch and " $407 " gives 1031. A missing file gives "" and 0.
    const auto file = languageFile("x.ini", " \"Deutsch\" ", " $407 ", "1.0");
    EXPECT_EQ(TMLanguage::ReadLanguageName(file), "Deutsch");
    EXPECT_EQ(TMLanguage::ReadLanguageId(file), 1031);
    EXPECT_EQ(TMLanguage::ReadLanguageName(languagePath("absent.ini")), "");
    EXPECT_EQ(TMLanguage::ReadLanguageId(languagePath("absent.ini")), 0);
}

TEST_F(LanguageManagerTest, OnlyVersionOnePointZeroIsUsable)
{
    struct Case {
        const char* version;
        bool usable;
    };
    // The version must be exactly 1.0 once blanks and quotes are removed. "1.00" and "1" are
    // refused even though they are numerically equal.
    const Case cases[] = {
        {"1.0", true},   {" 1.0 ", true}, {"\"1.0\"", true}, {"1.00", false},
        {"1", false},    {"1.0a", false}, {"", false},        {"2.0", false},
    };
    const TMLanguage language(root(), "");
    for (const auto& c : cases) {
        const auto file = languageFile("v.ini", "English", "1033", c.version);
        EXPECT_EQ(language.IsUsableLanguageFile(file), c.usable) << '"' << c.version << '"';
    }
}

// For a path that does not exist, the answer is the usability of the file in use. Here that is
// Old.ini at version 1.00, so false, while an existing usable file is judged on its own.
TEST_F(LanguageManagerTest, UsabilityOfAMissingPathIsThatOfTheFileInUse)
{
    const auto current = languageFile("Old.ini", "Old", "1", "1.00");
    languageFile("Default.Ini", "English", "1033", "1.0");
    const TMLanguage language(root(), current);
    EXPECT_FALSE(language.IsUsableLanguageFile(languagePath("absent.ini")));
    EXPECT_TRUE(language.IsUsableLanguageFile(languagePath("Default.Ini")));
}

// a.ini comes first by file name even though it is unusable. The menu offers only usable files, so
// it holds just "Beta". A file without a language name, a non-.ini file and a folder named like
// one are all left out.
TEST_F(LanguageManagerTest, ListsFilesWithALanguageNameSortedByFileName)
{
    languageFile("b.ini", "Beta", "2", "1.0");
    languageFile("a.ini", "Alpha", "1", "1.00"); // unusable, still a language file
    languageFile("c.ini", "", "3", "1.0");       // no name: not a language file
    writeFile("Language/readme.txt", "no profile here\n");
    std::filesystem::create_directories(root() / "Language" / "0-folder.ini");

    const TMLanguage language(root(), "");
    EXPECT_THAT(language.ListLanguageFiles(), ElementsAre(languagePath("a.ini"), languagePath("b.ini")));
    EXPECT_THAT(language.LanguageMenuEntries(), ElementsAre("Beta"));
}

// Without a Language folder, the default file and the file in use both fall back to the
// Language/Default.Ini path even though it does not exist.
TEST_F(LanguageManagerTest, MissingLanguageFolderListsNothing)
{
    const TMLanguage language(root(), "");
    EXPECT_THAT(language.ListLanguageFiles(), IsEmpty());
    EXPECT_THAT(language.LanguageMenuEntries(), IsEmpty());
    EXPECT_EQ(language.DefaultLanguageFile(), languagePath("Default.Ini"));
    EXPECT_EQ(language.CurrentFile(), languagePath("Default.Ini"));
}

// A name lookup is exact and case-sensitive, and returns the first match in file-name order. Id
// lookups treat 0x409 and 1033 alike and return the caller's fallback when nothing matches. The
// default file here is 1.ini, the first 1033 file, not one named Default.Ini.
TEST_F(LanguageManagerTest, FindsFilesByNameAndById)
{
    languageFile("1.ini", "English", "0x409", "1.0");
    languageFile("2.ini", "English", "1033", "1.0");
    languageFile("3.ini", "Deutsch", "1031", "1.0");
    const TMLanguage language(root(), "");

    EXPECT_EQ(language.FindFileByName("English"), languagePath("1.ini"));
    EXPECT_EQ(language.FindFileByName("Deutsch"), languagePath("3.ini"));
    EXPECT_EQ(language.FindFileByName("english"), "");
    EXPECT_EQ(language.FindFileByName("Français"), "");

    EXPECT_EQ(language.FindFileByLanguageId(1033, "fallback"), languagePath("1.ini"));
    EXPECT_EQ(language.FindFileByLanguageId(1031, "fallback"), languagePath("3.ini"));
    EXPECT_EQ(language.FindFileByLanguageId(1036, "fallback"), "fallback");
    EXPECT_EQ(language.DefaultLanguageFile(), languagePath("1.ini"));
}

TEST_F(LanguageManagerTest, CreateChoosesTheFileAndLoadsOnlyAUsableOne)
{
    struct Case {
        const char* what;
        const char* saved; // file name in Language/, or "" for none
        const char* expectedFile;
        const char* expectedText; // [Mainform] T0066 after creation
    };
    // A remembered file is taken even when it is unusable or missing, but texts are loaded only
    // from a usable one. Otherwise T0066 reads empty rather than as its key name.
    const Case cases[] = {
        {"no remembered file: the 1033 file", "", "Default.Ini", "Format not supported"},
        {"remembered file", "Deutsch.Ini", "Deutsch.Ini", "Format nicht unterstuetzt"},
        {"remembered file with version 1.00", "Old.Ini", "Old.Ini", ""},
        {"remembered file that is missing", "Gone.Ini", "Gone.Ini", ""},
    };
    twoLanguages();
    languageFile("Old.Ini", "Alt", "1031", "1.00", "[Mainform]\nT0066=old text\n");
    for (const auto& c : cases) {
        // An empty saved string means nothing was remembered.
        const std::string saved = *c.saved ? languagePath(c.saved) : "";
        const TMLanguage language(root(), saved);
        EXPECT_EQ(language.CurrentFile(), languagePath(c.expectedFile)) << c.what;
        EXPECT_EQ(language.Text("Mainform", "T0066"), c.expectedText) << c.what;
    }
}

// Construction and SetHost alone must not push any caption. Captions come only from
// ChangeLanguage.
TEST_F(LanguageManagerTest, CreateAppliesNoCaptions)
{
    twoLanguages();
    TMLanguage language(root(), "");
    RecordingHost host(language);
    language.SetHost(&host);
    EXPECT_THAT(host.calls, IsEmpty());
}

// Default.Ini is unusable, so nothing is ever loaded. Every known text reads empty and
// ChangeLanguage("") applies nothing.
TEST_F(LanguageManagerTest, WithoutAUsableFileEveryTextIsEmpty)
{
    languageFile("Default.Ini", "English", "1033", "1.00", "[Mainform]\nT0066=never loaded\n");
    TMLanguage language(root(), "");
    RecordingHost host(language);
    language.SetHost(&host);
    language.ChangeLanguage("");
    for (const auto& [section, key] : kLanguageTextKeys) {
        EXPECT_EQ(language.Text(section, key), "") << section << " " << key;
    }
    EXPECT_THAT(host.calls, IsEmpty());
}

// Section names match regardless of case. A key missing from a loaded file reads as its own name.
// Captions do the same, and entries marked with a leading blank get " " in front, as " PM0002"
// shows.
TEST_F(LanguageManagerTest, MissingKeysReadAsTheirKeyNames)
{
    languageFile("Default.Ini", "English", "1033", "1.0", "[MAINFORM]\nT0066=found in capitals\nB0002=Add folder\n");
    TMLanguage language(root(), "");
    EXPECT_EQ(language.Text("Mainform", "T0066"), "found in capitals");
    EXPECT_EQ(language.Text("MainForm", "T0066"), "found in capitals");
    EXPECT_EQ(language.Text("Mainform", "T0053"), "T0053");
    EXPECT_EQ(language.Text("AboutForm", "S0001"), "S0001");

    const auto captions = TMLanguage::ReadCaptions(ProfileFile(language.CurrentFile()));
    auto captionOf = [&](const std::string& control) {
        for (const auto& c : captions) {
            if (c.controlName == control) {
                return c.caption;
            }
        }
        return std::string("<no such control>");
    };
    EXPECT_EQ(captionOf("bsbtnaddfile"), "B0001");
    EXPECT_EQ(captionOf("bsbtnaddfolder"), "Add folder");
    EXPECT_EQ(captionOf("PopRemoveforMergePowerPoint"), " PM0002");
}

// Text accepts only the section and key pairs it knows and throws out_of_range otherwise. This
// includes a known key asked for under another section.
TEST_F(LanguageManagerTest, UnknownTextIsAProgrammingError)
{
    const TMLanguage language(root(), "");
    EXPECT_THROW(language.Text("Mainform", "T9999"), std::out_of_range);
    EXPECT_THROW(language.Text("AboutForm", "T0066"), std::out_of_range);
}

// After loading, the host gets one call per kCaptionTable entry in table order, then the title,
// then the saving label. The expected list is built the same way: the file's text or else the key
// name, with a blank in front where leadingBlank is set.
TEST_F(LanguageManagerTest, ChangeLanguageLoadsThenAppliesCaptionsTitleAndSavingLabel)
{
    twoLanguages();
    TMLanguage language(root(), "");
    RecordingHost host(language);
    language.SetHost(&host);

    language.ChangeLanguage("Deutsch");
    EXPECT_EQ(language.CurrentFile(), languagePath("Deutsch.Ini"));
    EXPECT_EQ(language.Text("Mainform", "T0066"), "Format nicht unterstuetzt");

    // The German test file holds only M0012 and PM0002 of the caption keys.
    const std::map<std::string_view, std::string> defined = {{"M0012", "Datei"}, {"PM0002", "Entfernen"}};
    std::vector<std::string> expected;
    for (const auto& entry : kCaptionTable) {
        const auto it = defined.find(entry.key);
        const std::string text = it != defined.end() ? it->second : std::string(entry.key);
        expected.push_back(std::string(entry.controlName) + "=" + (entry.leadingBlank ? " " : "") + text);
    }
    expected.push_back("title:Zusammenfuehren");
    expected.push_back("saving:Speichern...");
    EXPECT_EQ(host.calls, expected);
}

TEST_F(LanguageManagerTest, ChangeLanguageStateRules)
{
    struct Case {
        const char* what;
        const char* name;
        const char* expectedFile;
        const char* expectedText; // [Mainform] T0066 afterwards
        bool applied;
    };
    // An empty name re-applies the file in use. An unknown name, including one differing only in
    // case, falls back to the default file. An unusable file becomes the current path, but the
    // German texts stay and nothing is applied.
    const Case cases[] = {
        {"empty name re-applies the file in use", "", "Deutsch.Ini", "Format nicht unterstuetzt", true},
        {"other language", "English", "Default.Ini", "Format not supported", true},
        {"names compare case-sensitively: unknown name falls back to the default", "deutsch", "Default.Ini",
         "Format not supported", true},
        {"unusable file: path taken, texts and captions kept", "Alt", "Old.Ini", "Format nicht unterstuetzt",
         false},
    };
    twoLanguages();
    languageFile("Old.Ini", "Alt", "1", "1.00", "[Mainform]\nT0066=old text\n");
    for (const auto& c : cases) {
        // A fresh manager and host per case, each starting from the German file.
        TMLanguage language(root(), languagePath("Deutsch.Ini"));
        RecordingHost host(language);
        language.SetHost(&host);
        language.ChangeLanguage(c.name);
        EXPECT_EQ(language.CurrentFile(), languagePath(c.expectedFile)) << c.what;
        EXPECT_EQ(language.Text("Mainform", "T0066"), c.expectedText) << c.what;
        EXPECT_EQ(host.calls.empty(), !c.applied) << c.what;
    }
}

// Default.Ini is rewritten after creation. Texts stay cached until ChangeLanguage("") reads the
// file again, and an empty S0010 then stays empty instead of reading as its key name.
TEST_F(LanguageManagerTest, ReapplyReadsTheFileAgain)
{
    twoLanguages();
    TMLanguage language(root(), "");
    languageFile("Default.Ini", "English", "1033", "1.0", "[Application]\nS0010=\n[Mainform]\nT0066=edited\n");
    EXPECT_EQ(language.Text("Mainform", "T0066"), "Format not supported");

    RecordingHost host(language);
    language.SetHost(&host);
    language.ChangeLanguage("");
    EXPECT_EQ(language.Text("Mainform", "T0066"), "edited");
    EXPECT_EQ(language.Text("Application", "S0010"), "");
    EXPECT_THAT(host.calls, ::testing::Contains("title:"));
}

// The file in use is deleted before re-applying. Its path and the texts already loaded are kept,
// and the host receives nothing.
TEST_F(LanguageManagerTest, FileInUseDeletedOrUnusableLoadsNothing)
{
    twoLanguages();
    TMLanguage language(root(), languagePath("Deutsch.Ini"));
    RecordingHost host(language);
    language.SetHost(&host);

    std::filesystem::remove(languagePath("Deutsch.Ini"));
    language.ChangeLanguage("");
    EXPECT_EQ(language.CurrentFile(), languagePath("Deutsch.Ini"));
    EXPECT_EQ(language.Text("Mainform", "T0066"), "Format nicht unterstuetzt");
    EXPECT_THAT(host.calls, IsEmpty());
}

// The command line copied alone: the English texts built into the program stand
// in for a missing file in use, never for one that is there.
TEST_F(LanguageManagerTest, BuiltInTextsStandInOnlyForAMissingFile)
{
    // The shipped T0067 must not be empty, or the cases expecting the shipped text could not be
    // told apart from those expecting an empty one.
    const std::string shipped =
        ProfileFile(std::filesystem::path(TAVISK_RESOURCES_DIR) / "Language" / "Default.Ini").ReadString("Mainform", "T0067", "");
    ASSERT_FALSE(shipped.empty());
    struct Case {
        const char* what;
        std::function<void()> prepare; // what lies in the folder
        bool builtIn;                  // whether the copy is taken
        const char* expectedText;      // [Mainform] T0067 afterwards; nullptr: the shipped text
    };
    // The built-in copy is taken only when Language/Default.Ini does not exist, even when other
    // language files are present. An existing file is kept whether or not it is usable, and so is
    // a folder in its place, which yields empty texts.
    const Case cases[] = {
        {"no Language folder", [] {}, true, nullptr},
        {"another language only", [&] { languageFile("Deutsch.Ini", "Deutsch", "1031", "1.0", "[Mainform]\nT0067=de\n"); },
         true, nullptr},
        {"a usable default file", [&] { languageFile("Default.Ini", "English", "1033", "1.0", "[Mainform]\nT0067=own\n"); },
         false, "own"},
        {"an unusable default file",
         [&] { languageFile("Default.Ini", "English", "1033", "1.00", "[Mainform]\nT0067=unusable\n"); }, false, ""},
        {"a folder in place of the default file",
         [&] { std::filesystem::create_directories(root() / "Language" / "Default.Ini"); }, false, ""},
    };
    for (const auto& c : cases) {
        // Cleared for each case because every case prepares its own folder contents.
        std::filesystem::remove_all(root() / "Language");
        c.prepare();
        TMLanguage language(root(), "");
        EXPECT_EQ(language.LoadBuiltInTextsWhenFileIsMissing(), c.builtIn) << c.what;
        EXPECT_EQ(language.Text("Mainform", "T0067"), c.expectedText ? c.expectedText : shipped) << c.what;
        // The path in use stays Language/Default.Ini whether or not the built-in texts were taken.
        EXPECT_EQ(language.CurrentFile(), languagePath("Default.Ini")) << c.what;
    }
}

// Zulu.ini is written after construction, so the menu built at creation does not show it.
// FindFileByName still finds it, because it looks at the folder when called. English comes before
// Deutsch because Default.Ini sorts before Deutsch.Ini.
TEST_F(LanguageManagerTest, MenuEntriesAreBuiltOnceAtCreation)
{
    twoLanguages();
    const TMLanguage language(root(), "");
    languageFile("Zulu.ini", "Zulu", "1077", "1.0");
    EXPECT_THAT(language.LanguageMenuEntries(), ElementsAre("English", "Deutsch"));
    EXPECT_EQ(language.FindFileByName("Zulu"), languagePath("Zulu.ini"));
}

// Both shipped files must be usable and give a non-empty value for every text key and every
// caption key.
TEST(ShippedLanguageFilesTest, AreUsableAndHoldEveryKey)
{
    const std::filesystem::path resources = TAVISK_RESOURCES_DIR;
    const TMLanguage language(resources, "");
    const auto languageFolder = resources / "Language";
    EXPECT_EQ(language.DefaultLanguageFile(), (languageFolder / "Default.Ini").string());
    EXPECT_EQ(language.FindFileByName("English"), (languageFolder / "Default.Ini").string());
    EXPECT_EQ(language.FindFileByName("Deutsch"), (languageFolder / "Deutsch.Ini").string());
    EXPECT_EQ(TMLanguage::ReadLanguageId((languageFolder / "Deutsch.Ini").string()), 1031);

    // A sentinel that no shipped value holds, so an absent key can be told apart from an empty
    // one.
    const std::string missing = "\x01missing";
    for (const char* name : {"Default.Ini", "Deutsch.Ini"}) {
        const auto path = (languageFolder / name).string();
        EXPECT_TRUE(language.IsUsableLanguageFile(path)) << name;
        const ProfileFile file(path);
        for (const auto& [section, key] : kLanguageTextKeys) {
            const auto value = file.ReadString(section, key, missing);
            EXPECT_NE(value, missing) << name << " lacks [" << section << "] " << key;
            EXPECT_FALSE(value.empty()) << name << " [" << section << "] " << key;
        }
        for (const auto& entry : kCaptionTable) {
            const auto value = file.ReadString(kCaptionSection, entry.key, missing);
            EXPECT_NE(value, missing) << name << " lacks [Mainform] " << entry.key;
            EXPECT_FALSE(value.empty()) << name << " [Mainform] " << entry.key;
        }
    }
}

} // namespace
} // namespace tavisk
