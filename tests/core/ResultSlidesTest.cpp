/*
 * Checks how ResultSlides turns the rows of a merge into groups of result slides, and how a slide
 * selection is edited one slide at a time. Shape and Numbers flatten the returned groups into
 * short strings, so each table row can state its whole expectation as text. The ResultSlides table
 * covers checked and unchecked rows, ranges, title slides, a base deck and counts that are not
 * known yet. ToggleSlide and SelectionOfSlides are compared through the selection's Text and All.
 */
#include "merge/ResultSlides.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavisk {
namespace {

// Builds a row in the field order of ResultSource: path, checked, selection, count. A null
// `slides` gives a default SlideSelection, which the first case shows taking every slide.
ResultSource Source(const std::string& path, std::optional<int> count, const char* slides = nullptr,
                    bool checked = true)
{
    return {path, checked, slides != nullptr ? SlideSelection::Parse(slides) : SlideSelection(), count};
}

// The groups as text: "[row: slides]", a title slide as T, a base slide as Bn,
// "?" for a count not known yet, "!" for a selection that takes none.
std::string Shape(const std::vector<ResultGroup>& groups)
{
    std::string text;
    for (const ResultGroup& group : groups) {
        text += text.empty() ? "[" : " [";
        // A negative source index marks the base deck's group; any other index is the row's
        // position among all rows, unchecked ones included.
        text += group.source < 0 ? std::string("base") : std::to_string(group.source);
        text += ":";
        // An empty count prints "?" before any slides, which is how a deck not counted yet shows
        // up.
        if (!group.count)
            text += " ?";
        if (group.selectsNone)
            text += " !";
        for (const ResultSlide& slide : group.slides) {
            text += " ";
            // Only base slides get a "B" prefix; source slides print their number within their
            // deck.
            if (slide.kind == ResultSlide::Kind::Title)
                text += "T";
            else
                text += (slide.kind == ResultSlide::Kind::Base ? "B" : "") + std::to_string(slide.slide);
        }
        text += "]";
    }
    return text;
}

// The result numbers of every slide in order, 0 where unknown.
std::string Numbers(const std::vector<ResultGroup>& groups)
{
    // Each result number is joined with a space, so a group without slides adds nothing to the
    // string.
    std::string text;
    for (const ResultGroup& group : groups) {
        for (const ResultSlide& slide : group.slides)
            text += (text.empty() ? "" : " ") + std::to_string(slide.number);
    }
    return text;
}

// In "ranges in the order named", deck a has 5 slides and "4-,2" yields 4 5 2, while b's "2,9"
// keeps only 2 because 9 is past its 3 slides. Numbers run 1 to 6 across all groups. Title slides
// count as result slides too, so "a title slide before each" numbers 5 slides for 3 deck slides.
// In "a range that takes none", group 0 is marked "!" and gets no title slide, while the empty
// deck in group 1 is not marked.
TEST(ResultSlidesTest, SlidesOfTheResultInTheEnginesOrder)
{
    MergeOptions plain;
    MergeOptions titles;
    titles.dividers = true;
    MergeOptions base;
    base.basePath = "/decks/brand.potx";
    MergeOptions baseAndTitles = base;
    baseAndTitles.dividers = true;

    // The fields are the case label, the rows, the options, the base deck's slide count, and the
    // expected Shape and Numbers strings.
    const struct {
        const char* what;
        std::vector<ResultSource> sources;
        MergeOptions options;
        std::optional<int> baseCount;
        const char* shape;
        const char* numbers;
    } cases[] = {
        {"every slide of each", {Source("/d/a.pptx", 3), Source("/d/b.pptx", 2)}, plain, {},
         "[0: 1 2 3] [1: 1 2]", "1 2 3 4 5"},
        {"ranges in the order named, past the end cut",
         {Source("/d/a.pptx", 5, "4-,2"), Source("/d/b.pptx", 3, "2,9"), Source("/d/c.pptx", 4, "2-3")}, plain, {},
         "[0: 4 5 2] [1: 2] [2: 2 3]", "1 2 3 4 5 6"},
        {"unchecked rows are left out, groups keep their row",
         {Source("/d/a.pptx", 2, nullptr, false), Source("/d/b.pptx", 2), Source("/d/c.pptx", 1, nullptr, false),
          Source("/d/d.pptx", 1)},
         plain, {}, "[1: 1 2] [3: 1]", "1 2 3"},
        {"a range that takes none, a deck without slides",
         {Source("/d/a.pptx", 2, "3-"), Source("/d/empty.pptx", 0), Source("/d/ranged.pptx", 0, "1-2"),
          Source("/d/b.pptx", 1)},
         titles, {}, "[0: !] [1:] [2: !] [3: T 1]", "1 2"},
        {"a title slide before each source's slides",
         {Source("/d/a.pptx", 2), Source("/d/b.pptx", 3, "3")}, titles, {}, "[0: T 1 2] [1: T 3]", "1 2 3 4 5"},
        {"the base deck's slides first", {Source("/d/a.pptx", 2)}, base, 2, "[base: B1 B2] [0: 1 2]", "1 2 3 4"},
        {"base deck and title slides", {Source("/d/a.pptx", 1)}, baseAndTitles, 1, "[base: B1] [0: T 1]", "1 2 3"},
        {"a base deck without slides", {Source("/d/a.pptx", 1)}, base, 0, "[base:] [0: 1]", "1"},
        {"a base deck not counted yet", {Source("/d/a.pptx", 2)}, base, {}, "[base: ?] [0: 1 2]", "0 0"},
        {"the same file twice with different ranges",
         {Source("/d/a.pptx", 6, "1-3"), Source("/d/b.pptx", 1), Source("/d/a.pptx", 6, "5,4")}, titles, {},
         "[0: T 1 2 3] [1: T 1] [2: T 5 4]", "1 2 3 4 5 6 7 8 9"},
        {"a count not known yet: numbers after it are unknown",
         {Source("/d/a.pptx", 2), Source("/d/old.ppt", {}), Source("/d/b.pptx", 1)}, plain, {},
         "[0: 1 2] [1: ?] [2: 1]", "1 2 0"},
    };
    for (const auto& c : cases) {
        // The base count goes in apart from the options, so a base path can be set while its count
        // is still unknown. The expected numbers "0 0" show that every number after an unknown
        // count is 0.
        const std::vector<ResultGroup> groups = ResultSlides(c.sources, c.options, c.baseCount);
        EXPECT_EQ(Shape(groups), c.shape) << c.what;
        EXPECT_EQ(Numbers(groups), c.numbers) << c.what;
        // Groups keep their row index even when earlier rows are unchecked, so `source` indexes
        // `c.sources` directly. In the unchecked case, groups 1 and 3 map back to b.pptx and
        // d.pptx.
        for (const ResultGroup& group : groups)
            EXPECT_EQ(group.path, group.source < 0 ? c.options.basePath : c.sources[group.source].path) << c.what;
    }
}

TEST(ResultSlidesTest, TitleSlideTextIsTheFileNameWithoutItsExtension)
{
    // Only the last extension is removed, so "Week 12.review.pptx" keeps its inner dot.
    EXPECT_EQ(TitleSlideText("/d/Week 12.review.pptx"), "Week 12.review");
    EXPECT_EQ(TitleSlideText("/d/Präsentation.ppt"), "Präsentation");
}

// Each case gives a starting selection, the deck's slide count and the slide to toggle. Toggling 3
// out of every slide of 5 gives "1-2,4-5", and toggling it back gives "", which means every slide.
// Toggling 3 into "4,2" yields "3-4,2", so the named order is kept. "2,9" on 3 slides, toggling 2,
// gives no selection, because 9 is past the end and nothing would be left.
TEST(ResultSlidesTest, TogglingASlideEditsTheSelection)
{
    const struct {
        const char* selection; // nullptr: every slide
        int count;
        int slide;
        const char* expected; // "" every slide, nullptr none left
    } cases[] = {
        {nullptr, 5, 3, "1-2,4-5"},
        {"1-2,4-5", 5, 3, ""},
        {"2,4", 5, 3, "2-4"},
        {"4,2", 5, 3, "3-4,2"},
        {"5", 5, 1, "1,5"},
        {"3-", 5, 5, "3-4"},
        {"2,9", 3, 2, nullptr},
        {"2", 3, 2, nullptr},
        {"1-3", 3, 2, "1,3"},
    };
    for (const auto& c : cases) {
        const SlideSelection selection = c.selection != nullptr ? SlideSelection::Parse(c.selection) : SlideSelection();
        const std::optional<SlideSelection> toggled = ToggleSlide(selection, c.count, c.slide);
        const std::string what = std::string(c.selection != nullptr ? c.selection : "all") + " toggle "
                                 + std::to_string(c.slide);
        if (c.expected == nullptr) {
            EXPECT_FALSE(toggled) << what;
            continue;
        }
        ASSERT_TRUE(toggled) << what;
        EXPECT_EQ(toggled->Text(), c.expected) << what;
        // All() must be true exactly when the expected text is empty.
        EXPECT_EQ(toggled->All(), std::string(c.expected).empty()) << what;
    }
    // Every slide in deck order becomes All. The order 2,1,3 differs from deck order, so it is
    // written out. Slides 1 and 2 of 3 collapse to a range.
    EXPECT_TRUE(SelectionOfSlides({1, 2, 3}, 3).All());
    EXPECT_EQ(SelectionOfSlides({2, 1, 3}, 3).Text(), "2,1,3");
    EXPECT_EQ(SelectionOfSlides({1, 2}, 3).Text(), "1-2");
}

} // namespace
} // namespace tavisk
