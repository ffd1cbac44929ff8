// Sections through the automation surface: what the output would be saved
// with, and the edits the engine makes after the last paste.

#include "EngineTestSupport.h"
#include "PackageFixtures.h"

#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/Xml.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavisk {
namespace {

using fixtures::Engine;
using fixtures::TempFolder;
using fixtures::validPackage;

// A section as the saved presentation.xml lists it.
struct SavedSection {
    // The section's name as saved.
    std::string name;
    // The number of sldId entries under the section, which is its slide count.
    std::size_t slides = 0;
    bool operator==(const SavedSection&) const = default;
};

// Lets gtest print sections in failure messages.
std::ostream& operator<<(std::ostream& out, const SavedSection& section)
{
    return out << '{' << section.name << ", " << section.slides << '}';
}

// The section list of a saved file; nothing when it has none.
std::optional<std::vector<SavedSection>> savedSections(const std::filesystem::path& path)
{
    // Reopens the saved file through the package layer rather than the engine, so what is checked
    // is what was actually written.
    const auto package = Package::open(SourceFile::capture(path), std::make_shared<ArchiveCache>());
    const pugi::xml_document presentation = package->readXml(package->mainPartName());
    const pugi::xml_node list = Xml::descendant(presentation.document_element(), ns::p14, "sectionLst");
    // A missing p14 sectionLst means the file has no sections; this differs from an empty list.
    if (!list)
        return std::nullopt;
    std::vector<SavedSection> sections;
    for (pugi::xml_node section : Xml::children(list, ns::p14, "section"))
        sections.push_back({section.attribute("name").value(), Xml::descendants(section, ns::p14, "sldId").size()});
    return sections;
}

std::vector<SavedSection> listed(automation::SectionProperties& sections)
{
    std::vector<SavedSection> list;
    // Section indices are 1-based up to Count(), as the automation surface numbers them.
    for (std::int32_t i = 1; i <= sections.Count(); ++i)
        list.push_back({sections.Name(i), static_cast<std::size_t>(sections.SlidesCount(i))});
    return list;
}

void pasteAll(automation::Presentation& source, automation::Presentation& target)
{
    auto slides = source.Slides();
    // Count() is read on each pass. Each slide is copied and then pasted into the target, one at a
    // time.
    for (std::int32_t i = 1; i <= slides->Count(); ++i) {
        slides->Item(i)->Copy();
        target.Slides()->Paste();
    }
}

// One deck with sections (its one slide in the third of four sections) and one without.
const char* const sectioned = "sections-4-masters-ole.pptx";
// The plain deck brings 5 slides, as the expected counts below show.
const char* const plain = "pandoc-toc-slide-links.pptx";

TEST(SectionEditingTest, SourceSectionsAreReadAsTheFileListsThem)
{
    TempFolder folder;
    Engine engine(folder);
    auto source = engine.open(fixtures::deckFile(sectioned));
    auto sections = source->SectionProperties();
    ASSERT_EQ(sections->Count(), 4);
    // Indices start at 1, so the third section is the one that holds the deck's only slide.
    EXPECT_EQ(sections->Name(3), "章节页");
    // An empty section reports 0 as its first slide.
    EXPECT_EQ(sections->FirstSlide(1), 0);
    EXPECT_EQ(sections->SlidesCount(1), 0);
    EXPECT_EQ(sections->FirstSlide(3), 1);
    EXPECT_EQ(sections->SlidesCount(3), 1);
    // Asking for a section past Count() throws rather than returning an empty name.
    EXPECT_THROW(sections->Name(5), AutomationError);
    // A deck without a section list reports 0 sections.
    EXPECT_EQ(engine.open(fixtures::deckFile(plain))->SectionProperties()->Count(), 0);
}

struct SectionCase {
    const char* name;
    // `firstOfSecond` is the target's index of the first slide pasted from the second deck.
    std::function<void(automation::SectionProperties&, std::int32_t firstOfSecond)> edit;
    // An empty value means no sections at all are expected, in the list and in the saved file.
    std::optional<std::vector<SavedSection>> expected;
};

void deleteAll(automation::SectionProperties& sections)
{
    // Deleting from the end keeps the remaining indices valid on each pass.
    while (sections.Count() > 0)
        sections.Delete(sections.Count());
}

// After both pastes the target has 6 slides and firstOfSecond is 2. "keep" expects the first
// deck's empty sections to be gone, and the plain deck's 5 slides to sit in a section named after
// that deck.
const SectionCase sectionCases[] = {
    {"keep", [](automation::SectionProperties&, std::int32_t) {},
     std::vector<SavedSection>{{"章节页", 1}, {"pandoc-toc-slide-links", 5}}},
    {"none", [](automation::SectionProperties& sections, std::int32_t) { deleteAll(sections); }, std::nullopt},
    {"per_source",
     [](automation::SectionProperties& sections, std::int32_t firstOfSecond) {
         deleteAll(sections);
         // Each add returns the new section's index.
         EXPECT_EQ(sections.AddBeforeSlide(1, "sections-4-masters-ole"), 1);
         EXPECT_EQ(sections.AddBeforeSlide(firstOfSecond, "pandoc-toc-slide-links"), 2);
     },
     std::vector<SavedSection>{{"sections-4-masters-ole", 1}, {"pandoc-toc-slide-links", 5}}},
    {"first_deleted_gives_its_slides_to_the_next",
     [](automation::SectionProperties& sections, std::int32_t) { sections.Delete(1); },
     std::vector<SavedSection>{{"pandoc-toc-slide-links", 6}}},
    {"second_deleted_gives_its_slides_to_the_first",
     [](automation::SectionProperties& sections, std::int32_t) { sections.Delete(2); },
     std::vector<SavedSection>{{"章节页", 6}}},
    {"added_inside_a_section_splits_it",
     [](automation::SectionProperties& sections, std::int32_t firstOfSecond) {
         // This adds before slide 4, inside the section that spans slides 2 to 6. That section
         // keeps 2 and 3, and the new section takes 4 to 6, so it has 3 slides.
         EXPECT_EQ(sections.AddBeforeSlide(firstOfSecond + 2, "Part two"), 3);
     },
     std::vector<SavedSection>{{"章节页", 1}, {"pandoc-toc-slide-links", 2}, {"Part two", 3}}},
    {"added_where_one_starts_leaves_that_one_empty",
     [](automation::SectionProperties& sections, std::int32_t firstOfSecond) {
         // The new section is added before slide 2, where the second section starts. It takes all
         // 5 slides, and the old section is left empty after it.
         EXPECT_EQ(sections.AddBeforeSlide(firstOfSecond, "Second"), 2);
     },
     std::vector<SavedSection>{{"章节页", 1}, {"Second", 5}, {"pandoc-toc-slide-links", 0}}},
    {"added_after_none_covers_the_slides_before_with_a_default_section",
     [](automation::SectionProperties& sections, std::int32_t firstOfSecond) {
         deleteAll(sections);
         // With no sections, adding before slide 2 creates a "Default Section" for slide 1, so the
         // new section comes second.
         EXPECT_EQ(sections.AddBeforeSlide(firstOfSecond, "Second"), 2);
     },
     std::vector<SavedSection>{{"Default Section", 1}, {"Second", 5}}},
    {"added_at_the_end_after_none_is_empty",
     [](automation::SectionProperties& sections, std::int32_t firstOfSecond) {
         deleteAll(sections);
         // firstOfSecond + 5 is 7, one past the last slide. The default section gets all 6 slides,
         // and "Later" holds none.
         EXPECT_EQ(sections.AddBeforeSlide(firstOfSecond + 5, "Later"), 2);
     },
     std::vector<SavedSection>{{"Default Section", 6}, {"Later", 0}}},
};

class SectionEdits : public ::testing::TestWithParam<SectionCase> {};

TEST_P(SectionEdits, AfterTheLastPasteAreSavedAsListed)
{
    const SectionCase& row = GetParam();
    TempFolder folder;
    Engine engine(folder);
    auto target = engine.application->Presentations()->Add(true);
    auto first = engine.open(fixtures::deckFile(sectioned));
    auto second = engine.open(fixtures::deckFile(plain));
    pasteAll(*first, *target);
    // Computed between the two pastes, so it is the index where the second deck's slides begin.
    const std::int32_t firstOfSecond = target->Slides()->Count() + 1;
    pasteAll(*second, *target);

    auto sections = target->SectionProperties();
    row.edit(*sections, firstOfSecond);
    // The list the engine reports must already match what the saved file will hold.
    if (row.expected)
        EXPECT_EQ(listed(*sections), *row.expected);
    else
        EXPECT_EQ(sections->Count(), 0);

    const auto output = folder / "out.pptx";
    target->SaveAs(output.string());
    // Comparing optionals also checks that a file with no sections has no section list at all.
    EXPECT_EQ(savedSections(output), row.expected);
    EXPECT_TRUE(validPackage(output));
}

INSTANTIATE_TEST_SUITE_P(SectionEditingTest, SectionEdits, ::testing::ValuesIn(sectionCases),
                         [](const ::testing::TestParamInfo<SectionCase>& info) { return std::string(info.param.name); });

TEST(SectionEditingTest, SlidesPastedAfterAnEditJoinTheLastSection)
{
    TempFolder folder;
    Engine engine(folder);
    auto target = engine.application->Presentations()->Add(true);
    auto first = engine.open(fixtures::deckFile(plain));
    pasteAll(*first, *target);
    auto sections = target->SectionProperties();
    EXPECT_EQ(sections->Count(), 0);
    // Added before slide 1, "First" covers all 5 slides of the plain deck.
    sections->AddBeforeSlide(1, "First");
    // A section at the end, still empty, takes the slides that come next.
    EXPECT_EQ(sections->AddBeforeSlide(target->Slides()->Count() + 1, "Next"), 2);
    EXPECT_EQ(sections->FirstSlide(2), 0);
    auto second = engine.open(fixtures::deckFile(sectioned));
    pasteAll(*second, *target);
    target->Slides()->AddTitleSlide("Closing");
    // The pasted deck's own sections are not added. Its one slide and the title slide join "Next",
    // giving 2.
    EXPECT_EQ(listed(*sections), (std::vector<SavedSection>{{"First", 5}, {"Next", 2}}));
    // Once it holds slides, "Next" starts at slide 6.
    EXPECT_EQ(sections->FirstSlide(2), 6);

    const auto output = folder / "out.pptx";
    target->SaveAs(output.string());
    EXPECT_EQ(savedSections(output), (std::vector<SavedSection>{{"First", 5}, {"Next", 2}}));
    EXPECT_TRUE(validPackage(output));
}

TEST(SectionEditingTest, TitleSlidesGoWithTheSectionOfTheSlidesAfterThem)
{
    TempFolder folder;
    Engine engine(folder);
    auto target = engine.application->Presentations()->Add(true);
    auto first = engine.open(fixtures::deckFile(sectioned));
    auto second = engine.open(fixtures::deckFile(plain));
    target->Slides()->AddTitleSlide("One");
    pasteAll(*first, *target);
    target->Slides()->AddTitleSlide("Two");
    pasteAll(*second, *target);
    // "One" joins the first deck's section with its one slide, making 2. "Two" joins the plain
    // deck's 5 slides, making 6.
    EXPECT_EQ(listed(*target->SectionProperties()),
              (std::vector<SavedSection>{{"章节页", 2}, {"pandoc-toc-slide-links", 6}}));
}

} // namespace
} // namespace tavisk
