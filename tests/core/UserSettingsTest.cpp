/*
 * Exercises the UserSettings.ini profile: which remembered language file is accepted, how window
 * and show-view layouts are parsed and saved, and how write failures surface. Each test writes the
 * profile into the scratch root from LanguageTestFolder, calls a Read or Save function on
 * settings(), and compares either the parsed value or the raw file text. The language tests also
 * construct TMLanguage repeatedly over the same Language folder, so a value saved by one
 * construction must be picked up by the next, as across program runs.
 */
#include "language/UserSettings.h"

#include "language/LanguageManager.h"

#include "core/LanguageTestFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace tavisk {
namespace {

class UserSettingsTest : public test::LanguageTestFolder {
protected:
    // Path of the profile inside the scratch root; every test reads and writes through it.
    std::filesystem::path settings() const { return root() / std::string(kUserSettingsFileName); }

    // Default.Ini (English, 1033) and Deutsch.Ini in root()/Language.
    void twoLanguages() const
    {
        writeFile("Language/Default.Ini", "[Info]\nLanguage=English\nLanguageID=1033\nVersion=1.0\n");
        writeFile("Language/Deutsch.Ini", "[Info]\nLanguage=Deutsch\nLanguageID=1031\nVersion=1.0\n");
    }
};

TEST_F(UserSettingsTest, RemembersOnlyAnExistingFile)
{
    const auto existing = writeFile("Language/Deutsch.Ini", "[Info]\nLanguage=Deutsch\nVersion=1.00\n").string();
    std::filesystem::create_directories(root() / "Folder.Ini");
    const auto folder = (root() / "Folder.Ini").string();
    const auto gone = (root() / "Language" / "Gone.Ini").string();

    struct Case {
        const char* what;
        std::string content; // of UserSettings.ini; nullopt-like "<none>" for no file
        std::string expected;
    };
    const Case cases[] = {
        {"no settings file", "<none>", ""},
        {"no key", "[Language]\nOther=" + existing + "\n", ""},
        {"empty value", "[Language]\nCurrentLanguage=\n", ""},
        {"existing file, even an unusable one", "[Language]\nCurrentLanguage=" + existing + "\n", existing},
        {"names in other letter case", "[LANGUAGE]\ncurrentlanguage = " + existing + "\n", existing},
        {"quoted value", "[Language]\nCurrentLanguage=\"" + existing + "\"\n", existing},
        {"a folder", "[Language]\nCurrentLanguage=" + folder + "\n", ""},
        {"a deleted file", "[Language]\nCurrentLanguage=" + gone + "\n", ""},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(settings());
        if (c.content != "<none>") {
            writeFile(kUserSettingsFileName, c.content);
        }
        EXPECT_EQ(ReadRememberedLanguage(settings()), c.expected) << c.what;
    }
}

TEST_F(UserSettingsTest, FirstRunUsesTheDefaultAndRemembersItAtClose)
{
    twoLanguages();
    // Nothing is remembered yet, so the empty path makes TMLanguage choose Default.Ini.
    const TMLanguage firstRun(root(), ReadRememberedLanguage(settings()));
    EXPECT_EQ(firstRun.CurrentFile(), (root() / "Language" / "Default.Ini").string());
    SaveCurrentLanguage(settings(), firstRun);
    // A new profile holds only the [Language] section with the full path of the current file.
    EXPECT_EQ(readFile(settings()), "[Language]\nCurrentLanguage=" + firstRun.CurrentFile() + "\n");

    TMLanguage secondRun(root(), ReadRememberedLanguage(settings()));
    // The third construction must find this change, which proves the save-then-read round trip
    // across runs.
    secondRun.ChangeLanguage("Deutsch");
    SaveCurrentLanguage(settings(), secondRun);

    const TMLanguage thirdRun(root(), ReadRememberedLanguage(settings()));
    EXPECT_EQ(thirdRun.CurrentFile(), (root() / "Language" / "Deutsch.Ini").string());
}

TEST_F(UserSettingsTest, SaveWritesThePathAsItIsAndKeepsOtherContent)
{
    // Moved installation: the remembered file is gone, the default rule picks
    // Default.Ini, whose missing path is still written at close.
    writeFile(kUserSettingsFileName, "; by hand\n[Window]\nLeft=10\n[Language]\nCurrentLanguage=/old/place/Deutsch.Ini\n");
    const TMLanguage language(root(), ReadRememberedLanguage(settings()));
    SaveCurrentLanguage(settings(), language);
    // The comment line, the [Window] section and the key order are kept. Only the CurrentLanguage
    // value is replaced, even though it now names a file that is not there.
    EXPECT_EQ(readFile(settings()), "; by hand\n[Window]\nLeft=10\n[Language]\nCurrentLanguage="
                                        + (root() / "Language" / "Default.Ini").string() + "\n");
}

TEST_F(UserSettingsTest, WindowLayoutIsTakenOnlyWhenWellFormed)
{
    struct Case {
        const char* what;
        std::string content;
        WindowLayout expected;
    };
    // Expected values are {width, height, column widths, maximised}. The size needs both keys as
    // positive whole numbers with no trailing text, and 100001 is already rejected. Column widths
    // must all be positive with no empty item, and a bad list drops only the columns. Maximized
    // counts only when it is exactly "1", and it is read even when no size is given.
    const Case cases[] = {
        {"nothing remembered", "[Language]\nCurrentLanguage=x\n", {}},
        {"size and columns", "[Window]\nWidth=900\nHeight=700\nColumnWidths=150,180,160,80\n",
         {900, 700, {150, 180, 160, 80}}},
        {"names in other letter case", "[window]\nwidth=900\nHEIGHT=700\n", {900, 700, {}}},
        {"width without height", "[Window]\nWidth=900\n", {}},
        {"zero", "[Window]\nWidth=0\nHeight=700\n", {}},
        {"negative", "[Window]\nWidth=-900\nHeight=700\n", {}},
        {"not a number", "[Window]\nWidth=wide\nHeight=700\n", {}},
        {"trailing text", "[Window]\nWidth=900px\nHeight=700\n", {}},
        {"too large", "[Window]\nWidth=100001\nHeight=700\n", {}},
        {"a bad column drops the columns only", "[Window]\nWidth=900\nHeight=700\nColumnWidths=150,x,80\n",
         {900, 700, {}}},
        {"an empty column", "[Window]\nColumnWidths=150,,80\n", {}},
        {"a trailing comma", "[Window]\nColumnWidths=150,80,\n", {}},
        {"a zero column", "[Window]\nColumnWidths=150,0\n", {}},
        {"maximised", "[Window]\nWidth=900\nHeight=700\nMaximized=1\n", {900, 700, {}, true}},
        {"maximised with a bad column", "[Window]\nMaximized=1\nColumnWidths=150,x\n", {0, 0, {}, true}},
        {"maximised written otherwise", "[Window]\nMaximized=yes\n", {}},
    };
    for (const auto& c : cases) {
        writeFile(kUserSettingsFileName, c.content);
        EXPECT_EQ(ReadWindowLayout(settings()), c.expected) << c.what;
    }
    // The loop has left a profile behind; removing it checks that a missing file gives the default
    // layout.
    std::filesystem::remove(settings());
    EXPECT_EQ(ReadWindowLayout(settings()), WindowLayout{}) << "no settings file";
}

TEST_F(UserSettingsTest, SavedWindowLayoutReadsBackAndKeepsOtherKeys)
{
    writeFile(kUserSettingsFileName, "[Window]\nLeft=10\n[Language]\nCurrentLanguage=/a/Deutsch.Ini\n");
    const WindowLayout layout{1024, 768, {200, 300, 120, 90}};
    SaveWindowLayout(settings(), layout);
    EXPECT_EQ(ReadWindowLayout(settings()), layout);
    // New keys are appended to the existing [Window] section after Left, in the order Width,
    // Height, ColumnWidths, Maximized. Maximized is written as 0 when false, and the [Language]
    // section is untouched.
    EXPECT_EQ(readFile(settings()), "[Window]\nLeft=10\nWidth=1024\nHeight=768\nColumnWidths=200,300,120,90\n"
                                    "Maximized=0\n[Language]\nCurrentLanguage=/a/Deutsch.Ini\n");
    const WindowLayout maximized{1024, 768, {200}, true};
    SaveWindowLayout(settings(), maximized);
    EXPECT_EQ(ReadWindowLayout(settings()), maximized);
}

TEST_F(UserSettingsTest, ShowViewLayoutReadsBackAndIsTakenOnlyWhenWellFormed)
{
    struct Case {
        const char* what;
        std::string content;
        ShowViewLayout expected;
    };
    // ShowView means shown only when it is "1". The split needs exactly two positive widths,
    // otherwise it is left empty while the flag stays, and it is read even for a hidden view.
    const Case cases[] = {
        {"nothing remembered", "[Window]\nWidth=900\nHeight=700\n", {}},
        {"shown with its split", "[Window]\nShowView=1\nShowViewSplit=400,500\n", {true, {400, 500}}},
        {"hidden", "[Window]\nShowView=0\nShowViewSplit=400,500\n", {false, {400, 500}}},
        {"anything but 1 is hidden", "[Window]\nShowView=yes\n", {}},
        {"one width is no split", "[Window]\nShowView=1\nShowViewSplit=400\n", {true, {}}},
        {"three widths are no split", "[Window]\nShowView=1\nShowViewSplit=1,2,3\n", {true, {}}},
        {"a bad width", "[Window]\nShowView=1\nShowViewSplit=400,0\n", {true, {}}},
    };
    for (const auto& c : cases) {
        writeFile(kUserSettingsFileName, c.content);
        EXPECT_EQ(ReadShowViewLayout(settings()), c.expected) << c.what;
    }

    writeFile(kUserSettingsFileName, "[Window]\nWidth=900\nHeight=700\n");
    const ShowViewLayout layout{true, {300, 560}};
    SaveShowViewLayout(settings(), layout);
    EXPECT_EQ(ReadShowViewLayout(settings()), layout);
    EXPECT_EQ(ReadWindowLayout(settings()), (WindowLayout{900, 700, {}})) << "the window's keys stay";
    // Saving the default must read back as the default, so the split written just before cannot
    // linger.
    SaveShowViewLayout(settings(), {});
    EXPECT_EQ(ReadShowViewLayout(settings()), ShowViewLayout{});
}

TEST_F(UserSettingsTest, FailedSaveRaisesUnableToWrite)
{
    twoLanguages();
    const TMLanguage language(root(), "");
    // The parent folder does not exist, so the write fails, and the message names the full path.
    const auto missingFolder = root() / "gone" / std::string(kUserSettingsFileName);
    try {
        SaveCurrentLanguage(missingFolder, language);
        ADD_FAILURE() << "no error";
    } catch (const ProfileWriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + missingFolder.string());
    }

    // A read-only program folder: the settings file cannot be created.
    const auto readOnlyFolder = root() / "program";
    std::filesystem::create_directories(readOnlyFolder);
    // If read-only folders do not stop this process, the write would succeed, so the rest is
    // skipped. The missing-folder check above has already run by then.
    if (!makeReadOnly(readOnlyFolder)) {
        GTEST_SKIP() << "permissions do not stop this process";
    }
    EXPECT_THROW(SaveCurrentLanguage(readOnlyFolder / std::string(kUserSettingsFileName), language),
                 ProfileWriteError);
}

} // namespace
} // namespace tavisk
