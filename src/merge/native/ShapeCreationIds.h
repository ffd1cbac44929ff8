#pragma once

#include <pugixml.hpp>

#include <map>
#include <set>
#include <string>

namespace tavisk {

class IdSource;

// Shapes carry a GUID of their own (a16:creationId in p:cNvPr's extension
// list) by which PowerPoint follows them through edits and anchors comments
// to them. A slide pasted twice, from one deck opened twice say, would bring
// the same GUIDs twice; the second copy's shapes get new ones.
struct ShapeCreationIds {
    // Every shape GUID in `root` that `claimed` already holds is replaced by a
    // fresh one from `ids` (all its occurrences alike: an mc:Choice shape and
    // its mc:Fallback share one); the part's GUIDs are claimed afterwards.
    // Returns the replacements, old -> new, as written in the part.
    static std::map<std::string, std::string> claim(pugi::xml_node root, std::set<std::string>& claimed, IdSource& ids);

    // Points comment anchors (ac:spMk@creationId) of a comment part at the
    // replaced GUIDs. Returns true when one changed.
    static bool renameAnchors(pugi::xml_node root, const std::map<std::string, std::string>& replaced);

    // The GUIDs of a part's shapes, as `claim` keeps them.
    static void collect(pugi::xml_node root, std::set<std::string>& into);
};

} // namespace tavisk
