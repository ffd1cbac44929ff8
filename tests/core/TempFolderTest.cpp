/*
 * Tests DeleteFolderTree and ResetPrivateFolder against real folders under the system temp
 * directory. Each test gets a fresh root holding an "inside" tree to operate on and an "outside"
 * tree. The outside tree is re-read afterwards to prove that links are removed as links and their
 * targets are never entered or changed. Permission modes are read without following links, so a
 * link's own entry is what gets checked. TearDown restores owner permissions before deleting, so
 * folders a test locked cannot block cleanup.
 */
#include "output/FolderTree.h"
#include "output/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace tavisk {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text = "data")
{
    std::ofstream(path) << text;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::perms Mode(const fs::path& path)
{
    // symlink_status reads the entry itself rather than a link's target, and the mask keeps only
    // the permission bits.
    return fs::symlink_status(path).permissions() & fs::perms::mask;
}

// A fresh folder for each test, with an "inside" tree to delete and an "outside"
// folder that links may point at.
class FolderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        m_root = fs::temp_directory_path() / ("tavisk-folders-" + std::to_string(random()));
        m_inside = m_root / "inside";
        m_outside = m_root / "outside";
        fs::create_directories(m_inside);
        fs::create_directories(m_outside / "deeper");
        WriteFile(m_outside / "keep.txt", "outside");
        WriteFile(m_outside / "deeper" / "keep.txt", "outside too");
    }
    void TearDown() override
    {
        std::error_code ec;
        // Adding owner_all inside the loop body happens before the iterator advances, so a folder
        // unlocked here can still be descended into on the next step.
        for (const auto& entry : fs::recursive_directory_iterator(m_root, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_root, ec);
    }

    void ExpectOutsideIntact() const
    {
        EXPECT_EQ(ReadFile(m_outside / "keep.txt"), "outside");
        EXPECT_EQ(ReadFile(m_outside / "deeper" / "keep.txt"), "outside too");
    }

    fs::path m_root;
    fs::path m_inside;
    fs::path m_outside;
};

using DeleteFolderTreeTest = FolderFixture;

// The read-only file is still removable, because on POSIX unlinking depends on the parent folder's
// write permission, not on the file's own mode.
TEST_F(DeleteFolderTreeTest, RemovesNestedFilesAndFolders)
{
    fs::create_directories(m_inside / "a" / "b" / "c");
    fs::create_directories(m_inside / "empty");
    WriteFile(m_inside / "top.png");
    WriteFile(m_inside / ".hidden");
    WriteFile(m_inside / "a" / "b" / "c" / "deep.png");
    fs::permissions(m_inside / "top.png", fs::perms::owner_read, fs::perm_options::replace);

    DeleteFolderTree(m_inside);

    // symlink_status makes a leftover link at the path count as still existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_inside)));
}

TEST_F(DeleteFolderTreeTest, LinksInsideAreRemovedAsLinks)
{
    fs::create_directories(m_inside / "sub");
    fs::create_directory_symlink(m_outside, m_inside / "to-folder");
    fs::create_directory_symlink(m_outside, m_inside / "sub" / "to-folder");
    fs::create_symlink(m_outside / "keep.txt", m_inside / "to-file");
    // The dangling link must also be removable without its target ever being resolved.
    fs::create_symlink(m_root / "nowhere", m_inside / "dangling");

    DeleteFolderTree(m_inside);

    EXPECT_FALSE(fs::exists(fs::symlink_status(m_inside)));
    ExpectOutsideIntact();
}

TEST_F(DeleteFolderTreeTest, ALinkGivenAsTheFolderIsRemovedItself)
{
    const fs::path link = m_root / "link";
    fs::create_directory_symlink(m_outside, link);

    DeleteFolderTree(link);

    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    ExpectOutsideIntact();
}

// A regular file and a missing path are both left untouched, and no exception escapes.
TEST_F(DeleteFolderTreeTest, LeavesFilesAndMissingPathsAlone)
{
    WriteFile(m_root / "plain.txt");
    DeleteFolderTree(m_root / "plain.txt");
    DeleteFolderTree(m_root / "missing");
    EXPECT_TRUE(fs::is_regular_file(m_root / "plain.txt"));
}

TEST_F(DeleteFolderTreeTest, WhatCannotBeDeletedStaysAndTheRestGoes)
{
    const fs::path locked = m_inside / "locked";
    fs::create_directories(locked);
    WriteFile(locked / "stuck.png");
    WriteFile(m_inside / "free.png");
    fs::create_directories(m_inside / "free-folder");
    // Leaves the locked folder with read and execute only, so its entries can be listed but not
    // unlinked.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    {
        // Whoever may write into a read-only folder (root) cannot see this rule.
        std::ofstream probe(locked / "probe");
        // If the probe file opens, this user ignores folder permissions (for example root), and
        // the expectations below could not hold.
        if (probe)
            GTEST_SKIP() << "read-only folders are writable for this user";
    }

    DeleteFolderTree(m_inside);

    // Deletion continues past the entry it cannot remove: the siblings go, while the locked
    // content and therefore m_inside itself stay.
    EXPECT_TRUE(fs::exists(locked / "stuck.png"));
    EXPECT_FALSE(fs::exists(m_inside / "free.png"));
    EXPECT_FALSE(fs::exists(m_inside / "free-folder"));
}

using ResetPrivateFolderTest = FolderFixture;

TEST_F(ResetPrivateFolderTest, CreatesAPrivateFolderAndItsMissingParents)
{
    const fs::path cache = m_root / "home" / ".cache";
    // TempFolderPath appends "ConvertTemp" to the cache folder given.
    const fs::path folder = TempFolderPath(cache);
    ResetPrivateFolder(folder);

    EXPECT_EQ(folder, cache / "ConvertTemp");
    ASSERT_TRUE(fs::is_directory(fs::symlink_status(folder)));
    EXPECT_EQ(Mode(folder), fs::perms::owner_all);
    // Parents that ResetPrivateFolder creates itself also get owner-only mode.
    EXPECT_EQ(Mode(cache), fs::perms::owner_all);
    EXPECT_EQ(Mode(m_root / "home"), fs::perms::owner_all);
}

TEST_F(ResetPrivateFolderTest, EmptiesAnExistingFolderAndMakesItPrivate)
{
    const fs::path cache = m_root / "cache";
    const fs::path folder = cache / "ConvertTemp";
    fs::create_directories(folder / "sub");
    WriteFile(folder / "1.png");
    WriteFile(folder / "sub" / "2.png");
    // The planted link must be removed as a link, which ExpectOutsideIntact confirms.
    fs::create_directory_symlink(m_outside, folder / "planted");
    fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
    fs::permissions(cache, fs::perms(0755), fs::perm_options::replace);

    ResetPrivateFolder(TempFolderPath(cache));

    ASSERT_TRUE(fs::is_directory(fs::symlink_status(folder)));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(Mode(folder), fs::perms::owner_all);
    // An existing parent keeps its 0755 mode; only the target folder is forced to owner-only.
    EXPECT_EQ(Mode(cache), fs::perms(0755)) << "the user's own cache folder keeps its mode";
    ExpectOutsideIntact();
}

TEST_F(ResetPrivateFolderTest, ReplacesWhateverStandsInItsPlace)
{
    const fs::path cache = m_root / "cache";
    fs::create_directories(cache);
    const fs::path folder = cache / "ConvertTemp";
    // Recorded before the loop, to prove that no mode change is ever applied through a link to the
    // outside folder.
    const fs::perms outsideMode = Mode(m_outside);

    for (const std::string what : {"link to a folder", "link to a file", "dangling link", "file"}) {
        SCOPED_TRACE(what);
        // remove_all on a link removes only the link, so the outside tree survives between
        // iterations.
        fs::remove_all(folder);
        if (what == "link to a folder")
            fs::create_directory_symlink(m_outside, folder);
        else if (what == "link to a file")
            fs::create_symlink(m_outside / "keep.txt", folder);
        else if (what == "dangling link")
            fs::create_symlink(m_root / "nowhere", folder);
        else
            WriteFile(folder);

        ResetPrivateFolder(TempFolderPath(cache));

        EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
        EXPECT_TRUE(fs::is_empty(folder));
        EXPECT_EQ(Mode(folder), fs::perms::owner_all);
        EXPECT_EQ(Mode(m_outside), outsideMode);
        ExpectOutsideIntact();
    }
}

} // namespace
} // namespace tavisk
