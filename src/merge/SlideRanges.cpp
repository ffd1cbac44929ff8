/*
 * Writes slide numbers as range text, joining each run in which every number is one above the one
 * before, in the given order.
 */
#include "merge/SlideRanges.h"

namespace tavisk {

std::string CompactSlideRange(const std::vector<int>& slides, const std::string& separator)
{
    std::string text;
    for (std::size_t first = 0; first < slides.size();) {
        std::size_t last = first;
        while (last + 1 < slides.size() && slides[last + 1] == slides[last] + 1)
            ++last;
        if (!text.empty())
            text += separator;
        text += std::to_string(slides[first]);
        // A run of one stays a single number: {4} gives "4", {4,5} gives "4-5".
        if (last > first)
            text += "-" + std::to_string(slides[last]);
        first = last + 1;
    }
    return text;
}

} // namespace tavisk
