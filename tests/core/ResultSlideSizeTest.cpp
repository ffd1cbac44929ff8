/*
 * Checks three things: how the slide size of a merged deck is planned, how a size is named as a
 * shape and printed in inches, and what a deck outline reads from a file. The plan depends on the
 * chosen rule, an optional base deck and each source's size. The plan cases run as one
 * parameterized suite, and the naming and outline tests stand alone. Sizes are in EMU, 914400 to
 * the inch, so 12192000 × 6858000 is 13.333 × 7.5 in.
 */
#include "PackageFixtures.h"
#include "merge/ResultSlideSize.h"
#include "merge/package/SlideCount.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavisk {
namespace {

constexpr SlideExtent kWide{12192000, 6858000};   // 16:9, 13.333 x 7.5 in
constexpr SlideExtent kSquare{9144000, 6858000};  // 4:3
// 9906000 EMU is 10.833 in wide.
constexpr SlideExtent kA4{9906000, 6858000};      // A4 as PowerPoint lays it out
constexpr SlideExtent kPortrait{6858000, 9144000};

using Sizes = std::vector<std::optional<SlideExtent>>;

struct PlanCase {
    const char* name;
    const char* choice;
    bool hasBase;
    std::optional<SlideExtent> base;
    Sizes sources;
    ResultSlideSize expected;
};

// Lets gtest print a failing parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

class ResultSlideSizePlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ResultSlideSizePlan, FollowsTheEngineRule)
{
    const PlanCase& c = GetParam();
    EXPECT_EQ(PlanResultSlideSize(SlideSizeChoice::Parse(c.choice), c.hasBase, c.base, c.sources), c.expected);
}

using From = ResultSlideSize::From;

// Each expectation gives where the size came from and the size, followed by two counts. In these
// cases the first count is how many known source sizes differ from the chosen one, and the second
// is how many sources have no known size. For example, "largest" over {4:3, unknown, 16:9, A4}
// picks 16:9; 4:3 and A4 differ (2) and one size is unknown (1). When the size stays open, both
// counts can be 0.
INSTANTIATE_TEST_SUITE_P(
    Choices, ResultSlideSizePlan,
    ::testing::Values(
        // The first deck decides, whichever deck comes first after a reorder.
        PlanCase{"first A4 deck", "first", false, {}, {kA4, kWide, kWide, kSquare}, {From::FirstDeck, kA4, 3, 0}},
        PlanCase{"first wide deck", "first", false, {}, {kWide, kA4, kWide}, {From::FirstDeck, kWide, 1, 0}},
        // A first deck of unknown size (legacy) leaves the size open; others of unknown size are counted.
        PlanCase{"first unknown", "first", false, {}, {std::nullopt, kWide}, {From::FirstDeck, std::nullopt, 0, 1}},
        PlanCase{"no deck", "first", false, {}, {}, {From::FirstDeck, std::nullopt, 0, 0}},
        PlanCase{"largest by area", "largest", false, {}, {kSquare, std::nullopt, kWide, kA4},
                 {From::Largest, kWide, 2, 1}},
        PlanCase{"largest of equal areas is the first", "largest", false, {}, {kSquare, kPortrait},
                 {From::Largest, kSquare, 1, 0}},
        PlanCase{"fixed 16:9", "16:9", false, {}, {kWide, kSquare}, {From::Fixed, kWide, 1, 0}},
        PlanCase{"fixed A4", "A4", false, {}, {kA4, kA4}, {From::Fixed, kA4, 0, 0}},
        PlanCase{"fixed by measure", "10x7.5in", false, {}, {kSquare, kWide}, {From::Fixed, kSquare, 1, 0}},
        // A base deck gives the size whatever the rule.
        PlanCase{"base deck", "first", true, kSquare, {kWide, kSquare}, {From::BaseDeck, kSquare, 1, 0}},
        PlanCase{"base deck unknown", "first", true, std::nullopt, {kWide}, {From::BaseDeck, std::nullopt, 0, 0}}));

TEST(ResultSlideSizeTest, NamesShapesAndInches)
{
    // 9144000 × 5143500 is 10 × 5.625 in and prints as 5.62, so inches show at most two decimals
    // with trailing zeros dropped. A portrait 4:3 keeps the name 4:3, and a square size gets no
    // name at all.
    const struct {
        SlideExtent size;
        const char* shape;
        const char* inches;
    } cases[] = {
        {kWide, "16:9", "13.33 \u00d7 7.5 in"},
        {{9144000, 5143500}, "16:9", "10 \u00d7 5.62 in"},
        {kSquare, "4:3", "10 \u00d7 7.5 in"},
        {kPortrait, "4:3", "7.5 \u00d7 10 in"},
        {{9144000, 5715000}, "16:10", "10 \u00d7 6.25 in"},
        {kA4, "A4", "10.83 \u00d7 7.5 in"},
        {{9144000, 9144000}, "", "10 \u00d7 10 in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inches);
        EXPECT_EQ(SlideShapeName(c.size), c.shape);
        EXPECT_EQ(SlideInchesText(c.size), c.inches);
    }
}

TEST(ResultSlideSizeTest, OutlineGivesCountAndSize)
{
    const DeckOutline wide = ReadDeckOutline(fixtures::deckFile("widescreen-16x9-sections-hidden-smartart.pptx"));
    ASSERT_TRUE(wide.slideCount);
    EXPECT_EQ(SlideShapeName({wide.width, wide.height}), "16:9");
    // For a readable deck the outline's count matches ReadSlideCount; a legacy .ppt and a damaged
    // zip give an empty slideCount.
    EXPECT_EQ(wide.slideCount, ReadSlideCount(fixtures::deckFile("widescreen-16x9-sections-hidden-smartart.pptx")));
    EXPECT_FALSE(ReadDeckOutline(fixtures::deckFile("legacy-sample-notes.ppt")).slideCount);
    EXPECT_FALSE(ReadDeckOutline(fixtures::deckFile("bad/truncated-zip.pptx")).slideCount);

    // The size the presentation part gives, or 16:9 where it gives none.
    fixtures::TempFolder folder;
    auto entries = fixtures::presentationWithSlides(2);
    std::string& presentation = entries.at("ppt/presentation.xml");
    const std::size_t size = presentation.find("<p:sldSz");
    ASSERT_NE(size, std::string::npos) << presentation;
    const std::size_t end = presentation.find("/>", size);
    // Replaces the sldSz element in place, so `size` still marks its start for the erase below.
    presentation.replace(size, end + 2 - size, "<p:sldSz cx=\"9906000\" cy=\"6858000\" type=\"A4\"/>");
    fixtures::writeZip(folder / "a4.pptx", fixtures::items(entries));
    const DeckOutline a4 = ReadDeckOutline(folder / "a4.pptx");
    EXPECT_EQ(a4.slideCount, 2);
    const SlideExtent a4Size{a4.width, a4.height};
    EXPECT_EQ(a4Size, kA4);

    // With the element removed, the outline falls back to 16:9, 12192000 × 6858000.
    presentation.erase(size, presentation.find("/>", size) + 2 - size);
    fixtures::writeZip(folder / "none.pptx", fixtures::items(entries));
    const DeckOutline none = ReadDeckOutline(folder / "none.pptx");
    ASSERT_TRUE(none.slideCount);
    const SlideExtent noneSize{none.width, none.height};
    EXPECT_EQ(noneSize, kWide);
}

} // namespace
} // namespace tavisk
