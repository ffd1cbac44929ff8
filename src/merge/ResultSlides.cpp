/*
 * Works out a merge result's slide list from the job's rows and known counts without opening any
 * deck, and edits slide selections one slide at a time. ResultSlides walks the base deck, then
 * each checked source, numbering slides through one shared counter that drops to 0 for good once
 * any needed count is unknown. ToggleSlide resolves a selection to a list, edits the list and
 * turns it back into a selection through SelectionOfSlides, which writes the list as range text
 * with CompactSlideRange.
 */
#include "merge/ResultSlides.h"

#include "log/FileAccess.h"
#include "merge/SlideRanges.h"

#include <algorithm>

namespace tavisk {

std::string TitleSlideText(const std::string& path)
{
    return Utf8Path(PathFromUtf8(path).stem());
}

SlideSelection SelectionOfSlides(const std::vector<int>& slides, int count)
{
    // Only the exact list 1..count collapses to the every-slide selection: {1,2,3} of 3 gives
    // SlideSelection(), while {1,3} of 3 gives the parsed text "1,3".
    bool every = static_cast<int>(slides.size()) == count;
    for (std::size_t i = 0; every && i < slides.size(); ++i)
        every = slides[i] == static_cast<int>(i) + 1;
    return every ? SlideSelection() : SlideSelection::Parse(CompactSlideRange(slides));
}

std::optional<SlideSelection> ToggleSlide(const SlideSelection& selection, int count, int slide)
{
    std::vector<int> slides = selection.Resolve(count).slides;
    // Removal keeps the others' order; insertion goes before the first higher number, so toggling
    // 4 into {5,2} gives {4,5,2}.
    if (const auto taken = std::find(slides.begin(), slides.end(), slide); taken != slides.end())
        slides.erase(taken);
    else
        slides.insert(std::find_if(slides.begin(), slides.end(), [slide](int s) { return s > slide; }), slide);
    if (slides.empty())
        return std::nullopt;
    return SelectionOfSlides(slides, count);
}

std::vector<ResultGroup> ResultSlides(const std::vector<ResultSource>& sources, const MergeOptions& options,
                                      std::optional<int> baseCount)
{
    std::vector<ResultGroup> groups;
    // The next slide's number in the result; 0 once it cannot be known.
    int next = 1;
    // Once next is 0 it stays 0, so every later slide is given number 0.
    const auto add = [&next](ResultGroup& group, ResultSlide::Kind kind, int slide) {
        group.slides.push_back({kind, slide, next});
        if (next > 0)
            ++next;
    };
    if (!options.basePath.empty()) {
        ResultGroup base;
        base.path = options.basePath;
        base.count = baseCount;
        if (baseCount) {
            for (int slide = 1; slide <= *baseCount; ++slide)
                add(base, ResultSlide::Kind::Base, slide);
        } else {
            // Without the base deck's count, no slide after it can be numbered.
            next = 0;
        }
        groups.push_back(std::move(base));
    }
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const ResultSource& source = sources[i];
        if (!source.checked)
            continue;
        ResultGroup group;
        group.source = static_cast<int>(i);
        group.path = source.path;
        group.count = source.count;
        // An unknown count adds the group with no slides and leaves every later number unknown.
        if (!source.count) {
            next = 0;
            groups.push_back(std::move(group));
            continue;
        }
        // Resolve drops numbers past the count: with 5 slides, "7-" gives no slides and
        // selectsNone is set, while a 0-slide deck taken whole is not flagged.
        const SlideSelection::Resolved chosen = source.slides.Resolve(*source.count);
        // A deck without slides taken whole adds nothing, not even its title slide.
        group.selectsNone = chosen.slides.empty() && !(*source.count == 0 && source.slides.All());
        if (!chosen.slides.empty()) {
            // The title slide is added only when the source gives slides, and its own slide number
            // is 0.
            if (options.dividers)
                add(group, ResultSlide::Kind::Title, 0);
            for (const int slide : chosen.slides)
                add(group, ResultSlide::Kind::Source, slide);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

} // namespace tavisk
