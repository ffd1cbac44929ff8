// Whether two paths name one file: by identity where both exist, by the
// resolved name where one does not exist yet.

#include "output/SameFile.h"

#include "core/PackageFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tavisk {
namespace {

namespace fs = std::filesystem;

// One expectation: whether `one` and `other` name the same file.
struct Pair {
    fs::path one;
    fs::path other;
    bool same;
};

// Each pair is checked in both argument orders, so SameFile must give the same answer either way
// round.
void ExpectPairs(const std::vector<Pair>& pairs)
{
    for (const Pair& pair : pairs) {
        EXPECT_EQ(SameFile(pair.one, pair.other), pair.same) << pair.one << " / " << pair.other;
        EXPECT_EQ(SameFile(pair.other, pair.one), pair.same) << pair.other << " / " << pair.one;
    }
}

class SameFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The "b" folder exists only so that paths like "a/b/../deck.pptx" pass through a real
        // folder.
        fs::create_directories(m_root / "a" / "b");
        std::ofstream(m_deck) << "deck";
        // other.pptx holds the same bytes as deck.pptx, so a match cannot come from comparing
        // contents.
        std::ofstream(m_root / "a" / "other.pptx") << "deck";
    }

    // m_root is initialised from m_temp, so m_temp must stay declared before it; members are
    // initialised in declaration order.
    fixtures::TempFolder m_temp;
    const fs::path m_root = m_temp.path();
    const fs::path m_deck = m_root / "a" / "deck.pptx";
    const fs::path m_later = m_root / "a" / "later.pptx"; // not made
};

TEST_F(SameFileTest, ExistingFilesByIdentityMissingOnesByTheirResolvedName)
{
    // Paths that exist are matched by identity, so ".." and "." forms of deck.pptx match. m_later
    // does not exist and is matched by its name after resolving "..", even through the "missing"
    // folder that does not exist either.
    ExpectPairs({
        {m_deck, m_deck, true},
        {m_deck, m_root / "a" / "b" / ".." / "deck.pptx", true},
        {m_deck, m_root / "a" / "." / "deck.pptx", true},
        {m_deck, m_root / "a" / "other.pptx", false}, // the same bytes, another file
        {m_deck, m_later, false},
        {m_later, m_root / "a" / "b" / ".." / "later.pptx", true},
        {m_later, m_root / "missing" / ".." / "a" / "later.pptx", true},
        {m_later, m_root / "a" / "later.ppt", false},
        {m_later, m_root / "b" / "later.pptx", false},
    });
#ifdef _WIN32
    // Names differing in case only name one file on Windows.
    ExpectPairs({{m_later, m_root / "A" / "LATER.pptx", true}});
#endif

    // The base deck's role has an empty path. The output's path is deck.pptx.
    const std::vector<FileOfRun> files{{"the base deck", ""}, {"the input", m_root / "a" / "other.pptx"},
                                       {"the output", m_deck}};
    // The query is a "..", form of deck.pptx, so it must resolve to the output's entry and not
    // stop at the input, which has the same bytes.
    const auto found = FindSameFile(m_root / "a" / "b" / ".." / "deck.pptx", files);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->role, "the output");
    EXPECT_FALSE(FindSameFile(m_later, files).has_value()) << "an empty path is no file";

    EXPECT_TRUE(IsRegularFileOrMissing(m_deck));
    EXPECT_TRUE(IsRegularFileOrMissing(m_later));
    // A folder exists but is no regular file.
    EXPECT_FALSE(IsRegularFileOrMissing(m_root / "a"));
}

#ifndef _WIN32
TEST_F(SameFileTest, LinksAndPipes)
{
    fs::create_hard_link(m_deck, m_root / "hard.pptx");
    fs::create_symlink(m_deck, m_root / "link.pptx");
    fs::create_directory_symlink(m_root / "a", m_root / "folder-link");
    fs::create_symlink(m_later, m_root / "dangling.pptx");
    // A relative link target resolves from the link's own folder, so "a/later.pptx" here is
    // m_later.
    fs::create_symlink("a/later.pptx", m_root / "relative-dangling.pptx");
    // Mode 0600 makes a named pipe that only the owner can read and write. It exists but is no
    // regular file.
    ASSERT_EQ(mkfifo((m_root / "pipe").c_str(), 0600), 0);
    ExpectPairs({
        {m_deck, m_root / "hard.pptx", true},
        {m_deck, m_root / "link.pptx", true},
        {m_deck, m_root / "folder-link" / "deck.pptx", true},
        {m_later, m_root / "folder-link" / "later.pptx", true},
        // A link to a file not made yet leads to where it will be made.
        {m_later, m_root / "dangling.pptx", true},
        {m_later, m_root / "relative-dangling.pptx", true},
        {m_root / "pipe", m_root / "pipe", true},
        {m_root / "pipe", m_deck, false},
    });
    // The link is followed, so a link to a regular file counts as one.
    EXPECT_TRUE(IsRegularFileOrMissing(m_root / "link.pptx"));
    EXPECT_FALSE(IsRegularFileOrMissing(m_root / "pipe"));
}
#endif

} // namespace
} // namespace tavisk
