#pragma once
// Which slides of a source are merged, written the way PowerPoint numbers them
// in its print and reuse ranges: "1-3,7,10-". Hidden slides count.

#include <string>
#include <vector>

namespace tavisk {

class SlideSelection {
public:
    // Every slide.
    SlideSelection() = default;

    // Numbers and ranges separated by commas; a range open at its end runs to the
    // last slide. Blanks are allowed around the parts. Throws std::invalid_argument
    // naming the fault for an empty text, a number below 1, a range that runs
    // backwards or anything else.
    static SlideSelection Parse(const std::string& text);

    bool All() const { return m_parts.empty(); }
    // The text it was parsed from; empty for every slide.
    const std::string& Text() const { return m_text; }

    struct Resolved {
        std::vector<int> slides; // 1-based, in the order named, each once
        // A number or a closed range reached past the last slide.
        bool pastEnd = false;
    };
    // The slides of a deck of `count` slides this selection takes.
    Resolved Resolve(int count) const;

private:
    struct Part {
        int first = 1;
        int last = 0; // 0: to the end
    };
    std::vector<Part> m_parts;
    std::string m_text;
};

} // namespace tavisk
