/*
 * Holds the relationships of one owner part as a vector in document order, plus a map from each id
 * to its index, and moves them to and from .rels XML. parse reads the items and resolves internal
 * targets to absolute part names through PartNames; serialize writes them back relative to the
 * owner. add and addExternal take fresh "rIdN" ids from nextId, which scans only the items it has
 * not seen yet and caches the highest N. remove resets that cache and rebuilds the map, because
 * later indices shift.
 */
#include "merge/package/Relationships.h"

#include "merge/automation/AutomationError.h"
#include "merge/package/Namespaces.h"
#include "merge/package/PartNames.h"
#include "merge/package/Xml.h"

#include <algorithm>
#include <charconv>

namespace tavisk {

namespace {

// xsd:ID (an NCName), as far as the ASCII range goes.
bool isValidId(std::string_view id)
{
    if (id.empty())
        return false;
    // Letters here are ASCII letters, underscore and every byte from 0x80 up, so UTF-8 encoded
    // non-ASCII names pass without being decoded. Digits, '-' and '.' are allowed only after the
    // first character: "rId7" passes and "7rId" fails.
    auto letter = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; };
    if (!letter(static_cast<unsigned char>(id.front())))
        return false;
    return std::all_of(id.begin(), id.end(), [&](char c) {
        const auto u = static_cast<unsigned char>(c);
        return letter(u) || (u >= '0' && u <= '9') || u == '-' || u == '.';
    });
}

} // namespace

// Non-element nodes and children not named Relationship are skipped. Each kept relationship stores
// its raw Target next to the resolved one. An internal target that resolveTarget refuses therefore
// keeps an empty target (broken()), yet serialize writes it back unchanged.
Relationships Relationships::parse(std::string_view xml, const std::string& owner, const std::string& file,
                                   std::string (*translateType)(std::string_view))
{
    Relationships rels(owner);
    const std::string relsName = PartNames::relsPartFor(owner);
    const pugi::xml_document doc = Xml::parse(xml, ReadLimits{}, file, relsName);
    const pugi::xml_node root = doc.document_element();
    // Only the local name of the root is compared, so any prefix on it is accepted.
    if (Xml::localName(root.name()) != "Relationships")
        throw AutomationError("is not a relationships part", file, relsName);
    for (pugi::xml_node node : root.children()) {
        if (node.type() != pugi::node_element || Xml::localName(node.name()) != "Relationship")
            continue;
        Relationship rel;
        rel.id = node.attribute("Id").value();
        rel.type = node.attribute("Type").value();
        // The translation is applied before the type is stored, so lookups by type only ever see
        // the translated form.
        if (translateType)
            rel.type = translateType(rel.type);
        rel.rawTarget = node.attribute("Target").value();
        // External targets are URIs and are kept as written; only internal ones are resolved
        // against the owner's folder.
        rel.external = std::string_view(node.attribute("TargetMode").value()) == "External";
        if (rel.external)
            rel.target = rel.rawTarget;
        else if (auto resolved = PartNames::resolveTarget(owner, rel.rawTarget))
            rel.target = *resolved;
        // With two "rId1" entries only the first is appended. The second is dropped after being
        // fully read.
        if (!isValidId(rel.id) || rels.byId(rel.id))
            continue; // unusable or repeated id: the first one wins, references to others are dangling
        rels.append(std::move(rel));
    }
    return rels;
}

// The returned pointer points into m_items, so any later append or remove may invalidate it.
const Relationship* Relationships::byId(std::string_view id) const
{
    const auto it = m_positions.find(id);
    return it == m_positions.end() ? nullptr : &m_items[it->second];
}

Relationship* Relationships::byId(std::string_view id)
{
    const auto it = m_positions.find(id);
    return it == m_positions.end() ? nullptr : &m_items[it->second];
}

// The index is recorded before the push, so the map entry matches the new item's position.
// Duplicates are not checked here, and emplace leaves an existing entry untouched, so callers must
// check first (parse and insert do).
void Relationships::append(Relationship relationship)
{
    m_positions.emplace(relationship.id, m_items.size());
    m_items.push_back(std::move(relationship));
}

const Relationship* Relationships::firstOfType(std::string_view type) const
{
    for (const Relationship& rel : m_items) {
        if (rel.type == type)
            return &rel;
    }
    return nullptr;
}

std::vector<const Relationship*> Relationships::ofType(std::string_view type) const
{
    std::vector<const Relationship*> found;
    for (const Relationship& rel : m_items) {
        if (rel.type == type)
            found.push_back(&rel);
    }
    return found;
}

// Only items from m_numbered on are scanned, so repeated calls cost one step per newly added item.
// Ids shorter than 4 or longer than 11 characters are ignored, which keeps N to at most 8 digits.
// Example: rId1, rId7, image give m_highestNumber 7 and the result "rId8".
std::string Relationships::nextId() const
{
    for (; m_numbered < m_items.size(); ++m_numbered) {
        const std::string& id = m_items[m_numbered].id;
        if (id.size() <= 3 || id.size() >= 12 || id.compare(0, 3, "rId") != 0)
            continue;
        std::size_t value = 0;
        const char* digits = id.data() + 3;
        const char* end = id.data() + id.size();
        if (std::from_chars(digits, end, value).ptr == end)
            m_highestNumber = std::max(m_highestNumber, value);
    }
    std::size_t highest = m_highestNumber;
    std::string id = "rId" + std::to_string(highest + 1);
    // Steps on past any candidate that is already taken.
    while (byId(id))
        id = "rId" + std::to_string(++highest + 1);
    return id;
}

std::string Relationships::add(std::string_view type, std::string_view targetPart)
{
    Relationship rel;
    rel.id = nextId();
    rel.type = std::string(type);
    rel.target = std::string(targetPart);
    // The id is copied first because rel is moved into the list on the next line.
    std::string id = rel.id;
    append(std::move(rel));
    return id;
}

std::string Relationships::addExternal(std::string_view type, std::string_view uri)
{
    Relationship rel;
    rel.id = nextId();
    rel.type = std::string(type);
    rel.target = std::string(uri);
    rel.rawTarget = rel.target;
    rel.external = true;
    std::string id = rel.id;
    append(std::move(rel));
    return id;
}

// Unlike add, the caller's id is kept. A taken id raises an error naming the owner's .rels part.
void Relationships::insert(Relationship relationship)
{
    if (byId(relationship.id))
        throw AutomationError("relationship id " + relationship.id + " is used twice", {}, PartNames::relsPartFor(m_owner));
    append(std::move(relationship));
}

bool Relationships::remove(std::string_view id)
{
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Relationship& rel) { return rel.id == id; });
    if (it == m_items.end())
        return false;
    m_items.erase(it);
    // Removal can lower the highest N, so counting restarts from the beginning. After removing
    // rId3 from rId1..rId3, the next id handed out is rId3 again. The map is rebuilt because every
    // item after the erased one moved down by one.
    m_numbered = 0; // counted again from the start
    m_highestNumber = 0;
    m_positions.clear();
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_positions.emplace(m_items[i].id, i);
    return true;
}

// An unknown id is ignored. The relationship always becomes internal, so an external one
// retargeted here is afterwards written with a relative target.
void Relationships::retarget(std::string_view id, std::string_view targetPart)
{
    if (Relationship* rel = byId(id)) {
        rel->target = std::string(targetPart);
        rel->external = false;
    }
}

// Internal targets are written relative to the owner through PartNames::relativeTarget. An
// unresolved one falls back to its raw text, and external ones are written as stored with
// TargetMode="External".
std::string Relationships::serialize() const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Relationships");
    root.append_attribute("xmlns").set_value(std::string(ns::packageRels).c_str());
    for (const Relationship& rel : m_items) {
        pugi::xml_node node = root.append_child("Relationship");
        node.append_attribute("Id").set_value(rel.id.c_str());
        node.append_attribute("Type").set_value(rel.type.c_str());
        if (rel.external) {
            node.append_attribute("Target").set_value(rel.target.c_str());
            node.append_attribute("TargetMode").set_value("External");
        } else if (rel.target.empty()) {
            node.append_attribute("Target").set_value(rel.rawTarget.c_str());
        } else {
            node.append_attribute("Target").set_value(PartNames::relativeTarget(m_owner, rel.target).c_str());
        }
    }
    return Xml::serialize(doc);
}

} // namespace tavisk
