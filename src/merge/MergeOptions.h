#pragma once
// Choices of a merge beyond its sources and formatting mode. The defaults give
// the plain merge: a new presentation of the first source's size, the sources'
// own sections, nothing added.

#include "merge/SlideSelection.h"

#include <string>

namespace tavisk {

enum class SectionMode { Keep, PerSource, None };

// The output's slide size. `First`: the first merged slide's (or the base deck's);
// `Largest`: the largest of the sources' by area; `Fixed`: width x height in points.
struct SlideSizeChoice {
    enum class Rule { First, Largest, Fixed };
    Rule rule = Rule::First;
    float width = 0;
    float height = 0;

    // "first", "largest", "16:9", "4:3", "A4", "16:10", "letter" or WxH with a unit
    // (in, cm, mm, pt; "13.333x7.5in"). Throws std::invalid_argument naming the fault.
    static SlideSizeChoice Parse(const std::string& text);
    // The text Parse takes back ("first", "largest", "720x405pt").
    std::string Text() const;
};

const char* SectionModeText(SectionMode mode);
// "keep", "per-source", "none"; throws std::invalid_argument otherwise.
SectionMode ParseSectionMode(const std::string& text);

struct MergeOptions {
    // A deck the output starts as: its slides, designs and size come first. Empty: a new presentation.
    std::string basePath;
    SlideSizeChoice slideSize;
    SectionMode sections = SectionMode::Keep;
    // A title slide naming the source before each source's slides.
    bool dividers = false;
    // Where a PDF copy of the result is written; empty: none.
    std::string pdfPath;

    bool Plain() const
    {
        return basePath.empty() && slideSize.rule == SlideSizeChoice::Rule::First && sections == SectionMode::Keep
               && !dividers && pdfPath.empty();
    }
};

} // namespace tavisk
