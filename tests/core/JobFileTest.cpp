// Job files: read, written back with what this version does not know, and
// refused with the place of the fault.

#include "job/JobFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tavisk {
namespace {

namespace fs = std::filesystem;

// Relative paths resolve against the folder passed to ParseJob ("/jobs"), absolute ones stay, and
// a bare string is a source given by path alone.
TEST(JobFileTest, ReadsSourcesAndOptionsAndKeepsUnknownKeys)
{
    const std::string text = R"({
  "version": 1,
  "sources": [
    {"path": "decks/a.pptx", "slides": "1-3,7", "colour": "blue"},
    {"path": "/abs/b.ppt", "checked": false},
    "c.pptm"
  ],
  "output": "out/Merged.pptx",
  "formatting": "destination",
  "base": "base.potx",
  "slideSize": "16:9",
  "sections": "per-source",
  "divider": true,
  "pdf": true,
  "report": "report.json",
  "window": {"width": 800}
})";
    // The third argument is the name that error messages begin with.
    const JobFile job = ParseJob(text, "/jobs", "job.json");
    ASSERT_EQ(job.sources.size(), 3u);
    EXPECT_EQ(job.sources[0].path, "/jobs/decks/a.pptx");
    EXPECT_EQ(job.sources[0].slides, "1-3,7");
    // checked is true when the source omits it.
    EXPECT_TRUE(job.sources[0].checked);
    EXPECT_EQ(job.sources[1].path, "/abs/b.ppt");
    EXPECT_FALSE(job.sources[1].checked);
    EXPECT_EQ(job.sources[2].path, "/jobs/c.pptm");
    EXPECT_EQ(job.outputFile, "/jobs/out/Merged.pptx");
    EXPECT_EQ(job.formatting, "destination");
    EXPECT_EQ(job.base, "/jobs/base.potx");
    EXPECT_EQ(job.slideSize, "16:9");
    EXPECT_EQ(job.sections, "per-source");
    EXPECT_TRUE(job.divider);
    EXPECT_TRUE(job.pdf);
    // overwrite is false when the file omits it.
    EXPECT_FALSE(job.overwrite);
    EXPECT_EQ(job.report, "/jobs/report.json");

    // Written again and read back: the same job, the keys of a later version still there.
    const std::string written = JobText(job);
    EXPECT_NE(written.find("\"colour\": \"blue\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"window\""), std::string::npos) << written;
    // Read back under another folder, the paths still match, so JobText writes them already
    // resolved.
    const JobFile again = ParseJob(written, "/elsewhere", "again.json");
    EXPECT_EQ(again.sources[0].path, job.sources[0].path);
    EXPECT_EQ(again.sources[1].checked, false);
    EXPECT_EQ(again.base, job.base);
    // Writing the reparsed job gives identical text, so a round trip is stable.
    EXPECT_EQ(JobText(again), written);
}

TEST(JobFileTest, BrokenFilesNameTheirFault)
{
    // Each pair is a broken file and a piece its message must contain, such as the line of a
    // trailing comma.
    const std::pair<const char*, const char*> cases[] = {
        {"{\n  \"version\": 1,\n  \"sources\": [\"a.pptx\",]\n}", "job.json: line 3"},
        {"{\"version\": 1, \"sources\": [", "line 1"},
        {"[1, 2]", "one JSON object"},
        {"{\"sources\": []}", "\"version\" is missing"},
        {"{\"version\": 2}", "version 1"},
        {"{\"version\": 1, \"sources\": [{\"path\": \"a\", \"checked\": \"yes\"}]}", "sources[0].checked\" must be true or false"},
        {"{\"version\": 1, \"sources\": [{\"slides\": \"1\"}]}", "sources[0].path\" is missing"},
        {"{\"version\": 1, \"formatting\": \"mine\"}", "\"formatting\" must be"},
        {"{\"version\": 1, \"divider\": 1}", "\"divider\" must be true or false"},
    };
    for (const auto& [text, fault] : cases) {
        try {
            ParseJob(text, "", "job.json");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const JobFileError& e) {
            EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << text << "\n" << e.what();
        }
    }
}

// Numbers that fit no number and nesting without bound: refused with their
// place like any other fault, never an escaping exception or an exhausted stack.
TEST(JobFileTest, HostileFilesAreRefusedWithTheirPlace)
{
    // 50000 levels of nesting, far past the limit of 100.
    const std::string deep = std::string(50000, '[') + std::string(50000, ']');
    const std::pair<std::string, const char*> cases[] = {
        {"{\"version\": 1, \"zoom\": 1e400}", "line 1, column 28: not a job file: number overflow parsing '1e400'"},
        {"{\"version\": 1e400}", "number overflow"},
        {"{\"version\": 1,\n \"sources\": [{\"path\": \"a\", \"n\": -1e400}]}", "line 2, column"},
        {"{\"version\": 1, \"sources\": [1e999999999]}", "number overflow"},
        // The depth counts from the outer object: the 100th bracket is the 101st level.
        {"{\"version\": 1,\n  \"later\": " + deep + "}", "line 2, column 111: not a job file: nested more than 100"},
        {"{\"version\": 1, \"sources\": [{\"path\": \"a\", \"x\": {\"y\": \"[[[\", \"z\": " + deep + "}}]}",
         "nested more than 100"},
        {deep, "line 1, column 101: not a job file: nested more than 100"},
    };
    for (const auto& [text, fault] : cases) {
        try {
            ParseJob(text, "", "job.json");
            ADD_FAILURE() << "accepted: " << text.substr(0, 80);
        } catch (const JobFileError& e) {
            EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << text.substr(0, 80) << "\n" << e.what();
            // Every refusal, overflow and depth included, starts with the file name.
            EXPECT_EQ(std::string(e.what()).rfind("job.json: ", 0), 0u) << e.what();
        }
    }
    // As deep as allowed is read, and written again whole.
    const std::string nested = std::string(98, '[') + std::string(98, ']');
    const JobFile job = ParseJob("{\"version\": 1, \"later\": " + nested + "}", "", "job.json");
    EXPECT_NE(JobText(job).find("\"later\""), std::string::npos);
}

TEST(JobFileTest, WrittenWholeAndReadFromDisk)
{
    // Cleared first so files left by an earlier run cannot change the result.
    const fs::path folder = fs::temp_directory_path() / "tavisk-jobfile-test";
    fs::remove_all(folder);
    fs::create_directories(folder);
    JobFile job;
    // The relative source is written as given and resolves against the job file's folder when
    // read.
    job.sources = {{"a.pptx", true, "2-", ""}, {(folder / "b.pptx").string(), false, "", ""}};
    job.divider = true;
    // Saved over the file that was there.
    std::ofstream(folder / "job.json") << "an older job";
    WriteJobFile(folder / "job.json", job);
    const JobFile read = ReadJobFile(folder / "job.json");
    ASSERT_EQ(read.sources.size(), 2u);
    EXPECT_EQ(read.sources[0].path, (folder / "a.pptx").string());
    EXPECT_EQ(read.sources[0].slides, "2-");
    EXPECT_FALSE(read.sources[1].checked);
    EXPECT_TRUE(read.divider);
    // A missing file is refused with JobFileError rather than read as an empty job.
    EXPECT_THROW(ReadJobFile(folder / "missing.json"), JobFileError);
    fs::remove_all(folder);
}

// A job file is read from a regular file only, and never saved over a file the
// job itself names.
TEST(JobFileTest, PipesAreNotReadAndTheJobsOwnFilesNotWrittenOver)
{
    const fs::path folder = fs::temp_directory_path() / "tavisk-jobfile-own-files";
    fs::remove_all(folder);
    fs::create_directories(folder / "decks");
#ifndef _WIN32
    // Opening a FIFO for reading can block until a writer appears, so it must be refused without
    // being read.
    ASSERT_EQ(mkfifo((folder / "pipe.json").c_str(), 0600), 0);
    try {
        ReadJobFile(folder / "pipe.json");
        ADD_FAILURE() << "a pipe was read";
    } catch (const JobFileError& e) {
        EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
    }
#endif
    try {
        ReadJobFile(folder / "decks");
        ADD_FAILURE() << "a folder was read";
    } catch (const JobFileError& e) {
        EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
    }

    // Each file holds its own name, so any overwrite shows in the check below.
    for (const char* name : {"decks/a.pptx", "brand.potx"})
        std::ofstream(folder / name) << name;
    JobFile job;
    job.sources = {{(folder / "decks" / "a.pptx").string(), true, "", ""}};
    job.base = (folder / "brand.potx").string();
    job.outputFile = (folder / "out" / "Week12.pptx").string();
    job.report = (folder / "report.json").string();
    // Each path the job names is refused with its role in the message, even by a route through
    // ".." or, below, a symbolic link; the output and report are refused though neither exists
    // yet.
    std::vector<std::pair<fs::path, const char*>> cases{
        {folder / "decks" / "a.pptx", "one of its presentations"},
        {folder / "decks" / ".." / "decks" / "a.pptx", "one of its presentations"},
        {folder / "brand.potx", "its base deck"},
        {folder / "out" / "Week12.pptx", "its output"},
        {folder / "report.json", "its report"},
    };
#ifndef _WIN32
    fs::create_symlink(folder / "decks" / "a.pptx", folder / "link.pptx");
    cases.emplace_back(folder / "link.pptx", "one of its presentations");
#endif
    for (const auto& [file, role] : cases) {
        try {
            WriteJobFile(file, job);
            ADD_FAILURE() << "written over " << file;
        } catch (const JobFileError& e) {
            EXPECT_NE(std::string(e.what()).find(role), std::string::npos) << e.what();
        }
    }
    {
        std::ifstream in(folder / "decks" / "a.pptx");
        // The source still holds its own name, so the refused write left it untouched.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "decks/a.pptx");
    }
    // A refused write does not create the report it was aimed at.
    EXPECT_FALSE(fs::exists(folder / "report.json"));
    // A path the job does not name is written, and reads back with the same base.
    WriteJobFile(folder / "job.json", job);
    EXPECT_EQ(ReadJobFile(folder / "job.json").base, job.base);
    fs::remove_all(folder);
}

} // namespace
} // namespace tavisk
