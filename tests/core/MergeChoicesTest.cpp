// The window's merge choices: checked as the command line checks its options,
// kept in job files and remembered in the settings file.

#include "job/JobFile.h"
#include "job/MergeChoices.h"

#include "core/LanguageTestFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tavisk {
namespace {

// Each test works in its own folder, reached through root(), and settings() names the settings
// file there that SaveRememberedMerge and ReadRememberedMerge take as their path.
class MergeChoicesTest : public test::LanguageTestFolder {
protected:
    std::filesystem::path settings() const { return root() / "UserSettings.ini"; }
};

TEST_F(MergeChoicesTest, ChoicesBecomeTheEngineOptionsOrAreRefused)
{
    const std::string base = writeFile("brand.potx", "x").string();
    MergeChoices plain;
    EXPECT_TRUE(OptionsOf(plain).Plain());

    MergeChoices chosen;
    chosen.base = base;
    chosen.sections = "per-source";
    chosen.dividers = true;
    // The strings become typed options: "per-source" reads as SectionMode::PerSource and the base
    // path passes through as written, while pdf is left unset here, so pdfPath comes back empty.
    const MergeOptions options = OptionsOf(chosen);
    EXPECT_EQ(options.basePath, base);
    EXPECT_EQ(options.sections, SectionMode::PerSource);
    EXPECT_TRUE(options.dividers);
    EXPECT_TRUE(options.pdfPath.empty());

    struct Case {
        const char* what;
        MergeChoices choices;
    };
    // Each case must throw std::invalid_argument. The same brand.potx base is accepted on its own
    // above, so the last case shows the refusal comes from pairing a slide size with a base.
    const Case refused[] = {
        {"unknown size", {.slideSize = "huge"}},
        {"unknown sections", {.sections = "some"}},
        {"base that is no file", {.base = (root() / "gone.pptx").string()}},
        {"size with a base", {.base = base, .slideSize = "16:9"}},
    };
    for (const Case& c : refused)
        EXPECT_THROW(OptionsOf(c.choices), std::invalid_argument) << c.what;
}

TEST_F(MergeChoicesTest, AJobKeepsTheChoicesAndRefusesWhatTheEngineWouldNot)
{
    MergeChoices chosen{.base = "", .slideSize = "4:3", .sections = "none", .dividers = true, .pdf = true,
                        .openFolder = false};
    JobFile job;
    PutChoicesInJob(chosen, job);
    // The choices go into a job, out as text and back through ParseJob, and must compare equal
    // after the round trip.
    const JobFile read = ParseJob(JobText(job), "/jobs", "job.json");
    EXPECT_EQ(ChoicesOfJob(read), chosen);

    // Defaults are left out of the file.
    JobFile plain;
    PutChoicesInJob(MergeChoices{}, plain);
    // The exact text shows that default choices add no keys: only the version and the empty source
    // list are written.
    EXPECT_EQ(JobText(plain), "{\n  \"version\": 1,\n  \"sources\": []\n}\n");
    EXPECT_EQ(ChoicesOfJob(ParseJob(JobText(plain), "", "job.json")), MergeChoices{});

    // These are the refusals OptionsOf makes, but when the choices are read from a job they
    // surface as JobFileError.
    for (const char* text : {R"({"version": 1, "slideSize": "huge"})", R"({"version": 1, "sections": "all"})",
                             R"({"version": 1, "base": "/b.potx", "slideSize": "16:9"})"}) {
        EXPECT_THROW(ChoicesOfJob(ParseJob(text, "", "job.json")), JobFileError) << text;
    }
}

TEST_F(MergeChoicesTest, RememberedChoicesComeBackAndOtherKeysStay)
{
    // A key in another section and an unknown key in [Merge] are already there, and both must
    // survive the save.
    writeFile("UserSettings.ini", "[Language]\nCurrentLanguage=x\n[Merge]\nOther=kept\n");
    const std::string base = writeFile("brand.pptx", "x").string();
    RememberedMerge merge;
    merge.outputFolder = (root() / "out").string();
    merge.format = "pptm";
    merge.formatting = "destination";
    merge.choices = {.base = base, .slideSize = "first", .sections = "per-source", .dividers = true, .pdf = true,
                     .openFolder = false};
    SaveRememberedMerge(settings(), merge);
    EXPECT_EQ(ReadRememberedMerge(settings()), merge);

    std::ifstream in(settings());
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(text.find("CurrentLanguage=x"), std::string::npos) << text;
    EXPECT_NE(text.find("Other=kept"), std::string::npos) << text;
}

TEST_F(MergeChoicesTest, ABrokenOrMissingValueReadsAsItsDefault)
{
    EXPECT_EQ(ReadRememberedMerge(settings()), RememberedMerge{});
    // Every value is bad in its own way (relative folder, malformed format, unknown formatting, a
    // base that is not there, unknown size and sections, non-boolean or empty flags), so each
    // falls back and the whole read equals the defaults.
    writeFile("UserSettings.ini", "[Merge]\nOutputFolder=relative/out\nOutputFormat=.p/x\nFormatting=both\n"
                                  "Base=" + (root() / "gone.potx").string() + "\nSlideSize=huge\nSections=all\n"
                                  "Dividers=yes\nPdf=2\nOpenFolder=\n");
    EXPECT_EQ(ReadRememberedMerge(settings()), RememberedMerge{});

    // A size beside a remembered base deck is dropped: the base gives the size.
    const std::string base = writeFile("brand.pptx", "x").string();
    writeFile("UserSettings.ini", "[Merge]\nBase=" + base + "\nSlideSize=16:9\n");
    const RememberedMerge read = ReadRememberedMerge(settings());
    EXPECT_EQ(read.choices.base, base);
    // The dropped size reads back as "first", the value the round-trip test saves beside a base.
    EXPECT_EQ(read.choices.slideSize, "first");
}

} // namespace
} // namespace tavisk
