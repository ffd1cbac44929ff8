#include "merge/SourceSearch.h"

#include <gtest/gtest.h>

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
