/*
 * Checks three parts of the job outcome code. CauseBesideName strips a source's own path from the
 * front of a message. ReportWorthReading and FailedSources decide whether a merge report deserves
 * attention and which sources failed. The ShowEachFailure setting is read from and saved to the
 * user settings file without disturbing its other keys.
 */
#include "job/JobOutcome.h"

#include "language/ProfileFile.h"

#include "core/LanguageTestFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavisk {
namespace {

// Only an exact leading "<path>: " is cut. The message must also keep some text after it,
// otherwise it is returned whole, as in the last case.
TEST(JobOutcomeTest, CauseDropsOnlyTheSourcesOwnPathInFront)
{
    // The path itself holds ": ". So "/decks/a: b.pptx: the file does not exist" must lose the
    // whole path and give "the file does not exist", not "b.pptx: the file does not exist".
    const std::string path = "/decks/a: b.pptx";
    const struct {
        const char* what;
        std::string message;
        std::string expected;
    } cases[] = {
        {"the path in front", path + ": the file does not exist", "the file does not exist"},
        {"a part after the path", path + ": part /ppt/slides/slide2.xml: broken",
         "part /ppt/slides/slide2.xml: broken"},
        {"another file in front", "/decks/a.pptx: the file does not exist", "/decks/a.pptx: the file does not exist"},
        {"the path later on", "slide 2 of " + path + " was left out", "slide 2 of " + path + " was left out"},
        {"nothing after the path", path + ": ", path + ": "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CauseBesideName(c.message, path), c.expected) << c.what;
    // With an empty path, a message starting with a bare ": " is still returned unchanged.
    EXPECT_EQ(CauseBesideName(": x", ""), ": x");
}

TEST(JobOutcomeTest, FailuresAndLossesAreWorthReadingRoutineChangesAreNot)
{
    // Builds a source that has only a path and an outcome, so each case below varies one thing.
    auto source = [](SourceReport::Outcome outcome) {
        SourceReport s;
        s.path = "deck.pptx";
        s.outcome = outcome;
        return s;
    };
    auto note = [](const char* kind) { return automation::MergeNote{"deck.pptx", kind, 1, {}}; };

    // A converted source fitted from 720x540 to 960x540, with notes about fonts, comments and
    // repointed jumps, counts as routine. A NotReached source is neither a failure nor worth
    // reading.
    SourceReport routine = source(SourceReport::Outcome::Merged);
    routine.converted = true;
    routine.fitted = std::make_pair(SourceReport::Size{720, 540}, SourceReport::Size{960, 540});
    routine.notes = {note(automation::kNoteFontNotEmbedded), note(automation::kNoteComments),
                     note(automation::kNoteJumpsRepointed)};
    MergeReport report;
    report.sources = {routine, source(SourceReport::Outcome::NotReached)};
    EXPECT_FALSE(ReportWorthReading(report));
    EXPECT_TRUE(FailedSources(report).empty());

    // Each case applies one change to the routine report. failed is how many sources FailedSources
    // must then return. Only Failed and Partly sources count, while the other changes only make
    // the report worth reading.
    const struct {
        const char* what;
        std::function<void(MergeReport&)> change;
        std::size_t failed;
    } cases[] = {
        {"a source failed", [&](MergeReport& r) { r.sources.push_back(source(SourceReport::Outcome::Failed)); }, 1},
        {"a source lost slides", [&](MergeReport& r) { r.sources.push_back(source(SourceReport::Outcome::Partly)); }, 1},
        {"the job failed", [](MergeReport& r) { r.jobError = "the output cannot be saved"; }, 0},
        {"the PDF failed", [](MergeReport& r) { r.pdfError = "no converter"; }, 0},
        {"a cleanup after the save failed", [](MergeReport& r) { r.warnings.push_back("PowerPoint did not quit"); }, 0},
        {"a remark", [](MergeReport& r) { r.sources[0].remarks.push_back("slides 5-9 reach past the end"); }, 0},
        {"jumps dropped", [&](MergeReport& r) { r.sources[0].notes.push_back(note(automation::kNoteJumpsDropped)); }, 0},
        {"macros dropped", [&](MergeReport& r) { r.sources[0].notes.push_back(note(automation::kNoteMacrosDropped)); }, 0},
    };
    for (const auto& c : cases) {
        // A copy, so every case starts from the routine baseline and not from the previous case's
        // change.
        MergeReport changed = report;
        c.change(changed);
        EXPECT_TRUE(ReportWorthReading(changed)) << c.what;
        const auto failed = FailedSources(changed);
        ASSERT_EQ(failed.size(), c.failed) << c.what;
        // FailedSources returns pointers into the report it is given, so the added source is
        // compared by address with the copy's last element.
        if (c.failed > 0)
            EXPECT_EQ(failed[0], &changed.sources.back()) << c.what;
    }
}

class ShowEachFailureSettingTest : public test::LanguageTestFolder {};

// The setting is on with no settings file and with an unrecognised value such as "yes". Saving
// false must leave the [Language] key intact, and saving true switches it back on.
TEST_F(ShowEachFailureSettingTest, OnUntilSwitchedOffAndKeepsTheOtherKeys)
{
    const auto settings = root() / "UserSettings.ini";
    EXPECT_TRUE(ReadShowEachFailure(settings)) << "no settings file";
    writeFile("UserSettings.ini", "[Language]\nCurrentLanguage=x.Ini\n[Merge]\nShowEachFailure=yes\n");
    EXPECT_TRUE(ReadShowEachFailure(settings)) << "an unknown value";

    SaveShowEachFailure(settings, false);
    EXPECT_FALSE(ReadShowEachFailure(settings));
    EXPECT_EQ(ProfileFile(settings).ReadString("Language", "CurrentLanguage", ""), "x.Ini");
    SaveShowEachFailure(settings, true);
    EXPECT_TRUE(ReadShowEachFailure(settings));
}

} // namespace
} // namespace tavisk
