#pragma once

#include "merge/native/PresentationDocument.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavisk {

// A section of a presentation with the slides it holds, in order.
struct Section {
    std::string name;
    std::string id;                  // braced GUID
    std::vector<std::string> slides; // slide parts
};

// A section as an edited list keeps it: where it starts. A section runs from
// its first slide to the next section's first slide; one without a first
// slide is empty. Slides before the first section that has a first slide
// belong to the first section.
struct SectionStart {
    std::string name;
    std::string id;
    std::string firstSlide; // slide part; empty for an empty section
};

// Reading, editing and writing the section list of presentation.xml (the
// p14:sectionLst extension).
struct SectionList {
    // The sections presentation.xml lists, with the slides each one names that
    // the presentation has.
    static std::vector<Section> read(const PresentationDocument& document);

    // The sections `starts` make of `slides`.
    static std::vector<Section> resolve(const std::vector<SectionStart>& starts, const std::vector<SlideRef>& slides);
    static std::vector<SectionStart> startsOf(const std::vector<Section>& sections);

    // Removes section `index` (0-based); its slides go to the section before
    // it, or to the next one when it was the first.
    static void remove(std::vector<SectionStart>& starts, std::size_t index);

    // Adds a section named `name` that starts at slide `slideIndex` (0-based;
    // the slide count for an empty section at the end) and returns its index.
    // A section that started at that slide becomes empty. With no section yet,
    // slides before `slideIndex` get a first section of their own, whose id is
    // `leadingId`.
    static std::size_t addBefore(std::vector<SectionStart>& starts, const std::vector<SlideRef>& slides,
                                 std::size_t slideIndex, const std::string& name, const std::string& id,
                                 const std::string& leadingId);

    // Writes `sections` as the presentation's section list; an empty list
    // removes it.
    static void write(PresentationDocument& document, const std::vector<Section>& sections);
};

} // namespace tavisk
