// The legacy sources of a job are converted by one LibreOffice run started when
// the job starts; a file that run cannot convert is converted alone, and a
// stopped job leaves no LibreOffice and no files behind.

#include "EngineTestSupport.h"
#include "MergeDriver.h"
#include "PackageFixtures.h"
#include "ProcessWatch.h"

#include "merge/automation/AutomationError.h"
#include "platform/SystemProcessControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

namespace tavisk {
namespace {

namespace fs = std::filesystem;
using fixtures::processesMentioning;
using fixtures::slurp;
using fixtures::TempFolder;
using fixtures::waitUntil;
using ::testing::HasSubstr;

// The platform's runner, counting LibreOffice starts.
class CountingRunner final : public ProcessRunner {
public:
    ProcessResult run(const std::vector<std::string>& argv, std::chrono::milliseconds timeLimit) override
    {
        return m_runner.run(argv, timeLimit);
    }
    // Only confined runs add to starts; plain run() passes straight through uncounted. The counts
    // the tests below expect rely on each LibreOffice start going through runConfined.
    ProcessResult runConfined(const std::vector<std::string>& argv, const Confinement& confinement,
                              std::chrono::milliseconds timeLimit, const std::function<bool()>& stop) override
    {
        ++starts;
        return m_runner.runConfined(argv, confinement, timeLimit, stop);
    }
    // The count is atomic because it can be read while a run is still under way on another thread.
    // In the stop test, for example, LibreOffice is still running after prepare has returned.
    std::atomic<int> starts{0};

private:
    platform::SystemProcessRunner m_runner;
};

// Builds one backend whose process runner is a CountingRunner and whose scratch files go to the
// work folder under the given temporary folder.
struct CountedBackend {
    // The backend's options are built from work and runner. Members are initialised in declaration
    // order, so those two fields must stay declared before backend.
    explicit CountedBackend(const TempFolder& folder)
        : work(folder / "work")
        , runner(std::make_shared<CountingRunner>())
        , backend([&] {
            NativeOptions options = fixtures::testOptions(work);
            options.processRunner = runner;
            return options;
        }())
    {
    }
    // Hands the sources to the backend for conversion ahead of the merge. When no stop function is
    // given, an empty one is passed.
    void prepare(const std::vector<fs::path>& sources, std::function<bool()> stopped = {})
    {
        std::vector<std::string> paths;
        for (const fs::path& source : sources)
            paths.push_back(source.string());
        backend.prepareSources(paths, std::move(stopped));
    }
    // A work folder that does not exist counts as empty. The error_code overloads keep a missing
    // folder from throwing.
    bool workFolderEmpty() const
    {
        std::error_code ec;
        return !fs::exists(work, ec) || fs::is_empty(work, ec);
    }

    fs::path work;
    std::shared_ptr<CountingRunner> runner;
    NativeBackend backend;
};

// copy_file throws when the target exists, so each call needs a fresh target path.
fs::path copyTo(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to);
    return to;
}

// Keeps only the entries whose name starts with ppt/slides/slide. For example,
// ppt/slides/slide1.xml stays and ppt/slides/_rels/slide1.xml.rels goes, so only slide XML is
// compared.
std::map<std::string, std::string> slideParts(const fs::path& deck)
{
    std::map<std::string, std::string> parts = fixtures::readZip(deck);
    std::erase_if(parts, [](const auto& part) { return part.first.rfind("ppt/slides/slide", 0) != 0; });
    return parts;
}

TEST(LegacyBatchTest, LegacyDecksAmongPackagesMergeAsWhenConvertedOneByOne)
{
    TempFolder folder;
    const fs::path notes = fixtures::deckFile("legacy-sample-notes.ppt");
    // Two legacy files of the same name in different folders, between packages.
    const std::vector<fs::path> sources{fixtures::deckFile("show-basic.ppsx"), copyTo(notes, folder / "a" / "talk.ppt"),
                                        fixtures::deckFile("pandoc-toc-slide-links.pptx"),
                                        copyTo(notes, folder / "b" / "talk.ppt")};

    // There is no prepare call here, so each of the two .ppt sources is converted on its own when
    // opened, which gives two starts.
    CountedBackend alone(folder);
    const fixtures::MergeRun one = fixtures::mergeThroughSurface(alone.backend, sources, folder / "alone.pptx", true);
    EXPECT_EQ(alone.runner->starts, 2);

    TempFolder batchFolder;
    auto batched = std::make_unique<CountedBackend>(batchFolder);
    // Preparing first lets one run convert both legacy files, so the merge that follows starts
    // LibreOffice only once.
    batched->prepare(sources);
    const fixtures::MergeRun batch = fixtures::mergeThroughSurface(batched->backend, sources, folder / "batch.pptx", true);
    EXPECT_EQ(batched->runner->starts, 1);
    // The converted copies go with the backend that holds them.
    batched.reset();
    EXPECT_TRUE(!fs::exists(batchFolder / "work") || fs::is_empty(batchFolder / "work"));

    // Both merges must agree on slide count, errors and every slide's XML. The non-empty check
    // keeps the last comparison from passing on two empty maps.
    EXPECT_EQ(batch.slides, one.slides);
    EXPECT_EQ(batch.errors, one.errors);
    const auto expected = slideParts(folder / "alone.pptx");
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(slideParts(folder / "batch.pptx"), expected);
}

TEST(LegacyBatchTest, FileTheBatchCannotConvertFailsAloneWithItsCause)
{
    TempFolder folder;
    CountedBackend setup(folder);
    const fs::path bad = fixtures::deckFile("bad/legacy-backgrounds.ppt");
    const fs::path good = fixtures::deckFile("legacy-sample-notes.ppt");
    const fs::path package = fixtures::deckFile("show-basic.ppsx");
    setup.prepare({bad, package, good});
    auto application = setup.backend.createApplication();
    try {
        // The bad file must raise an AutomationError that names it. The package and the good
        // legacy file must still open afterwards.
        application->Presentations()->Open(bad.string(), true, true);
        ADD_FAILURE() << "opened";
    } catch (const AutomationError& e) {
        EXPECT_THAT(e.what(), HasSubstr("LibreOffice could not convert"));
        EXPECT_EQ(e.file(), bad.string());
    }
    EXPECT_EQ(application->Presentations()->Open(package.string(), true, true)->Slides()->Count(), 3);
    EXPECT_GT(application->Presentations()->Open(good.string(), true, true)->Slides()->Count(), 0);
    // The batch, then the bad file alone.
    EXPECT_EQ(setup.runner->starts, 2);
}

TEST(LegacyBatchTest, StoppedOrClosedJobEndsLibreOfficeAndLeavesNoFiles)
{
    for (const bool stopJob : {true, false}) {
        SCOPED_TRACE(stopJob ? "job stopped" : "application quit");
        TempFolder folder;
        CountedBackend setup(folder);
        const fs::path legacy = fixtures::deckFile("legacy-sample-notes.ppt");
        std::atomic<bool> stopped{false};
        auto application = setup.backend.createApplication();
        setup.prepare({legacy, legacy.parent_path() / "pandoc-toc-slide-links.pptx"}, [&] { return stopped.load(); });
        // The work folder's path serves as the marker, since the LibreOffice processes of this
        // backend are found by it.
        const std::string marker = setup.work.string();
        ASSERT_TRUE(waitUntil(std::chrono::seconds(60), [&] { return !processesMentioning(marker).empty(); }))
            << "LibreOffice never started";
        if (stopJob) {
            // Once the stop is set, opening the legacy file must fail with a stopped error instead
            // of waiting for the conversion.
            stopped = true;
            try {
                application->Presentations()->Open(legacy.string(), true, true);
                ADD_FAILURE() << "opened after the stop";
            } catch (const AutomationError& e) {
                EXPECT_THAT(e.what(), HasSubstr("stopped"));
            }
        }
        // Quit runs in both cases. Afterwards every process naming the work folder must be gone
        // within ten seconds, the work folder must be empty, and LibreOffice must have started
        // exactly once.
        application->Quit();
        EXPECT_TRUE(waitUntil(std::chrono::seconds(10), [&] { return processesMentioning(marker).empty(); }))
            << ::testing::PrintToString(processesMentioning(marker));
        EXPECT_TRUE(setup.workFolderEmpty());
        EXPECT_EQ(setup.runner->starts, 1);
    }
}

} // namespace
} // namespace tavisk
