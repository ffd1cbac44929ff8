/*
 * Plans the output's slide size in EMU from the size choice, an optional base deck and each
 * source's size, where any of these sizes may be unknown. The plan also counts how many sources
 * have no known size and how many differ from the chosen size and must be fitted. SlideShapeName
 * and SlideInchesText describe a size for display, by its shape and in inches.
 */
#include "merge/ResultSlideSize.h"

#include <algorithm>
#include <cmath>
#include <charconv>

namespace tavisk {

namespace {

constexpr double kEmuPerPoint = 12700.0;
constexpr double kEmuPerInch = 914400.0;

} // namespace

ResultSlideSize PlanResultSlideSize(const SlideSizeChoice& choice, bool hasBase, std::optional<SlideExtent> base,
                                    const std::vector<std::optional<SlideExtent>>& sources)
{
    ResultSlideSize result;
    // A base deck's size wins over every rule, even Fixed; when the base size is unknown, the
    // result has no size.
    if (hasBase) {
        result.from = ResultSlideSize::From::BaseDeck;
        result.size = base;
    } else if (choice.rule == SlideSizeChoice::Rule::Fixed) {
        result.from = ResultSlideSize::From::Fixed;
        // Converts points to EMU at 12700 each, so 960x540pt becomes 12192000x6858000.
        result.size = SlideExtent{std::llround(choice.width * kEmuPerPoint), std::llround(choice.height * kEmuPerPoint)};
    } else if (choice.rule == SlideSizeChoice::Rule::Largest) {
        result.from = ResultSlideSize::From::Largest;
        // The first of equal areas, as the engine keeps it.
        for (const std::optional<SlideExtent>& source : sources) {
            // Areas are multiplied as doubles so large extents cannot overflow; only a strictly
            // larger area replaces the size kept so far.
            if (source && (!result.size || static_cast<double>(source->width) * static_cast<double>(source->height)
                                               > static_cast<double>(result.size->width)
                                                     * static_cast<double>(result.size->height)))
                result.size = source;
        }
    } else {
        result.from = ResultSlideSize::From::FirstDeck;
        // The first source's size may itself be unknown, which leaves the result without a size.
        if (!sources.empty())
            result.size = sources.front();
    }
    // When no size was planned, no source counts as fitted; sources are counted only as unknown.
    for (const std::optional<SlideExtent>& source : sources) {
        if (!source)
            ++result.unknown;
        else if (result.size && !(*source == *result.size))
            ++result.fitted;
    }
    return result;
}

std::string SlideShapeName(SlideExtent size)
{
    if (size.width <= 0 || size.height <= 0)
        return {};
    // Long side over short side, so portrait and landscape get the same name; 12192000x6858000
    // gives 1.778, within 0.005 of 16:9.
    const double ratio = static_cast<double>(std::max(size.width, size.height))
                         / static_cast<double>(std::min(size.width, size.height));
    struct Shape {
        const char* name;
        double ratio;
    };
    // A4 as PowerPoint lays it out (10.83 x 7.5 in) and as the paper is.
    static const Shape shapes[] = {{"16:9", 16.0 / 9.0}, {"16:10", 16.0 / 10.0}, {"4:3", 4.0 / 3.0},
                                   {"A4", 780.0 / 540.0}, {"A4", 297.0 / 210.0}};
    for (const Shape& shape : shapes) {
        if (std::abs(ratio - shape.ratio) < 0.005)
            return shape.name;
    }
    return {};
}

std::string SlideInchesText(SlideExtent size)
{
    const auto inches = [](std::int64_t emu) {
        // Whatever the process's locale says of decimal points.
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, static_cast<double>(emu) / kEmuPerInch,
                                           std::chars_format::fixed, 2);
        std::string value(text, written.ptr);
        // "7.50" -> "7.5", "10.00" -> "10".
        while (!value.empty() && value.back() == '0')
            value.pop_back();
        if (!value.empty() && value.back() == '.')
            value.pop_back();
        return value;
    };
    // For example, 12192000x6858000 EMU reads "13.33 × 7.5 in".
    return inches(size.width) + " \u00d7 " + inches(size.height) + " in";
}

} // namespace tavisk
