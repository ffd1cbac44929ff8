/*
 * Checks that CompactSlideRange joins ascending runs of slide numbers into ranges while keeping
 * the given order. It also checks that parsing the text back and resolving it against 20 slides
 * gives the same list, and that a custom separator is used.
 */
#include "merge/SlideRanges.h"
#include "merge/SlideSelection.h"

#include <gtest/gtest.h>

namespace tavisk {
namespace {

TEST(SlideRangesTest, RunsBecomeRangesInTheOrderGivenAndParseBackToTheSameSlides)
{
    const struct {
        std::vector<int> slides;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{4}, "4"},
        {{1, 2, 3, 7}, "1-3,7"},
        {{2, 3}, "2-3"},
        {{7, 1, 2, 9, 10, 11}, "7,1-2,9-11"},
        {{3, 2, 1}, "3,2,1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompactSlideRange(c.slides), c.text);
        if (!c.slides.empty())
            EXPECT_EQ(SlideSelection::Parse(c.text).Resolve(20).slides, c.slides) << c.text;
    }
    EXPECT_EQ(CompactSlideRange({1, 2, 3, 7}, ", "), "1-3, 7");
}

} // namespace
} // namespace tavisk
