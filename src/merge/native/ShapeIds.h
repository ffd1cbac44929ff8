#pragma once

#include <pugixml.hpp>

namespace tavisk {

// Shape ids (p:cNvPr@id) must be unique within a slide, layout or master;
// PowerPoint repairs a part where two shapes share one. Some producers write
// such parts, and a copy would carry the fault into the output.
struct ShapeIds {
    // Gives every shape whose id an earlier shape of the part already holds a
    // fresh id, unique within the part. The first holder keeps its id, and so
    // do references to it (animation targets, connector ends, comment
    // anchors). Shapes in an mc:Fallback repeat those of their mc:Choice: they
    // are not duplicates, and follow their Choice when it is renumbered.
    // Returns true when an id changed.
    static bool makeUnique(pugi::xml_node root);
};

} // namespace tavisk
