/*
 * Finds each shape's creation GUID (the id of an a16:creationId outside text) in a part, and
 * replaces those that an earlier part already claimed with fresh ones. It then lets a comment
 * part's anchors follow the replacement. GUIDs in the shared `claimed` set are upper-cased keys,
 * while the map `claim` returns is keyed by the value as written; `renameAnchors` re-keys it
 * itself.
 */
#include "merge/native/ShapeCreationIds.h"

#include "merge/native/IdSource.h"
#include "merge/native/SlideParts.h"
#include "merge/package/Namespaces.h"
#include "merge/package/Xml.h"

#include <cctype>
#include <string_view>
#include <vector>

namespace tavisk {

namespace {

constexpr std::string_view anchorNs = "http://schemas.microsoft.com/office/drawing/2013/main/command";

// GUIDs compare without regard to case.
std::string key(std::string_view guid)
{
    // Upper-cases a copy, so "{a1b2}" and "{A1B2}" give the same key.
    std::string text(guid);
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::vector<pugi::xml_attribute> shapeGuids(pugi::xml_node root)
{
    std::vector<pugi::xml_attribute> found;
    SlideParts::forEachOutsideText(root, [&](pugi::xml_node element) {
        if (Xml::is(element, ns::a16, "creationId")) {
            // An empty id is skipped, so it is never claimed, collected or replaced.
            if (pugi::xml_attribute id = element.attribute("id"); id && *id.value())
                found.push_back(id);
        }
        return true;
    });
    return found;
}

} // namespace

void ShapeCreationIds::collect(pugi::xml_node root, std::set<std::string>& into)
{
    for (pugi::xml_attribute id : shapeGuids(root))
        into.insert(key(id.value()));
}

std::map<std::string, std::string> ShapeCreationIds::claim(pugi::xml_node root, std::set<std::string>& claimed, IdSource& ids)
{
    const std::vector<pugi::xml_attribute> guids = shapeGuids(root);
    std::map<std::string, std::string> replaced; // by key
    std::map<std::string, std::string> result;   // as written
    for (pugi::xml_attribute id : guids) {
        const std::string old = key(id.value());
        // A GUID no earlier part claimed keeps its value.
        if (!claimed.count(old))
            continue;
        // One replacement per key, so every occurrence of a GUID (an mc:Choice shape and its
        // mc:Fallback) gets the same new one. The new GUID is drawn again while it collides with a
        // claimed key.
        auto fresh = replaced.find(old);
        if (fresh == replaced.end()) {
            std::string guid = ids.guid();
            while (claimed.count(key(guid)))
                guid = ids.guid();
            fresh = replaced.emplace(old, guid).first;
        }
        // Keyed by the value as written before the rewrite below; a repeat of the same spelling
        // leaves the first entry.
        result.emplace(id.value(), fresh->second);
        id.set_value(fresh->second.c_str());
    }
    // Claiming after the loop means repeats within this part are not clashes. Because the
    // attributes were already rewritten, the new GUIDs are claimed rather than the old ones.
    for (pugi::xml_attribute id : guids)
        claimed.insert(key(id.value()));
    return result;
}

bool ShapeCreationIds::renameAnchors(pugi::xml_node root, const std::map<std::string, std::string>& replaced)
{
    if (replaced.empty())
        return false;
    // Re-keyed upper-case so an anchor differing only in case still matches.
    std::map<std::string, std::string> byKey;
    for (const auto& [old, fresh] : replaced)
        byKey.emplace(key(old), fresh);
    bool changed = false;
    Xml::forEachElement(root, [&](pugi::xml_node element) {
        if (Xml::is(element, anchorNs, "spMk")) {
            pugi::xml_attribute id = element.attribute("creationId");
            if (auto found = byKey.find(key(id.value())); id && found != byKey.end()) {
                id.set_value(found->second.c_str());
                changed = true;
            }
        }
        return true;
    });
    return changed;
}

} // namespace tavisk
