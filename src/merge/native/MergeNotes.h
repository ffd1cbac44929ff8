#pragma once

#include "merge/automation/Automation.h"

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tavisk {

class PresentationDocument;

// What the merge did to the slides of each source that the user should know
// of (Presentation.TakeNotes), counted while pasting and saving.
class MergeNotes {
public:
    struct Counts {
        std::string source; // the source file as it was opened
        int comments = 0;
        int notesPages = 0;
        int oleObjects = 0;
        int jumpsRepointed = 0;
        int jumpsDropped = 0;       // as of the last save
        std::set<std::string> media; // folded source parts
        std::set<std::string> fontsNotEmbedded;
        bool macrosDropped = false; // as of the last save
        // Slides pasted from the source that a save left out (their place among
        // its pasted slides, from 1), and why.
        std::vector<std::int32_t> slidesDropped;
        std::string droppedBecause;
    };

    Counts& of(const PresentationDocument& source);
    Counts& of(std::uint64_t serial, const std::string& source);
    Counts* find(std::uint64_t serial);
    // Every source counted so far, in the order they were first counted.
    std::vector<Counts*> all();

    // The notes by source in the order of their first paste, then forgets them.
    std::vector<automation::MergeNote> take();

    // The fonts a layout, its master and theme give text, read once for all the
    // slides on that layout: by source serial and layout part.
    struct DesignFonts {
        std::set<std::string> named;               // latin typefaces the layout and master name
        std::map<std::string, std::string> theme;  // "+mj-lt", "+mn-lt" -> typeface
    };
    std::map<std::pair<std::uint64_t, std::string>, DesignFonts> designFonts;

private:
    std::vector<std::uint64_t> m_order;
    std::map<std::uint64_t, Counts> m_counts;
};

// What one walk over a slide's XML tells the notes: the latin typefaces its
// runs and paragraph defaults name, whether it has any text, its OLE objects.
struct SlideScan {
    std::set<std::string> latin;
    bool hasText = false;
    int oleObjects = 0;
};
SlideScan scanSlide(pugi::xml_node root);

// The latin typefaces the text of a source slide is shown in, as far as it
// can be told without laying the text out: the fonts its runs and paragraph
// defaults name, and, when the slide has any text, the fonts the text styles
// of its layout and master name, theme fonts (+mj-lt, +mn-lt) resolved through
// the master's theme. Text in charts, diagrams and notes pages is not looked at.
// `designs` keeps what was read of layouts and masters for the next slide.
std::set<std::string> fontsOfSlide(const PresentationDocument& source, const std::string& slide, const SlideScan& scan,
                                   std::map<std::pair<std::uint64_t, std::string>, MergeNotes::DesignFonts>& designs);

// The typefaces a presentation embeds (its embeddedFontLst).
std::set<std::string> embeddedFonts(const PresentationDocument& document);

} // namespace tavisk
