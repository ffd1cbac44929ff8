/*
 * Maps between strict and transitional Office Open XML names with two fixed tables. namespaceTable
 * pairs whole namespace URIs, and relNameTable pairs the relationship type names whose last
 * segment is spelt differently. Namespace lookups are linear searches in either direction and give
 * nothing for an unlisted URI. Relationship types are translated by swapping the base prefix and
 * then, where listed, the name. translateToTransitional edits a parsed document in place and
 * touches only namespace declarations and the root's conformance attribute, so element and
 * attribute prefixes keep resolving unchanged.
 */
#include "merge/package/StrictConformance.h"

#include "merge/package/Xml.h"

#include <array>
#include <utility>

namespace tavisk {

namespace {

// The prefix shared by every strict URI. isStrictNamespace tests against it alone, so a strict URI
// missing from namespaceTable still counts as strict.
constexpr std::string_view strictBase = "http://purl.oclc.org/ooxml/";

// strict namespace, transitional namespace
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> namespaceTable{{
    {"http://purl.oclc.org/ooxml/presentationml/main", "http://schemas.openxmlformats.org/presentationml/2006/main"},
    {"http://purl.oclc.org/ooxml/drawingml/main", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"http://purl.oclc.org/ooxml/drawingml/chart", "http://schemas.openxmlformats.org/drawingml/2006/chart"},
    {"http://purl.oclc.org/ooxml/drawingml/chartDrawing", "http://schemas.openxmlformats.org/drawingml/2006/chartDrawing"},
    {"http://purl.oclc.org/ooxml/drawingml/diagram", "http://schemas.openxmlformats.org/drawingml/2006/diagram"},
    {"http://purl.oclc.org/ooxml/drawingml/picture", "http://schemas.openxmlformats.org/drawingml/2006/picture"},
    {"http://purl.oclc.org/ooxml/drawingml/lockedCanvas", "http://schemas.openxmlformats.org/drawingml/2006/lockedCanvas"},
    {"http://purl.oclc.org/ooxml/drawingml/compatibility", "http://schemas.openxmlformats.org/drawingml/2006/compatibility"},
    {"http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing", "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"},
    {"http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
    {"http://purl.oclc.org/ooxml/officeDocument/math", "http://schemas.openxmlformats.org/officeDocument/2006/math"},
    {"http://purl.oclc.org/ooxml/officeDocument/sharedTypes", "http://schemas.openxmlformats.org/officeDocument/2006/sharedTypes"},
    {"http://purl.oclc.org/ooxml/officeDocument/customXml", "http://schemas.openxmlformats.org/officeDocument/2006/customXml"},
    {"http://purl.oclc.org/ooxml/officeDocument/bibliography", "http://schemas.openxmlformats.org/officeDocument/2006/bibliography"},
    {"http://purl.oclc.org/ooxml/officeDocument/characteristics", "http://schemas.openxmlformats.org/officeDocument/2006/characteristics"},
    {"http://purl.oclc.org/ooxml/officeDocument/extendedProperties", "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"},
    {"http://purl.oclc.org/ooxml/officeDocument/customProperties", "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties"},
    {"http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes", "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"},
    {"http://purl.oclc.org/ooxml/spreadsheetml/main", "http://schemas.openxmlformats.org/spreadsheetml/2006/main"},
    {"http://purl.oclc.org/ooxml/wordprocessingml/main", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
    {"http://purl.oclc.org/ooxml/schemaLibrary/main", "http://schemas.openxmlformats.org/schemaLibrary/2006/main"},
}};

// A relationship type is one of these bases followed by a name. For a name not in relNameTable,
// such as "slide", only the base is swapped.
constexpr std::string_view strictRelBase = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
constexpr std::string_view transitionalRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Relationship type names that are spelt differently in the two forms.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> relNameTable{{
    {"extendedProperties", "extended-properties"},
    {"customProperties", "custom-properties"},
}};

} // namespace

// This is a prefix test, so it accepts any URI under the base, including ones that
// transitionalNamespace cannot translate.
bool StrictConformance::isStrictNamespace(std::string_view uri)
{
    return uri.substr(0, strictBase.size()) == strictBase;
}

// The comparison is exact, so a URI differing in case or by a trailing slash gives nothing.
std::optional<std::string_view> StrictConformance::transitionalNamespace(std::string_view uri)
{
    for (const auto& [strict, transitional] : namespaceTable) {
        if (strict == uri)
            return transitional;
    }
    return std::nullopt;
}

std::optional<std::string_view> StrictConformance::strictNamespace(std::string_view uri)
{
    for (const auto& [strict, transitional] : namespaceTable) {
        if (transitional == uri)
            return strict;
    }
    return std::nullopt;
}

std::string StrictConformance::transitionalRelationshipType(std::string_view type)
{
    if (type.substr(0, strictRelBase.size()) != strictRelBase)
        return std::string(type);
    std::string_view name = type.substr(strictRelBase.size());
    for (const auto& [strict, transitional] : relNameTable) {
        if (name == strict)
            name = transitional;
    }
    return std::string(transitionalRelBase) + std::string(name);
}

// The mirror of transitionalRelationshipType. It swaps the transitional base for the strict one
// and renames extended-properties and custom-properties back to their strict spelling.
std::string StrictConformance::strictRelationshipType(std::string_view type)
{
    if (type.substr(0, transitionalRelBase.size()) != transitionalRelBase)
        return std::string(type);
    std::string_view name = type.substr(transitionalRelBase.size());
    for (const auto& [strict, transitional] : relNameTable) {
        if (name == transitional)
            name = strict;
    }
    return std::string(strictRelBase) + std::string(name);
}

// Declarations are rewritten on every element, not only the root, since any element may declare a
// namespace. A strict URI missing from the table is left as it is.
bool StrictConformance::translateToTransitional(pugi::xml_document& doc)
{
    bool changed = false;
    Xml::forEachElement(doc.document_element(), [&](pugi::xml_node element) {
        for (pugi::xml_attribute attribute : element.attributes()) {
            const std::string_view name = attribute.name();
            // Only xmlns and xmlns:* attributes are declarations. Other attributes are left alone
            // even when their value is a URI.
            if (name != "xmlns" && name.substr(0, 6) != "xmlns:")
                continue;
            if (auto transitional = transitionalNamespace(attribute.value())) {
                attribute.set_value(std::string(*transitional).c_str());
                changed = true;
            }
        }
        return true;
    });
    // The conformance attribute is looked for and removed only on the root element.
    pugi::xml_node root = doc.document_element();
    if (pugi::xml_attribute conformance = root.attribute("conformance")) {
        root.remove_attribute(conformance);
        changed = true;
    }
    return changed;
}

} // namespace tavisk
