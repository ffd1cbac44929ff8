/*
 * Tests the path rules for the output folder under both the Windows and the Posix flavour. Most of
 * the rules are pure text functions: whether a drive is usable, the default, fallback, user and
 * picker folders, which typed keys the edit accepts, the change rule that turns "\Output" into
 * "C:\Output", the repair done when the edit is left, and the joining of folder and file name. The
 * Type helper chains the key filter and the change rule the way the edit's handlers do.
 * UniqueFileName is tested once with an injected exists check, which lets Windows paths run on any
 * platform, and once against a real temporary folder.
 */
#include "output/OutputRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <vector>

namespace tavisk {
namespace {

namespace fs = std::filesystem;

// One-letter aliases keep each table row short enough to read at a glance.
constexpr PathFlavour W = PathFlavour::Windows;
constexpr PathFlavour P = PathFlavour::Posix;

// Labels failure messages with the flavour, since the same text can be judged differently under
// each flavour.
std::string Name(PathFlavour flavour)
{
    return flavour == W ? "Windows" : "Posix";
}

TEST(OutputRules, UsableDrive)
{
    struct Case {
        PathFlavour flavour;
        std::string text;
        bool usable;
    };
    // On Windows, a drive letter from C to Z in either case followed by a colon is usable. A and B
    // are refused, and so are '@' and '`', the characters just before 'A' and 'a' in ASCII.
    // Network, relative and rootless paths are refused too. On Posix, only text that starts with
    // '/' is usable.
    const std::vector<Case> cases = {
        {W, "C:\\Output", true},  {W, "c:\\x", true},       {W, "Z:", true},
        {W, "z:\\", true},        {W, "A:\\Work", false},   {W, "b:\\Work", false},
        {W, "\\\\server\\share", false}, {W, "Work\\Out", false}, {W, "", false},
        {W, "1:\\x", false},      {W, "@:\\x", false},      {W, "`:\\x", false},
        {W, ":C\\x", false},      {W, "CD:\\x", false},     {W, "\\Output", false},
        {P, "/", true},           {P, "/home/u", true},     {P, "home/u", false},
        {P, "", false},           {P, "~/Output", false},   {P, "\\home", false},
        {P, "C:\\Output", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasUsableDrive(c.flavour, c.text), c.usable) << Name(c.flavour) << " " << c.text;
}

TEST(OutputRules, DefaultAndFallbackFolders)
{
    // Windows keeps only the given folder's drive: "D:\ConvertTemp" gives "D:\Output". Posix
    // appends Output to the whole path, dropping a trailing slash first.
    EXPECT_EQ(DefaultOutputFolder(W, "D:\\ConvertTemp"), "D:\\Output");
    EXPECT_EQ(FallbackOutputFolder(W, "C:\\Windows\\system32"), "C:\\Output");
    EXPECT_EQ(DefaultOutputFolder(P, "/home/ann"), "/home/ann/Output");
    EXPECT_EQ(DefaultOutputFolder(P, "/home/ann/"), "/home/ann/Output");
    EXPECT_EQ(FallbackOutputFolder(P, "/"), "/Output");
}

// The user's own output folder: the home folder with Output below it, in the
// separator of the flavour, a root keeping its own separator.
TEST(OutputRules, UserOutputFolderLiesInTheHomeFolder)
{
    // Trailing separators are trimmed before Output is added, so "/home/ann//" gives
    // "/home/ann/Output". A network home folder keeps its leading pair of backslashes.
    const struct {
        PathFlavour flavour;
        const char* home;
        const char* expected;
    } cases[] = {
        {W, "C:\\Users\\ann", "C:\\Users\\ann\\Output"},
        {W, "C:\\Users\\ann\\", "C:\\Users\\ann\\Output"},
        {W, "D:\\", "D:\\Output"},
        {W, "\\\\server\\home\\ann", "\\\\server\\home\\ann\\Output"},
        {P, "/home/ann", "/home/ann/Output"},
        {P, "/home/ann//", "/home/ann/Output"},
        {P, "/", "/Output"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserOutputFolder(c.flavour, c.home), c.expected) << c.home;
}

TEST(OutputRules, TextChangeRule)
{
    // Only the exact text "\Output" on Windows is changed. Different case, a trailing separator, a
    // longer name, a drive path and empty text all come back unchanged, and Posix text is not
    // changed in any of the listed cases.
    EXPECT_EQ(OutputTextAfterChange(W, "\\Output"), "C:\\Output");
    for (const std::string text : {"\\output", "\\Output\\", "\\Outputs", "D:\\Output", ""})
        EXPECT_EQ(OutputTextAfterChange(W, text), text);
    for (const std::string text : {"\\Output", "/Output", ""})
        EXPECT_EQ(OutputTextAfterChange(P, text), text);
}

TEST(OutputRules, TypingFilter)
{
    struct Case {
        PathFlavour flavour;
        std::string text;
        char32_t key;
        bool accepted;
    };
    // Windows refuses the characters ? " * / < > | and a backslash right after another backslash.
    // ':' is accepted even in the middle of a path, and so is U+2215, which only looks like a
    // slash. Posix refuses ?, | and backslash, and a '/' right after another '/'.
    const std::vector<Case> cases = {
        {W, "", U'?', false},          {W, "D:\\Work", U'?', false},  {W, "D:\\", U'"', false},
        {W, "D:\\", U'*', false},      {W, "D:\\", U'/', false},      {W, "D:\\", U'<', false},
        {W, "D:\\", U'>', false},      {W, "D:\\", U'|', false},      {W, "D:\\Work\\", U'\\', false},
        {W, "D:\\Work", U'\\', true},  {W, "", U'\\', true},          {W, "D", U':', true},
        {W, "D:\\Wo:", U':', true},    {W, "D:\\", U'a', true},       {W, "D:\\", U' ', true},
        {W, "D:\\", U'\u00e9', true},  {W, "D:\\", U'\u2215', true},
        {P, "", U'?', false},          {P, "/home", U'|', false},     {P, "/home", U'\\', false},
        {P, "/home/", U'/', false},    {P, "/home", U'/', true},      {P, "", U'/', true},
        {P, "/home", U':', true},      {P, "/home", U'x', true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AcceptsTypedCharacter(c.flavour, c.text, c.key), c.accepted)
            << Name(c.flavour) << " text '" << c.text << "' key " << static_cast<unsigned>(c.key);
}

// Types `keys` into an edit that holds `text`, as the edit's handlers see it: each
// accepted key is appended and the text-change rule runs on the new text.
std::string Type(PathFlavour flavour, std::string text, const std::string& keys)
{
    for (char key : keys) {
        // The key goes through unsigned char, so a byte of 0x80 or above would not turn into a
        // negative code point. The keys used below are all ASCII.
        if (AcceptsTypedCharacter(flavour, text, static_cast<unsigned char>(key)))
            text = OutputTextAfterChange(flavour, text + key);
    }
    return text;
}

TEST(OutputRules, TypingIntoTheEdit)
{
    // Key by key: "\" is accepted, then each letter is appended. Once the text reads "\Output",
    // the change rule turns it into "C:\Output".
    EXPECT_EQ(Type(W, "", "\\Output"), "C:\\Output");
    EXPECT_EQ(Type(W, "", "\\Output\\More"), "C:\\Output\\More");
    // The second backslash is refused because the text already ends in one, and '?' and '/' are
    // refused outright, which leaves "D:\Work".
    EXPECT_EQ(Type(W, "", "D:\\\\Work?/"), "D:\\Work");
    // The second '/', the backslash, the '/' right after "home/" and the '?' are refused. Only the
    // first '/' after "home" gets through, giving "/home/ann".
    EXPECT_EQ(Type(P, "", "//home\\//ann?"), "/home/ann");
}

TEST(OutputRules, RepairWhenTheEditIsLeft)
{
    struct Case {
        PathFlavour flavour;
        std::string text;
        std::string repaired;
        bool keepFocus;
    };
    // Fallback folders that no rule produces by itself, so a fallback is recognised.
    const std::string wFallback = "E:\\Output";
    const std::string pFallback = "/home/ann/Output";
    // In the rows below, keepFocus is set where a refused character was dropped or a '/' or '\'
    // was turned into the flavour's separator. It is clear where only one trailing separator went
    // or the text was kept as given. Only one trailing separator is trimmed, so "D:\Work\\" keeps
    // one, and "C:\" becomes "C:". Text without a usable drive falls back to the given folder.
    const std::vector<Case> cases = {
        {W, "D:/Work/Out", "D:\\Work\\Out", true},
        {W, "D:\\Wo:rk?", "D:\\Work", true},
        {W, "D:\\Work\\", "D:\\Work", false},
        {W, "D:\\Work\\\\", "D:\\Work\\", false},
        {W, "C:\\", "C:", false},
        {W, "d:\\work", "d:\\work", false},
        {W, "D:\\a<b>c|d*e\"f", "D:\\abcdef", true},
        {W, "D:\\Work", "D:\\Work", false},
        {W, "/Output", "C:\\Output", true},  // "\Output" on the way passes the change rule
        {W, "", wFallback, false},
        {W, "D:", wFallback, false},
        {W, "D:Work", wFallback, false},
        {W, "A:\\Work", wFallback, false},
        {W, "b:\\Work", wFallback, false},
        {W, "\\\\server\\share", wFallback, false},
        {W, "Work\\Out", wFallback, false},
        {W, "?:\\Work", wFallback, true},
        {W, "D:??", wFallback, true},
        {P, "/home/ann/Out", "/home/ann/Out", false},
        {P, "\\home\\ann\\Out", "/home/ann/Out", true},
        {P, "/home/ann/Wo:rk?", "/home/ann/Work", true},
        {P, "/home/ann/Out/", "/home/ann/Out", false},
        {P, "/", "/", false},
        {P, "//", "/", false},
        {P, ":/srv", "/srv", false},
        {P, "/a\"b*c<d>e|f", "/abcdef", true},
        {P, "", pFallback, false},
        {P, "home/ann", pFallback, false},
        {P, "~/Out", pFallback, false},
        {P, "C:\\Work", pFallback, true},
        {P, "??", pFallback, true},
    };
    for (const Case& c : cases) {
        const OutputFolderRepair r =
            RepairOutputFolderText(c.flavour, c.text, c.flavour == W ? wFallback : pFallback);
        EXPECT_EQ(r.text, c.repaired) << Name(c.flavour) << " " << c.text;
        EXPECT_EQ(r.keepFocus, c.keepFocus) << Name(c.flavour) << " " << c.text;
    }
}

TEST(OutputRules, FolderPickerResult)
{
    // An empty result means the picker was cancelled, so there is no folder. Otherwise Output is
    // appended every time, even to a folder that is already named Output.
    EXPECT_EQ(OutputFolderFromPicker(W, ""), std::nullopt);
    EXPECT_EQ(OutputFolderFromPicker(W, "D:\\"), "D:\\Output");
    EXPECT_EQ(OutputFolderFromPicker(W, "D:\\Work"), "D:\\Work\\Output");
    EXPECT_EQ(OutputFolderFromPicker(W, "D:\\Work\\Output"), "D:\\Work\\Output\\Output");
    EXPECT_EQ(OutputFolderFromPicker(P, ""), std::nullopt);
    EXPECT_EQ(OutputFolderFromPicker(P, "/"), "/Output");
    EXPECT_EQ(OutputFolderFromPicker(P, "/home/ann"), "/home/ann/Output");
    EXPECT_EQ(OutputFolderFromPicker(P, "/home/ann/Output"), "/home/ann/Output/Output");
}

TEST(OutputRules, OutputPathJoining)
{
    // The repaired "C:" still gives a file in the drive's root.
    EXPECT_EQ(JoinOutputPath(W, "C:", "Combined.pptx"), "C:\\Combined.pptx");
    EXPECT_EQ(JoinOutputPath(W, "D:\\Work\\", "Combined.pptx"), "D:\\Work\\Combined.pptx");
    EXPECT_EQ(JoinOutputPath(P, "/", "Combined.pptx"), "/Combined.pptx");
    EXPECT_EQ(JoinOutputPath(P, "/home/ann/Output", "Combined.pptx"), "/home/ann/Output/Combined.pptx");
    // One pass, left to right, as a text replacement works.
    EXPECT_EQ(CollapseDoubledSeparators(W, "D:\\\\\\a\\\\\\\\b"), "D:\\\\a\\\\b");
    EXPECT_EQ(CollapseDoubledSeparators(W, "D:\\a//b"), "D:\\a//b");
    EXPECT_EQ(CollapseDoubledSeparators(P, "//a///b\\\\c"), "/a//b\\\\c");
    // Windows: a network path and the verbatim form keep the two separators they begin with.
    EXPECT_EQ(JoinOutputPath(W, "\\\\?\\D:\\Out", "Combined.pptx"), "\\\\?\\D:\\Out\\Combined.pptx");
    // The leading pair of the network path is kept, the doubled separator inside is collapsed, and
    // the folder's trailing backslash is not doubled when the file name is joined.
    EXPECT_EQ(JoinOutputPath(W, "\\\\server\\share\\\\Out\\", "Combined.pptx"), "\\\\server\\share\\Out\\Combined.pptx");
    // Three leading backslashes come out as two.
    EXPECT_EQ(CollapseDoubledSeparators(W, "\\\\\\a"), "\\\\a");
}

TEST(UniqueFileNameRule, WindowsPathsAgainstAKnownSetOfFiles)
{
    struct Case {
        std::string path;
        std::set<std::string> files;
        std::string expected;
    };
    // The counter goes before the last extension, and that extension is lower-cased in the new
    // name: "Combined.tar.PPT" gives "Combined.tar1.ppt". A dot in a folder name is not taken for
    // an extension. A doubled separator is collapsed before the lookup, so the second row finds
    // its taken name. A free name comes back as given.
    const std::vector<Case> cases = {
        {"D:\\Out\\Combined.pptx", {}, "D:\\Out\\Combined.pptx"},
        {"D:\\Out\\\\Combined.pptx", {"D:\\Out\\Combined.pptx"}, "D:\\Out\\Combined1.pptx"},
        {"D:\\Out\\Combined.pptx",
         {"D:\\Out\\Combined.pptx", "D:\\Out\\Combined1.pptx"},
         "D:\\Out\\Combined2.pptx"},
        {"C:\\Combined.PPTX", {"C:\\Combined.PPTX"}, "C:\\Combined1.pptx"},
        {"D:\\Out.v2\\Combined", {"D:\\Out.v2\\Combined"}, "D:\\Out.v2\\Combined1"},
        {"D:/Out.v2/Combined", {"D:/Out.v2/Combined"}, "D:/Out.v2/Combined1"},
        {"D:\\Out\\Combined.tar.PPT", {"D:\\Out\\Combined.tar.PPT"}, "D:\\Out\\Combined.tar1.ppt"},
        {"D:\\Out\\*?.pptx", {"D:\\Out\\*?.pptx"}, "D:\\Out\\*?1.pptx"},
        {"\\\\?\\D:\\Out\\Combined.pptx", {"\\\\?\\D:\\Out\\Combined.pptx"}, "\\\\?\\D:\\Out\\Combined1.pptx"},
    };
    for (const Case& c : cases) {
        // The lookup is an exact string match, so in this table case and separators count.
        auto exists = [&](const std::string& p) { return c.files.count(p) > 0; };
        EXPECT_EQ(UniqueFileName(W, c.path, exists), c.expected) << c.path;
    }
}

class UniqueFileNameOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        // A random number in the folder's name keeps runs of this fixture from sharing a folder.
        m_dir = fs::temp_directory_path() / ("tavisk-unique-" + std::to_string(random()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    void MakeFile(const std::string& name) const { std::ofstream(m_dir / name) << "x"; }

    fs::path m_dir;
};

TEST_F(UniqueFileNameOnDisk, TakenNamesGetACounter)
{
    struct Case {
        std::string what;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string request;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"nothing present", {}, {}, "Combined.pptx", "Combined.pptx"},
        {"name taken", {"Combined.pptx"}, {}, "Combined.pptx", "Combined1.pptx"},
        {"two taken", {"Combined.pptx", "Combined1.pptx"}, {}, "Combined.pptx", "Combined2.pptx"},
        {"gap in the counter", {"Combined1.pptx"}, {}, "Combined.pptx", "Combined.pptx"},
        {"folder of that name", {}, {"Combined.pptx"}, "Combined.pptx", "Combined.pptx"},
        {"folder with the next name", {"Combined.pptx"}, {"Combined1.pptx"}, "Combined.pptx",
         "Combined1.pptx"},
        {"upper-case extension", {"Combined.PPTX"}, {}, "Combined.PPTX", "Combined1.pptx"},
        {"names differ in case", {"Combined.pptx"}, {}, "Combined.PPTX", "Combined.PPTX"},
        {"no extension", {"Combined"}, {}, "Combined", "Combined1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, so files left by the previous case cannot take a
        // name.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        for (const std::string& f : c.files)
            MakeFile(f);
        for (const std::string& d : c.folders)
            fs::create_directory(m_dir / d);
        // A counter is used only when the requested name itself is taken, so a gap before
        // Combined1 returns the plain name. Folders do not count as taken. Case matters here, as
        // it does on a case-sensitive file system.
        EXPECT_EQ(UniqueFileName(P, Path(c.request)), Path(c.expected));
    }
}

TEST_F(UniqueFileNameOnDisk, DoubledSeparatorsAndDottedFolders)
{
    const fs::path dotted = m_dir / "out.v2";
    fs::create_directory(dotted);
    std::ofstream(dotted / "Combined") << "x";
    // The doubled slashes are collapsed in the result, and the dot in "out.v2" does not receive
    // the counter.
    EXPECT_EQ(UniqueFileName(P, m_dir.string() + "//out.v2//Combined"),
              (dotted / "Combined1").string());
}

TEST_F(UniqueFileNameOnDisk, LinksCountAsTakenUnlessTheyLeadToAFolder)
{
    // A dangling link is not overwritten; a link to a folder is a folder.
    fs::create_symlink(m_dir / "missing", m_dir / "Combined.pptx");
    fs::create_directory(m_dir / "folder");
    fs::create_directory_symlink(m_dir / "folder", m_dir / "Combined1.pptx");
    // The dangling link blocks Combined.pptx, but the link to a folder is counted as a folder, so
    // Combined1.pptx comes back free.
    EXPECT_EQ(UniqueFileName(P, Path("Combined.pptx")), Path("Combined1.pptx"));

    MakeFile("target.pptx");
    fs::remove(m_dir / "Combined1.pptx");
    // Once Combined1.pptx is a link to a file, it counts as taken and the counter moves on to 2.
    fs::create_symlink(m_dir / "target.pptx", m_dir / "Combined1.pptx");
    EXPECT_EQ(UniqueFileName(P, Path("Combined.pptx")), Path("Combined2.pptx"));
}

} // namespace
} // namespace tavisk
