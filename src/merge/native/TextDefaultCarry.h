#pragma once

#include "merge/native/SlideScaler.h"

#include <pugixml.hpp>

namespace tavisk {

// Writes one presentation's text defaults (its p:defaultTextStyle) into the
// text of a slide that leaves that presentation for another one with other
// defaults. Text outside placeholders (shapes, text boxes, table cells)
// inherits the presentation's defaults level by level, below its own list
// style and below what a shape style (p:style/a:fontRef) or a table style
// (a:tcTxStyle) gives it. The carry therefore
//  - fills each level of a body's own list style with the properties it
//    does not set, so what the body sets itself stays and the rest comes
//    from the old defaults rather than the new ones, and
//  - leaves out the character properties a shape style or the cell's table
//    style supplies (fonts, colour, bold, italic), which outranked the
//    defaults and must keep doing so.
// Properties the new defaults set and the old ones did not are given the
// value applications use when the defaults say nothing (18 pt, the theme's
// body font, the text colour, no bold or italic, left-aligned, no indent).
class TextDefaultCarry {
public:
    // `defaults` is a p:defaultTextStyle (null: the source had none, so the
    // applications' built-in values apply), `target` the defaults the text
    // would otherwise inherit, `tableStyles` the source's a:tblStyleLst (or
    // null), `fit` the scaling of the slide (lengths of the carried levels
    // are scaled with it).
    TextDefaultCarry(pugi::xml_node defaults, pugi::xml_node target, pugi::xml_node tableStyles, const SlideTransform& fit);

    // Carries the defaults into every text body below `root` (a slide's
    // document element) that is not in a placeholder. True when anything
    // changed.
    bool apply(pugi::xml_node root) const;

    // What a style above the presentation defaults gives a text body's
    // characters.
    struct Supplied {
        bool font = false;
        bool fill = false;
        bool bold = false;
        bool italic = false;
    };
    // The shape style of the shape a non-cell text body belongs to, or the
    // table style parts that apply to the cell holding it.
    Supplied suppliedFor(pugi::xml_node body) const;

private:
    void carryInto(pugi::xml_node body) const;

    pugi::xml_document m_levels; // a:lstStyle holding the levels to carry, in scratch form
    pugi::xml_node m_tableStyles;
    SlideTransform m_fit;
};

} // namespace tavisk
