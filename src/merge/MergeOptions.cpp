/*
 * Parses and prints the merge's slide size and section choices from user text.
 * SlideSizeChoice::Parse accepts a keyword, a named size or a WIDTHxHEIGHT measure and turns it
 * into points. Text writes a choice back in a form Parse accepts, so a choice survives a round
 * trip through text. Section modes use one set of words for both directions. Bad input throws
 * std::invalid_argument whose message repeats the given text and the accepted forms.
 */
#include "merge/MergeOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace tavisk {
namespace {

std::string Lower(std::string text)
{
    // Passes each byte through unsigned char so bytes above 127 never reach tolower as negative
    // values; this makes every keyword and unit case-insensitive.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Slide sides Office accepts: 1 to 56 inches.
constexpr float kSmallestSide = 72.0f;
// In points at 72 per inch, so 72 is 1 inch and 4032 is 56 inches.
constexpr float kLargestSide = 4032.0f;

} // namespace

SlideSizeChoice SlideSizeChoice::Parse(const std::string& given)
{
    const std::string text = Lower(given);
    struct Named {
        const char* name;
        float width;
        float height;
    };
    // PowerPoint's sizes of these names, in points.
    static const Named named[] = {{"16:9", 960, 540}, {"4:3", 720, 540}, {"16:10", 720, 450},
                                  {"a4", 780, 540},   {"letter", 720, 540}};
    SlideSizeChoice choice;
    if (text == "first")
        return choice;
    if (text == "largest") {
        choice.rule = Rule::Largest;
        return choice;
    }
    for (const Named& size : named) {
        if (text == size.name) {
            choice.rule = Rule::Fixed;
            choice.width = size.width;
            choice.height = size.height;
            return choice;
        }
    }
    const std::string usage = "\"" + given
                              + "\" is not a slide size: use first, largest, 16:9, 4:3, 16:10, A4, letter or "
                                "WIDTHxHEIGHT with a unit (in, cm, mm, pt), e.g. 13.333x7.5in";
    static const std::pair<const char*, float> units[] = {{"in", 72.0f}, {"cm", 72.0f / 2.54f}, {"mm", 72.0f / 25.4f}, {"pt", 1.0f}};
    // The first x splits the sides, and the unit written once after the height scales both:
    // "13.333x7.5in" gives 959.976 by 540 points, while "10inx5in" fails because "10in" is not a
    // number.
    const std::size_t x = text.find('x');
    if (x == std::string::npos)
        throw std::invalid_argument(usage);
    std::string height = text.substr(x + 1);
    float scale = 0;
    for (const auto& [unit, points] : units) {
        const std::string suffix = unit;
        // The suffix must be shorter than the text, so a bare unit with no number is refused.
        if (height.size() > suffix.size() && height.compare(height.size() - suffix.size(), suffix.size(), suffix) == 0) {
            scale = points;
            height.resize(height.size() - suffix.size());
            break;
        }
    }
    if (scale == 0)
        throw std::invalid_argument(usage);
    auto number = [&](const std::string& part) {
        float value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // Every character must belong to the number, and from_chars reads it the same way under
        // any locale; infinity and NaN are refused.
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || !std::isfinite(value))
            throw std::invalid_argument(usage);
        return value * scale;
    };
    choice.rule = Rule::Fixed;
    choice.width = number(text.substr(0, x));
    choice.height = number(height);
    for (float side : {choice.width, choice.height}) {
        // The 0.01-point slack lets values that round just past a limit pass, such as
        // "2.54x2.54cm", which is exactly 1 inch per side.
        if (side < kSmallestSide - 0.01f || side > kLargestSide + 0.01f)
            throw std::invalid_argument("\"" + given + "\" is not a slide size: each side must be 1 to 56 inches");
    }
    return choice;
}

std::string SlideSizeChoice::Text() const
{
    switch (rule) {
    case Rule::First:
        return "first";
    case Rule::Largest:
        return "largest";
    case Rule::Fixed:
        break;
    }
    char text[64];
    // Fixed sizes come back as %g points, so a named size such as 16:9 reads "960x540pt" rather
    // than its name.
    std::snprintf(text, sizeof text, "%gx%gpt", double(width), double(height));
    return text;
}

const char* SectionModeText(SectionMode mode)
{
    switch (mode) {
    case SectionMode::PerSource:
        return "per-source";
    case SectionMode::None:
        return "none";
    case SectionMode::Keep:
        break;
    }
    return "keep";
}

SectionMode ParseSectionMode(const std::string& given)
{
    const std::string text = Lower(given);
    // Compares against the same words SectionModeText returns, ignoring case, so the two functions
    // stay in step.
    for (SectionMode mode : {SectionMode::Keep, SectionMode::PerSource, SectionMode::None}) {
        if (text == SectionModeText(mode))
            return mode;
    }
    throw std::invalid_argument("\"" + given + "\" is not a section choice: use keep, per-source or none");
}

} // namespace tavisk
