#include "merge/SourceSearch.h"

#include "log/FileAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tavisk {
namespace {

namespace fs = std::filesystem;

class SourceSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() /
                 ("tavisk-search-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }
    // A file in a folder below the root, each named by UTF-8 text; its path as the search gives it.
    std::string TouchIn(const std::string& folder, const std::string& name)
    {
        const fs::path p = m_root / PathFromUtf8(folder) / PathFromUtf8(name);
        fs::create_directories(p.parent_path());
        std::ofstream{p} << "x";
        return Utf8Path(p);
    }
    std::string Touch(const std::string& relative)
    {
        const fs::path p = m_root / relative;
        fs::create_directories(p.parent_path());
        std::ofstream{p} << "x";
        return p.string();
    }
    fs::path m_root;
};

TEST_F(SourceSearchTest, GroupsByExtensionThenDepthFirstInNameOrder)
{
    const auto b = Touch("b.pptx");
    const auto a = Touch("a.ppt");
    const auto c = Touch("sub/c.ppt");
    const auto d = Touch("sub/deeper/D.PPSX");
    Touch("notes.txt");
    Touch("noextension");
    const std::vector<std::string> exts{".ppt", ".pptx", ".pptm", ".pps", ".ppsx", ".ppsm"};
    EXPECT_EQ(FindSourcesInFolder(m_root.string(), exts), (std::vector<std::string>{a, c, b, d}));
}

TEST_F(SourceSearchTest, ExtensionComparedIgnoringCaseAndOnlyFromTheLastDot)
{
    const auto upper = Touch("Deck.PPTX");
    Touch("deck.pptx.bak");
    Touch("deck.pptxx");
    EXPECT_EQ(ScanFolder(m_root.string(), ".pptx"), (std::vector<std::string>{upper}));
}

TEST(OfficeLockFileTest, OnlyTheFileNameCounts)
{
    EXPECT_TRUE(IsOfficeLockFile("/data/~$Deck.pptx"));
    EXPECT_TRUE(IsOfficeLockFile("~$old.ppt"));
    EXPECT_FALSE(IsOfficeLockFile("/data/Deck.pptx"));
    EXPECT_FALSE(IsOfficeLockFile("/data/~$drafts/Deck.pptx"));
    EXPECT_FALSE(IsOfficeLockFile("/data/Deck~$.pptx"));
    EXPECT_FALSE(IsOfficeLockFile("/data/~Deck.pptx"));
}

TEST_F(SourceSearchTest, MissingFolderYieldsNothingAndBlanksAreTrimmed)
{
    const auto a = Touch("a.ppt");
    EXPECT_TRUE(ScanFolder((m_root / "missing").string(), ".ppt").empty());
    EXPECT_TRUE(ScanFolder("", ".ppt").empty());
    EXPECT_EQ(ScanFolder("  " + m_root.string() + "  ", ".ppt"), (std::vector<std::string>{a}));
}

// Names in any script are found and given back as the UTF-8 text they are.
TEST_F(SourceSearchTest, NamesInAnyScriptAreFoundAsTheyAre)
{
    const auto german = TouchIn("Ordner \u00e4\u00f6\u00fc\u00df", "Pr\u00e4sentation \u00e9.pptx");
    const auto chinese = TouchIn("\u6f14\u793a\u6587\u7a3f", "\u6f14\u793a\u6587\u7a3f.pptx");
    const auto emoji = TouchIn("\U0001F389", "\U0001F389 Feier.pptx");
    EXPECT_EQ(ScanFolder(Utf8Path(m_root), ".pptx"), (std::vector<std::string>{german, chinese, emoji}));
    EXPECT_EQ(ScanFolder(Utf8Path(m_root / PathFromUtf8("\u6f14\u793a\u6587\u7a3f")), ".pptx"),
              (std::vector<std::string>{chinese}));
}

// A file deep below the folder, on a path longer than the 260 characters
// Windows programs were once held to, is found like any other.
TEST_F(SourceSearchTest, FilesOnPathsOfAnyLengthAreFound)
{
    fs::path deep = m_root;
    while (deep.native().size() < 300)
        deep /= std::string(40, 'd');
    const auto top = TouchIn("", "top.pptx");
    const auto below = TouchIn(Utf8Path(deep.lexically_relative(m_root)), "deep.pptx");
    EXPECT_GT(below.size(), 300u);
    EXPECT_EQ(ScanFolder(Utf8Path(m_root), ".pptx"), (std::vector<std::string>{below, top}));
    // Removed from the bottom up: the standard library's recursive removal
    // does not reach that deep on Windows.
    fs::remove(PathFromUtf8(below));
    for (fs::path folder = deep; folder != m_root; folder = folder.parent_path())
        fs::remove(folder);
}

// The search reads folders through the reader it is given: what the reader
// calls a folder is entered, what it calls a file is a candidate, anything
// else is passed over, and a folder it cannot read yields nothing.
TEST(FolderReaderTest, TheSearchReadsFoldersThroughTheReaderGiven)
{
    const FolderReader fake = [](const fs::path& folder, std::vector<FolderEntry>& entries) {
        using Kind = FolderEntry::Kind;
        if (folder == fs::path("root")) {
            entries = {{"b.pptx", Kind::File}, {"sub", Kind::Folder}, {"link", Kind::Other},
                       {"pipe.pptx", Kind::Other}, {"a.pptx", Kind::File}, {"unreadable", Kind::Folder}};
            return true;
        }
        if (folder == fs::path("root") / "sub") {
            entries = {{"c.PPTX", Kind::File}};
            return true;
        }
        return false;
    };
    const FolderReader before = SetFolderReader(fake);
    const std::vector<std::string> found = ScanFolder("root", ".pptx");
    SetFolderReader(before);
    EXPECT_EQ(found, (std::vector<std::string>{Utf8Path(fs::path("root") / "a.pptx"), Utf8Path(fs::path("root") / "b.pptx"),
                                               Utf8Path(fs::path("root") / "sub" / "c.PPTX")}));
}

// The standard library's reader: links to folders and dangling links are no
// folders, a link to a file is a file.
TEST_F(SourceSearchTest, TheStandardReaderTellsFilesFromFoldersAndLinks)
{
    Touch("file.pptx");
    Touch("folder/inner.pptx");
    std::vector<FolderEntry> entries;
    ASSERT_TRUE(ReadFolderEntries(m_root, entries));
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, fs::path("file.pptx"));
    EXPECT_EQ(entries[0].kind, FolderEntry::Kind::File);
    EXPECT_EQ(entries[1].name, fs::path("folder"));
    EXPECT_EQ(entries[1].kind, FolderEntry::Kind::Folder);
    std::vector<FolderEntry> none;
    EXPECT_FALSE(ReadFolderEntries(m_root / "missing", none));
    EXPECT_TRUE(none.empty());
}

TEST_F(SourceSearchTest, LinkCycleDoesNotTrapTheSearch)
{
    const auto a = Touch("sub/a.ppt");
    fs::create_directory_symlink(m_root, m_root / "sub" / "loop");
    int pumps = 0;
    EXPECT_EQ(ScanFolder(m_root.string(), ".ppt", [&] { ++pumps; }), (std::vector<std::string>{a}));
    EXPECT_GT(pumps, 0);
}

} // namespace
} // namespace tavisk
