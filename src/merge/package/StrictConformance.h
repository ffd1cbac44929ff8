#pragma once

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tavisk {

// Strict Office Open XML uses its own namespaces and relationship types. The
// engine works on transitional markup, so strict packages are translated when
// they are read. The mapping is an explicit table: the two naming schemes do
// not differ by one uniform substitution.
struct StrictConformance {
    static bool isStrictNamespace(std::string_view uri);
    // The transitional URI for a strict namespace, or nothing when `uri` is not strict.
    static std::optional<std::string_view> transitionalNamespace(std::string_view uri);
    // The strict URI for a transitional namespace (for building test packages).
    static std::optional<std::string_view> strictNamespace(std::string_view uri);

    static std::string transitionalRelationshipType(std::string_view type);
    static std::string strictRelationshipType(std::string_view type);

    // Rewrites namespace declarations of a strict part to transitional ones and
    // drops the conformance marker. Returns true when anything changed.
    static bool translateToTransitional(pugi::xml_document& doc);
};

} // namespace tavisk
