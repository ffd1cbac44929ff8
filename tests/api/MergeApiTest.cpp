// The public C++ interface of the shared library, on real decks with the
// native engine: slide ranges, a stop from the progress callback, a failing
// source in the report, and an existing output kept unless it may be replaced.

#include <tavisk/merge.h>
#include <tavisk/tavisk.h>

#include "merge/package/Validator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace tavisk::api;

// The build names the deck folder as TAVISK_DECKS_DIR. The three paths below are built from it
// once, before any test runs, and every slide count the tests expect rests on those decks.
const fs::path kDecks = TAVISK_DECKS_DIR;
// Five slides each.
const std::string kFive = (kDecks / "pandoc-toc-slide-links.pptx").string();
// A second five-slide deck, used only as the third source in the stop test, so that there is a
// source after the broken one.
const std::string kOtherFive = (kDecks / "pattern-gradient-bg-edited.pptx").string();
// A deck of one slide: the tests expect slidesTaken {1} whenever it is merged whole.
const std::string kOne = (kDecks / "fit-placeholder-insets.pptx").string();

// Reads the whole file as bytes. For a missing file the stream yields nothing and the result is an
// empty string, so a later comparison fails instead of throwing.
std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The temporary stream is flushed and closed at the end of the statement, so the bytes are on disk
// before the next step reads them.
void Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class MergeApiTest : public ::testing::Test {
protected:
    // Each test gets a folder of its own, named after the test and emptied first. Files left by an
    // aborted earlier run would otherwise shift the Combined names and the folder count that the
    // stop test checks.
    void SetUp() override
    {
        m_root = fs::temp_directory_path()
                 / ("tavisk-api-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "cache");
        // The runs' work folders stay below the test's folder.
        ::setenv("XDG_CACHE_HOME", (m_root / "cache").c_str(), 1);
    }
    // Removes everything a test made, including the cache folder that the runs' work folders go
    // into.
    void TearDown() override { fs::remove_all(m_root); }

    // Builds the request most tests start from: the given sources, the native engine and an output
    // file in the test's folder. Overwrite keeps its default, which the refusal cases below treat
    // as not allowed.
    Request Native(std::vector<Source> sources, const std::string& output) const
    {
        Request request;
        request.sources = std::move(sources);
        request.options.engine = Engine::Native;
        request.output.path = (m_root / output).string();
        return request;
    }
    // Runs the package validator on a written output. The report's text becomes the failure
    // message, so an invalid output names its own issues.
    static void ExpectValid(const std::string& path)
    {
        const tavisk::ValidationReport report = tavisk::PackageValidator::validate(path);
        EXPECT_TRUE(report.ok()) << report.text();
    }

    fs::path m_root;
};

TEST_F(MergeApiTest, SlideRangesTakeTheirSlidesAndABadOneWritesNothing)
{
    struct Case {
        std::string slides;
        Status status;
        std::vector<int> taken;
    };
    // An empty range takes all five slides. "4,2" keeps the order given, and "4-" runs from slide
    // 4 to the last one. A backward, zero or non-numeric range refuses the whole request.
    const Case cases[] = {
        {"", Status::Merged, {1, 2, 3, 4, 5}},
        {"1-3", Status::Merged, {1, 2, 3}},
        {"4,2", Status::Merged, {4, 2}},
        {"4-", Status::Merged, {4, 5}},
        {"3-1", Status::Invalid, {}},
        {"0", Status::Invalid, {}},
        {"x", Status::Invalid, {}},
    };
    // A new output name for each case keeps a refused case's check that nothing exists from seeing
    // an earlier case's file.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("slides \"" + c.slides + "\"");
        const std::string output = "ranges" + std::to_string(n++) + ".pptx";
        // The one-slide second source, taken whole, makes every accepted case a real merge of two
        // sources.
        const Report report = Merge(Native({{kFive, c.slides}, {kOne, ""}}, output));
        EXPECT_EQ(report.status, c.status) << report.error;
        // A refused range writes nothing, its text is quoted in the error, and CheckSlideRange
        // refuses it on its own too.
        if (c.status != Status::Merged) {
            EXPECT_FALSE(report.written);
            EXPECT_NE(report.error.find(c.slides), std::string::npos) << report.error;
            EXPECT_FALSE(fs::exists(m_root / output));
            EXPECT_FALSE(CheckSlideRange(c.slides));
            continue;
        }
        // The report lists each source in request order, the deck with the range first.
        ASSERT_EQ(report.sources.size(), 2u);
        EXPECT_EQ(report.sources[0].slidesTaken, c.taken);
        EXPECT_EQ(report.sources[0].slideCount, 5);
        EXPECT_EQ(report.sources[1].slidesTaken, std::vector<int>{1});
        EXPECT_TRUE(report.written);
        EXPECT_EQ(report.outputPath, (m_root / output).string());
        // outputBytes matches the size of the file on disk.
        EXPECT_EQ(report.outputBytes, fs::file_size(m_root / output));
        // The JSON form of the report carries the slides taken as well.
        EXPECT_NE(report.json.find("\"slidesTaken\""), std::string::npos);
        ExpectValid(report.outputPath);
    }
}

TEST_F(MergeApiTest, StopFromTheCallbackWritesNothingAndKeepsTheReplacedFile)
{
    // Stopped at each step before the save; a file given to be replaced keeps its old bytes.
    const Step stops[] = {Step::Source, Step::Merged, Step::Failed};
    // The callback returns false the first time it is told the chosen step. Source comes as the
    // first deck begins, Merged once it is done, and Failed at the broken second deck. Each stop
    // therefore falls at a different point, always before Saving.
    for (const Step stopAt : stops) {
        SCOPED_TRACE(static_cast<int>(stopAt));
        const fs::path output = m_root / "stopped.pptx";
        // An old output with known bytes, to show that a stopped run leaves it as it was.
        Write(output, "old version");
        // Not a zip archive, so the second source fails and a Failed step is reported.
        Write(m_root / "broken.pptx", "this is no zip archive");
        Request request = Native({{kFive, "1-2"}, {(m_root / "broken.pptx").string(), ""}, {kOtherFive, ""}}, "stopped.pptx");
        // With overwrite allowed, the old file is one the run would replace if it finished.
        request.output.overwrite = true;
        std::vector<Step> told;
        request.progress = [&](const Progress& progress) {
            told.push_back(progress.step);
            // Every call reports the total of three sources, whatever the step.
            EXPECT_EQ(progress.count, 3);
            // Returning false asks the run to stop; true lets it go on.
            return progress.step != stopAt;
        };
        const Report report = Merge(request);
        EXPECT_EQ(report.status, Status::Stopped) << report.error;
        EXPECT_FALSE(report.written);
        EXPECT_EQ(Bytes(output), "old version");
        // The step that was refused is the last one told: nothing is reported after a stop.
        EXPECT_EQ(told.back(), stopAt);
        // Nothing of the run is left beside the old file.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_root), fs::directory_iterator()), 3)
            << "the cache folder, the broken deck and the output";
    }
}

TEST_F(MergeApiTest, AFailingSourceIsInTheReportAndTheOthersAreWritten)
{
    const fs::path broken = m_root / "broken.pptx";
    fs::create_directories(m_root);
    Write(broken, "this is no zip archive");
    std::vector<Progress> told;
    // The middle source is broken, and only slide 2 of the five-slide deck is taken.
    Request request = Native({{kOne, ""}, {broken.string(), ""}, {kFive, "2"}}, "partly.pptx");
    // Records every progress call and always lets the run go on.
    request.progress = [&](const Progress& progress) {
        told.push_back(progress);
        return true;
    };
    const Report report = Merge(request);
    // Partly means the output was written while at least one source failed.
    EXPECT_EQ(report.status, Status::Partly) << report.error;
    EXPECT_TRUE(report.written);
    ASSERT_EQ(report.sources.size(), 3u);
    EXPECT_EQ(report.sources[0].outcome, Outcome::Merged);
    EXPECT_EQ(report.sources[1].outcome, Outcome::Failed);
    // A failed source carries a cause and no slides taken.
    EXPECT_FALSE(report.sources[1].cause.empty());
    EXPECT_TRUE(report.sources[1].slidesTaken.empty());
    EXPECT_EQ(report.sources[2].outcome, Outcome::Merged);
    EXPECT_EQ(report.sources[2].slidesTaken, std::vector<int>{2});
    ExpectValid(report.outputPath);

    // Each source was begun and ended once, the failing one as failed, then the save.
    std::vector<std::pair<int, Step>> steps;
    // Reduces each call to its index and step, so the whole sequence can be compared at once.
    for (const Progress& progress : told)
        steps.emplace_back(progress.index, progress.step);
    // The save is reported with index 3, one past the last source, which is the source count.
    const std::vector<std::pair<int, Step>> expected{{0, Step::Source}, {0, Step::Merged}, {1, Step::Source},
                                                     {1, Step::Failed}, {2, Step::Source}, {2, Step::Merged},
                                                     {3, Step::Saving}};
    EXPECT_EQ(steps, expected);
    // The Saving step's path is the output being written.
    EXPECT_EQ(told.back().path, report.outputPath);
}

TEST_F(MergeApiTest, AnExistingOutputIsReplacedOnlyWhenAllowed)
{
    struct Case {
        const char* name;
        bool overwrite;
        bool pdfTaken; // the PDF name beside it is taken instead
        Status status;
    };
    // Without overwrite, an existing file refuses the merge. With it, the file is replaced by a
    // valid deck.
    const Case cases[] = {
        {"kept", false, false, Status::OutputExists},
        {"replaced", true, false, Status::Merged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = m_root / (std::string(c.name) + ".pptx");
        Write(output, "old version");
        // Two sources, so the run merges them instead of copying one deck as it is.
        Request request = Native({{kOne, ""}, {kFive, "1"}}, output.filename().string());
        request.output.overwrite = c.overwrite;
        const Report report = Merge(request);
        EXPECT_EQ(report.status, c.status) << report.error;
        if (c.status == Status::OutputExists) {
            EXPECT_FALSE(report.written);
            // The refusal names the file that is in the way, and the file keeps its old bytes.
            EXPECT_NE(report.error.find(output.filename().string()), std::string::npos) << report.error;
            EXPECT_EQ(Bytes(output), "old version");
        } else {
            EXPECT_TRUE(report.written);
            ExpectValid(output.string());
        }
    }
}

// The output names only a folder, so the run picks the file name itself: Combined.ppsx first, then
// Combined1.ppsx because the first now exists. The format sets the extension.
TEST_F(MergeApiTest, AFolderGetsANewCombinedNameEachTime)
{
    Request request;
    request.sources = {{kOne, ""}};
    request.options.engine = Engine::Native;
    request.options.slideSize = "16:9"; // not copied as it is: merged and fitted
    request.output.folder = (m_root / "out").string();
    request.output.format = "ppsx";
    // The same request runs twice; the second run must not overwrite the first run's file.
    const Report first = Merge(request);
    const Report second = Merge(request);
    EXPECT_EQ(first.status, Status::Merged) << first.error;
    EXPECT_EQ(first.outputPath, (m_root / "out" / "Combined.ppsx").string());
    EXPECT_EQ(second.outputPath, (m_root / "out" / "Combined1.ppsx").string());
    ExpectValid(second.outputPath);
}

TEST_F(MergeApiTest, RequestsAtFaultAreRefusedWithTheirCause)
{
    struct Case {
        const char* name;
        // Each case changes one thing in an otherwise valid request.
        void (*change)(Request&);
        Status status;
        const char* said;
    };
    // "formats differ" pairs the output name refused.pptx with the format ppsx. The last case asks
    // to overwrite in a folder whose file names the run chooses itself, and that is refused.
    const Case cases[] = {
        {"no source", [](Request& r) { r.sources.clear(); }, Status::Invalid, "nothing to merge"},
        {"missing source", [](Request& r) { r.sources[0].path += ".gone"; }, Status::Invalid, ".gone"},
        {"bad size", [](Request& r) { r.options.slideSize = "huge"; }, Status::Invalid, "huge"},
        {"size with base", [](Request& r) { r.options.base = kFive; r.options.slideSize = "4:3"; }, Status::Invalid, "base"},
        {"bad format", [](Request& r) { r.output.format = "odp"; }, Status::Invalid, "odp"},
        {"formats differ", [](Request& r) { r.output.format = "ppsx"; }, Status::Invalid, "different formats"},
        {"no output", [](Request& r) { r.output.path.clear(); }, Status::Invalid, "no output"},
        {"overwrite a Combined name", [](Request& r) { r.output.folder = r.output.path; r.output.path.clear(); r.output.overwrite = true; },
         Status::Invalid, "overwrite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A valid one-source request that each case then breaks.
        Request request = Native({{kOne, ""}}, "refused.pptx");
        c.change(request);
        const Report report = Merge(request);
        EXPECT_EQ(report.status, c.status);
        EXPECT_NE(report.error.find(c.said), std::string::npos) << report.error;
        EXPECT_FALSE(report.written);
        // No refusal leaves a file at the output path.
        EXPECT_FALSE(fs::exists(m_root / "refused.pptx"));
    }
}

} // namespace

namespace {

// The C interface's setters: what each refuses, with a message, and that a
// refusal leaves the request usable.
TEST(CInterfaceTest, SettersRefuseWhatTheyCannotTakeAndSayWhy)
{
    tavisk_request* request = tavisk_request_new();
    ASSERT_NE(request, nullptr);
    struct Case {
        const char* name;
        int (*call)(tavisk_request*);
        int status;
    };
    // The calls share one request, in this order. The first adds a source that is kept, the middle
    // ones are refused, and the last sets the engine, which clears the error text left by the
    // refusal before it.
    const Case cases[] = {
        {"source", [](tavisk_request* r) { return tavisk_request_add_source(r, "a.pptx", "2-4"); }, TAVISK_OK},
        {"no path", [](tavisk_request* r) { return tavisk_request_add_source(r, nullptr, nullptr); }, TAVISK_INVALID},
        {"backward range", [](tavisk_request* r) { return tavisk_request_add_source(r, "a.pptx", "4-2"); }, TAVISK_INVALID},
        {"formatting", [](tavisk_request* r) { return tavisk_request_set_formatting(r, 2); }, TAVISK_INVALID},
        {"sections", [](tavisk_request* r) { return tavisk_request_set_sections(r, -1); }, TAVISK_INVALID},
        {"engine", [](tavisk_request* r) { return tavisk_request_set_engine(r, 3); }, TAVISK_INVALID},
        {"no size", [](tavisk_request* r) { return tavisk_request_set_slide_size(r, ""); }, TAVISK_INVALID},
        {"no folder", [](tavisk_request* r) { return tavisk_request_set_output_folder(r, nullptr, "pptx"); }, TAVISK_INVALID},
        {"no file", [](tavisk_request* r) { return tavisk_request_set_output_file(r, "", 1); }, TAVISK_INVALID},
        {"no password", [](tavisk_request* r) { return tavisk_request_add_password(r, nullptr); }, TAVISK_INVALID},
        {"engine", [](tavisk_request* r) { return tavisk_request_set_engine(r, TAVISK_ENGINE_NATIVE); }, TAVISK_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(request), c.status);
        // The error text is empty exactly when the call succeeded: a refusal sets a message and a
        // success clears it.
        EXPECT_EQ(std::string(tavisk_request_error(request)).empty(), c.status == TAVISK_OK)
            << tavisk_request_error(request);
        // Every setter refuses a null request.
        EXPECT_EQ(c.call(nullptr), TAVISK_INVALID);
    }
    // Only the source taken is run: its file is missing, and no output was set.
    tavisk_report* report = nullptr;
    // Even a refused merge hands back a report, which carries the cause.
    EXPECT_EQ(tavisk_merge(request, &report), TAVISK_INVALID);
    ASSERT_NE(report, nullptr);
    EXPECT_NE(std::string(tavisk_report_error(report)).find("a.pptx"), std::string::npos) << tavisk_report_error(report);
    // A request refused before merging has no sources in its report. An out-of-range index gives a
    // null path and outcome -1.
    EXPECT_EQ(tavisk_report_source_path(report, 0), nullptr);
    EXPECT_EQ(tavisk_report_source_outcome(report, 0), -1);
    // The JSON text is the caller's to free with tavisk_string_free; the report is freed with
    // tavisk_report_free.
    char* json = tavisk_report_json(report);
    ASSERT_NE(json, nullptr);
    tavisk_string_free(json);
    tavisk_report_free(report);
    // Without a request the merge is refused, and the report pointer is set to null rather than
    // left as it was.
    EXPECT_EQ(tavisk_merge(nullptr, &report), TAVISK_INVALID);
    EXPECT_EQ(report, nullptr);
    tavisk_request_free(request);
}

} // namespace
