// Taking the output's name, writing beside it, and what a run owns.

#include "PackageFixtures.h"
#include "output/OutputFile.h"
#include "output/OwnedFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace tavisk {
namespace {

namespace fs = std::filesystem;

// Reads in binary so the tests compare the bytes exactly as written, with no line-end translation.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& text)
{
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before the caller's next step looks at it.
    std::ofstream(path, std::ios::binary) << text;
}

class OutputFileTest : public ::testing::Test {
protected:
    fixtures::TempFolder m_folder;
    // Initialised after m_folder because members are built in declaration order, so the folder
    // exists before its path is taken.
    fs::path m_dir = m_folder.path();
};

TEST_F(OutputFileTest, ReservationSkipsEveryTakenEntryAndCreatesAnEmptyFile)
{
    // The four lines below take Combined.pptx through Combined3.pptx in four different ways: a
    // folder, a regular file, a dangling link and a link to a file. Reservation has to pass over
    // every one and land on Combined4.pptx.
    fs::create_directory(m_dir / "Combined.pptx");
    Write(m_dir / "Combined1.pptx", "a file");
    fs::create_symlink(m_dir / "nowhere", m_dir / "Combined2.pptx");
    fs::create_symlink(m_dir / "Combined1.pptx", m_dir / "Combined3.pptx");

    const std::string reserved = ReserveOutputFile(PathFlavour::Posix, (m_dir / "Combined.pptx").string());
    EXPECT_EQ(reserved, (m_dir / "Combined4.pptx").string());
    EXPECT_EQ(fs::file_size(reserved), 0u);
    // Only the name that reservation created is recorded as the run's own. A file that was already
    // there, such as Combined1.pptx, is not.
    EXPECT_TRUE(OwnedFiles::Instance().IsOurs(reserved));
    EXPECT_FALSE(OwnedFiles::Instance().IsOurs(m_dir / "Combined1.pptx"));
    // Had the reservation written through the dangling Combined2.pptx link, the file it points to
    // would now exist.
    EXPECT_FALSE(fs::exists(m_dir / "nowhere")) << "a dangling link is not followed";
    EXPECT_EQ(Read(m_dir / "Combined1.pptx"), "a file");
}

TEST_F(OutputFileTest, ReservationsMadeAtOnceNeverShareAName)
{
    constexpr int kThreads = 16;
    std::vector<std::string> names(kThreads);
    std::vector<std::thread> threads;
    // Sixteen threads race for the same requested name. Sorting and then std::unique, which
    // returns end only when no two neighbours are equal, checks that each thread got a different
    // name.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { names[i] = ReserveOutputFile(PathFlavour::Posix, (m_dir / "Combined.pptx").string()); });
    for (auto& thread : threads)
        thread.join();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

TEST_F(OutputFileTest, AFolderThatTakesNoFileGivesTheSystemsReason)
{
    // "blocker" is a regular file, so using it as a folder makes the system refuse with "Not a
    // directory". The test checks that this message reaches the error text.
    Write(m_dir / "blocker", "x");
    try {
        ReserveOutputFile(PathFlavour::Posix, (m_dir / "blocker" / "Combined.pptx").string());
        ADD_FAILURE() << "no error";
    } catch (const OutputFolderError& e) {
        EXPECT_NE(std::string(e.what()).find("Not a directory"), std::string::npos) << e.what();
    }
}

TEST_F(OutputFileTest, WrittenBesideAndPutInPlaceOnlyOverWhatTheRunMade)
{
    const fs::path target = ReserveOutputFile(PathFlavour::Posix, (m_dir / "Combined.pptx").string());
    {
        FileBeside first(target);
        // The temporary file is made in the target's own folder, so the move onto the target stays
        // within one folder.
        EXPECT_EQ(first.temporary().parent_path(), m_dir);
        std::fputs("first", first.file());
        first.commit();
    }
    EXPECT_EQ(Read(target), "first");
    {
        FileBeside second(target);
        std::fputs("second", second.file());
        second.commit(); // replaces the run's own earlier file
    }
    EXPECT_EQ(Read(target), "second");

    // Someone else puts a file under the name: it is neither replaced nor followed.
    fs::remove(target);
    Write(target, "theirs");
    // The file now under the name was not made by the run, so commit must refuse instead of
    // replacing it.
    FileBeside third(target);
    std::fputs("third", third.file());
    EXPECT_THROW(third.commit(), OutputFolderError);
    EXPECT_EQ(Read(target), "theirs");
    EXPECT_EQ(fs::directory_iterator(m_dir)->path(), target) << "the temporary file went";
}

TEST_F(OutputFileTest, AnAbandonedFileBesideLeavesNothing)
{
    fs::path temporary;
    {
        // Going out of scope without commit has to remove the partly written temporary file.
        FileBeside abandoned(m_dir / "Combined.pptx");
        temporary = abandoned.temporary();
        std::fputs("half", abandoned.file());
    }
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fs::is_empty(m_dir));
}

TEST_F(OutputFileTest, ADeadRunsJournalRemovesOnlyItsUnfinishedFilesStillAsItLeftThem)
{
    // What a killed run wrote in its journal: files made, one finished, one
    // replaced by someone else afterwards, one temporary file.
    const fs::path journal = m_dir / "journal";
    const fs::path unfinished = m_dir / "Combined.pptx";
    const fs::path finished = m_dir / "Combined1.pptx";
    const fs::path replaced = m_dir / "Combined2.pptx";
    const fs::path temporary = m_dir / ".Combined3.pptx.abc123.tmp";
    for (const fs::path& file : {unfinished, finished, replaced, temporary})
        Write(file, "made by the run");
    // Each journal line is the entry's kind letter, its size, its write time and its path, all
    // taken at the moment of the call. A file changed after that no longer matches its line.
    auto entry = [](char kind, const fs::path& file) {
        return std::string(1, kind) + " " + std::to_string(fs::file_size(file)) + " "
            + std::to_string(fs::last_write_time(file).time_since_epoch().count()) + " " + file.string() + "\n";
    };
    // Combined1.pptx has both an M and an F line, so it counts as finished. The trailing garbage
    // line must be skipped without stopping the cleanup.
    Write(journal, entry('M', unfinished) + entry('M', finished) + entry('F', finished) + entry('M', replaced)
                       + entry('T', temporary) + "garbage line\n");
    // Writing new text after the journal entry changes the file's size, so cleanup has to treat it
    // as someone else's and keep it.
    Write(replaced, "someone else's, of another size");

    OwnedFiles::CleanUpAfter(journal);

    EXPECT_FALSE(fs::exists(unfinished));
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fs::exists(finished));
    EXPECT_EQ(Read(replaced), "someone else's, of another size");
}

TEST_F(OutputFileTest, TheRunsOwnJournalListsWhatItMakes)
{
    OwnedFiles& owned = OwnedFiles::Instance();
    // From here on, each reservation and each Finished call is written to this journal.
    owned.SetJournal(m_dir / "journal");
    const fs::path out = m_dir / "out";
    fs::create_directory(out);
    const std::string kept = ReserveOutputFile(PathFlavour::Posix, (out / "Combined.pptx").string());
    // Requesting the same name a second time gets the next free name, here Combined1.pptx. Only
    // the first reservation is marked finished below.
    const std::string left = ReserveOutputFile(PathFlavour::Posix, (out / "Combined.pptx").string());
    owned.Finished(kept);
    // Clearing the journal stops further writing, so the journal stays as a killed run would have
    // left it.
    owned.SetJournal({});

    // As if the run had been killed here: the next run reads the journal.
    OwnedFiles::CleanUpAfter(m_dir / "journal");
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(left));
}

} // namespace
} // namespace tavisk
