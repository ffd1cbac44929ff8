// Slide ranges, slide sizes and section choices as the front ends read them.

#include "merge/MergeOptions.h"
#include "merge/SlideSelection.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavisk {
namespace {

// Each case gives a range text, a deck size, the slides expected and whether any named slide lies
// past the deck's end.
TEST(SlideSelectionTest, RangesResolveAgainstTheDeck)
{
    struct Case {
        const char* text;
        int count;
        std::vector<int> slides;
        bool pastEnd;
    };
    const Case cases[] = {
        {"1-3,7,10-", 12, {1, 2, 3, 7, 10, 11, 12}, false},
        {" 2 , 4 - 5 ", 6, {2, 4, 5}, false},
        {"5,1-2,2", 6, {5, 1, 2}, false}, // in the order named, each once
        {"3-9", 5, {3, 4, 5}, true},
        {"7-", 5, {}, true},
        {"4-", 4, {4}, false},
        {"6", 5, {}, true},
    };
    for (const Case& c : cases) {
        // Parse reads the text without a deck size, and Resolve then clips it against the count.
        // "3-9" on 5 slides keeps 3, 4 and 5 and sets pastEnd. "4-" on 4 slides gives {4} with
        // pastEnd false.
        const SlideSelection::Resolved resolved = SlideSelection::Parse(c.text).Resolve(c.count);
        EXPECT_EQ(resolved.slides, c.slides) << c.text;
        EXPECT_EQ(resolved.pastEnd, c.pastEnd) << c.text;
    }
    // A default-constructed selection resolves to every slide of the deck.
    EXPECT_EQ(SlideSelection().Resolve(3).slides, (std::vector<int>{1, 2, 3}));
}

TEST(SlideSelectionTest, MalformedRangesAreRefusedWithTheirFault)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty"},         {"0", "from 1"},           {"3-1", "runs backwards"},
        {"1,,2", "empty part"}, {"a", "not a slide number"}, {"-3", "not a slide number"},
        {"1-2-3", "not a slide number"}, {"2.5", "not a slide number"},
    };
    // Each text must throw std::invalid_argument whose message contains the listed phrase. A text
    // that parses is recorded as a failure.
    for (const auto& [text, fault] : cases) {
        try {
            SlideSelection::Parse(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << text << ": " << e.what();
        }
    }
}

TEST(SlideSizeChoiceTest, NamedAndMeasuredSizes)
{
    struct Case {
        const char* text;
        SlideSizeChoice::Rule rule;
        float width;
        float height;
    };
    using Rule = SlideSizeChoice::Rule;
    // Measured sizes come out in points at 72 per inch. "13.333x7.5in" is 13.333 × 72 = 959.976 by
    // 7.5 × 72 = 540. "25.4x19.05cm" and "254x190.5mm" are 10 by 7.5 inches, so 720 by 540.
    // "first" and "Largest" carry no size and are matched regardless of case.
    const Case cases[] = {
        {"first", Rule::First, 0, 0},         {"Largest", Rule::Largest, 0, 0}, {"16:9", Rule::Fixed, 960, 540},
        {"4:3", Rule::Fixed, 720, 540},       {"a4", Rule::Fixed, 780, 540},    {"13.333x7.5in", Rule::Fixed, 959.976f, 540},
        {"25.4x19.05cm", Rule::Fixed, 720, 540}, {"254x190.5mm", Rule::Fixed, 720, 540}, {"800x600pt", Rule::Fixed, 800, 600},
    };
    for (const Case& c : cases) {
        const SlideSizeChoice choice = SlideSizeChoice::Parse(c.text);
        EXPECT_EQ(choice.rule, c.rule) << c.text;
        EXPECT_NEAR(choice.width, c.width, 0.01) << c.text;
        EXPECT_NEAR(choice.height, c.height, 0.01) << c.text;
    }
    // Refused: a size with no unit, an unknown unit, a side with no number, and both a 0.5-inch
    // width and a 57-inch one.
    for (const char* bad : {"", "big", "10x7.5", "10x7.5ft", "0.5x7.5in", "57x10in", "x7in", "10xin"})
        EXPECT_THROW(SlideSizeChoice::Parse(bad), std::invalid_argument) << bad;
}

TEST(SectionModeTest, ReadsTheThreeChoices)
{
    EXPECT_EQ(ParseSectionMode("keep"), SectionMode::Keep);
    // Names are matched without regard to case.
    EXPECT_EQ(ParseSectionMode("Per-Source"), SectionMode::PerSource);
    EXPECT_EQ(ParseSectionMode("none"), SectionMode::None);
    EXPECT_THROW(ParseSectionMode("some"), std::invalid_argument);
}

} // namespace
} // namespace tavisk
