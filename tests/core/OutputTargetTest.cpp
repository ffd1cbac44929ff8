// Where a merge from the window writes: Combined names with a free PDF name,
// a named file taken exactly, and an existing one replaced only after success.

#include "PackageFixtures.h"
#include "output/OutputTarget.h"
#include "output/OwnedFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavisk {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What the engine's save does with the output: writes it and records it as the run's.
void Save(const std::string& path, const std::string& text)
{
    Write(path, text);
    OwnedFiles::Instance().Made(path);
}

class OutputTargetTest : public ::testing::Test {
protected:
    fixtures::TempFolder m_folder;
    std::string m_dir = m_folder.path().string();
    std::string In(const char* name) const { return (fs::path(m_dir) / name).string(); }
};

TEST(OutputFileNameTest, TheTypedNameGetsTheFormatsExtension)
{
    const std::pair<const char*, const char*> named[] = {
        {"", ""},           {"  ", ""},
        {"Week12", "Week12.pptx"}, {" Week12 ", "Week12.pptx"}, {"Week12.PPTX", "Week12.PPTX"},
        {"Week.12", "Week.12.pptx"}, {"Week12.ppt", "Week12.ppt.pptx"}, {".pptx", ".pptx.pptx"},
    };
    for (const auto& [typed, file] : named)
        EXPECT_EQ(OutputFileName(typed, ".pptx"), file) << typed;
    for (const char* typed : {"a/b", "a\\b", ".", "..", "tab\there"})
        EXPECT_THROW(OutputFileName(typed, ".pptx"), std::invalid_argument) << typed;
}

TEST_F(OutputTargetTest, CombinedNamesPassOverATakenPdfName)
{
    Write(In("Combined.pdf"), "someone else's");
    const OutputTarget target = ReserveOutputTarget(NativePathFlavour, m_dir, "", ".pptx", true, false);
    EXPECT_EQ(target.written, In("Combined1.pptx"));
    EXPECT_EQ(target.pdfWritten, In("Combined1.pdf"));
    EXPECT_FALSE(target.Replaces());
    // The passed-over reservation is gone again; the PDF that was there stays.
    EXPECT_FALSE(fs::exists(In("Combined.pptx")));
    EXPECT_EQ(Read(In("Combined.pdf")), "someone else's");

    const OutputTarget plain = ReserveOutputTarget(NativePathFlavour, m_dir, "", ".pptx", false, false);
    EXPECT_EQ(plain.written, In("Combined.pptx"));
    EXPECT_TRUE(plain.pdfWritten.empty());
}

TEST_F(OutputTargetTest, ANamedFileIsReplacedOnlyWhenAllowedAndOnlyOnceInPlace)
{
    Write(In("Week12.pptx"), "old deck");
    Write(In("Week12.pdf"), "old pdf");
    EXPECT_TRUE(NamedOutputExists(NativePathFlavour, m_dir, "Week12.pptx", false));
    EXPECT_FALSE(NamedOutputExists(NativePathFlavour, m_dir, "Week13.pptx", true));
    EXPECT_THROW(ReserveOutputTarget(NativePathFlavour, m_dir, "Week12.pptx", ".pptx", false, false),
                 OutputFolderError);

    // A merge that fails leaves the old files as they were.
    const OutputTarget failed = ReserveOutputTarget(NativePathFlavour, m_dir, "Week12.pptx", ".pptx", true, true);
    ASSERT_TRUE(failed.Replaces());
    EXPECT_EQ(failed.final, In("Week12.pptx"));
    EXPECT_EQ(fs::path(failed.written).parent_path(), fs::path(m_dir));
    Save(failed.written, "half");
    Write(failed.pdfWritten, "half pdf");
    DiscardReplacement(failed);
    EXPECT_FALSE(fs::exists(failed.written));
    EXPECT_FALSE(fs::exists(failed.pdfWritten));
    EXPECT_EQ(Read(In("Week12.pptx")), "old deck");
    EXPECT_EQ(Read(In("Week12.pdf")), "old pdf");

    // One that succeeds takes both places.
    const OutputTarget done = ReserveOutputTarget(NativePathFlavour, m_dir, "Week12.pptx", ".pptx", true, true);
    Save(done.written, "new deck");
    Write(done.pdfWritten, "new pdf");
    PutOutputInPlace(done);
    EXPECT_EQ(Read(In("Week12.pptx")), "new deck");
    EXPECT_EQ(Read(In("Week12.pdf")), "new pdf");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2);

    // A new name is written in place at once.
    const OutputTarget fresh = ReserveOutputTarget(NativePathFlavour, m_dir, "Week13.pptx", ".pptx", false, false);
    EXPECT_EQ(fresh.written, In("Week13.pptx"));
    EXPECT_FALSE(fresh.Replaces());
}

TEST_F(OutputTargetTest, AFileThatReplacedAnotherIsNeverTakenForAnUnfinishedOne)
{
    // The run is killed at any point while the new file takes the old one's
    // place; the next run cleans up after it from its journal. Whatever the
    // journal says by then, the file under the name is kept: either the old one
    // or the new one, whose old version is gone.
    Write(In("Week12.pptx"), "old deck");
    const fs::path journal = fs::path(m_dir) / "journal";
    OwnedFiles& owned = OwnedFiles::Instance();
    owned.SetJournal(journal);
    const OutputTarget done = ReserveOutputTarget(NativePathFlavour, m_dir, "Week12.pptx", ".pptx", false, true);
    ASSERT_TRUE(done.Replaces());
    Save(done.written, "new deck");
    PutOutputInPlace(done);
    owned.SetJournal({});
    ASSERT_EQ(Read(In("Week12.pptx")), "new deck");

    std::vector<std::string> lines;
    {
        std::ifstream in(journal);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    ASSERT_FALSE(lines.empty());
    for (std::size_t kept = 0; kept <= lines.size(); ++kept) {
        std::ofstream(journal, std::ios::trunc) << "";
        for (std::size_t i = 0; i < kept; ++i)
            std::ofstream(journal, std::ios::app) << lines[i] << "\n";
        OwnedFiles::CleanUpAfter(journal);
        ASSERT_EQ(Read(In("Week12.pptx")), "new deck") << "killed after " << kept << " of the journal's lines";
    }
}

} // namespace
} // namespace tavisk
