/*
 * Makes p:cNvPr shape ids unique within one part. A first pass over elements outside text records
 * the highest numeric id, counting mc:Fallback shapes. It also lists the non-Fallback shapes in
 * document order. A second pass renumbers each repeated id above that highest value, then gives
 * the matching shapes in that shape's mc:Choice sibling Fallbacks the same new id.
 */
#include "merge/native/ShapeIds.h"

#include "merge/native/SlideParts.h"
#include "merge/package/Namespaces.h"
#include "merge/package/Xml.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tavisk {

namespace {

bool isShapeProperties(pugi::xml_node element)
{
    return Xml::is(element, ns::presentationML, "cNvPr");
}

// The mc:AlternateContent branch an element sits in, if any.
pugi::xml_node branchOf(pugi::xml_node element, std::string_view branch)
{
    // Nearest ancestor with that mc element name; a null node when there is none.
    for (pugi::xml_node up = element.parent(); up; up = up.parent()) {
        if (Xml::is(up, ns::markupCompatibility, branch))
            return up;
    }
    return {};
}

} // namespace

bool ShapeIds::makeUnique(pugi::xml_node root)
{
    std::vector<pugi::xml_node> shapes;
    std::uint64_t highest = 0;
    SlideParts::forEachOutsideText(root, [&](pugi::xml_node element) {
        if (isShapeProperties(element)) {
            // as_ullong gives 0 for a missing or non-numeric id. Fallback ids count here, so a
            // fresh id never collides with one of them.
            highest = std::max<std::uint64_t>(highest, element.attribute("id").as_ullong());
            if (!branchOf(element, "Fallback"))
                shapes.push_back(element);
        }
        return true;
    });
    std::set<std::string> held;
    bool changed = false;
    for (pugi::xml_node shape : shapes) {
        // Ids compare as text, so "7" and "07" are not duplicates.
        const std::string id = shape.attribute("id").value();
        if (held.insert(id).second)
            continue;
        // ST_DrawingElementId is an unsigned int.
        if (highest >= 0xFFFFFFFFu)
            break;
        // Ids 2, 3, 3 give highest 3, so the second 3 becomes 4; a further repeat would get 5.
        const std::string fresh = std::to_string(++highest);
        shape.attribute("id").set_value(fresh.c_str());
        held.insert(fresh);
        changed = true;
        // The Fallback of the same alternative repeats this shape under the old id.
        if (pugi::xml_node choice = branchOf(shape, "Choice")) {
            // Only Fallback shapes still holding the old id are renumbered; others in the Fallback
            // keep theirs.
            for (pugi::xml_node fallback : Xml::children(choice.parent(), ns::markupCompatibility, "Fallback")) {
                SlideParts::forEachOutsideText(fallback, [&](pugi::xml_node element) {
                    if (isShapeProperties(element) && id == element.attribute("id").value())
                        element.attribute("id").set_value(fresh.c_str());
                    return true;
                });
            }
        }
    }
    return changed;
}

} // namespace tavisk
