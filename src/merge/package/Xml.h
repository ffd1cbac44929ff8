#pragma once

#include "merge/package/ZipArchive.h"

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavisk {

// XML reading and writing for package parts, and the namespace look-ups that
// pugixml leaves to its users. Elements are matched by namespace URI and local
// name, never by prefix, because producers choose their own prefixes.
struct Xml {
    // Parses a part. Refuses a DTD, too deep nesting and too many nodes; entities
    // other than the predefined ones are never expanded. Whitespace-only text
    // that is the only content of an element (a text run of one blank) is kept.
    // Text that is no UTF-8 and characters XML forbids, written as they are or as
    // character references, are refused as well: pugixml reads them.
    static pugi::xml_document parse(std::string_view bytes, const ReadLimits& limits,
                                    const std::string& file, const std::string& part);
    // Serialises a document with the standalone UTF-8 declaration and no added whitespace.
    static std::string serialize(const pugi::xml_document& doc);

    // Text from outside any package (a file name, a name the user gave, a value of
    // a job file) as text XML 1.0 allows. Well-formed UTF-8 stays as it is. A byte
    // that is no part of well-formed UTF-8 is read as Windows-1252, the encoding
    // such names come in on the systems served (the five bytes Windows-1252 leaves
    // unassigned become U+FFFD), so a Latin-1 "Pr\xe4sentation" reads
    // "Pr\u00e4sentation". Characters XML forbids (C0 controls other than tab, line
    // feed and carriage return; U+FFFE and U+FFFF) become U+FFFD. pugixml would
    // write them as they are, or as references, which no reader accepts.
    static std::string validText(std::string_view text);
    // Every such text enters a part through these two: an element's text, and an
    // attribute (appended when the element has none of that name).
    static void setText(pugi::xml_node element, std::string_view text);
    static pugi::xml_attribute setAttribute(pugi::xml_node element, const char* name, std::string_view text);

    // "p:sld" -> "sld"
    static std::string_view localName(std::string_view qualifiedName);
    static std::string_view prefixOf(std::string_view qualifiedName);

    // The namespace URI of an element (empty when it has none).
    static std::string_view namespaceOf(pugi::xml_node element);
    // The namespace URI of an attribute of `element` (unprefixed attributes have none).
    static std::string_view namespaceOf(pugi::xml_node element, pugi::xml_attribute attribute);
    // The URI bound to `prefix` at `node` ("" for the default namespace), if any.
    static std::optional<std::string_view> lookupNamespace(pugi::xml_node node, std::string_view prefix);
    // A prefix bound to `uri` at `node`, if any ("" for the default namespace).
    static std::optional<std::string> lookupPrefix(pugi::xml_node node, std::string_view uri);

    static bool is(pugi::xml_node element, std::string_view uri, std::string_view local);
    static pugi::xml_node child(pugi::xml_node parent, std::string_view uri, std::string_view local);
    static std::vector<pugi::xml_node> children(pugi::xml_node parent, std::string_view uri, std::string_view local);
    // The first descendant (in document order) with that name.
    static pugi::xml_node descendant(pugi::xml_node root, std::string_view uri, std::string_view local);
    static std::vector<pugi::xml_node> descendants(pugi::xml_node root, std::string_view uri, std::string_view local);
    static pugi::xml_attribute attribute(pugi::xml_node element, std::string_view uri, std::string_view local);

    // The qualified name to use for a new element or attribute in `uri` below
    // `context`. When no prefix is in scope, `preferredPrefix` is declared on the
    // document element.
    static std::string qualify(pugi::xml_node context, std::string_view uri, std::string_view local,
                               std::string_view preferredPrefix);

    // Copies `source` (from any document) as the last child of `parent`, or
    // before `before`, binding each namespace to a prefix in scope at the
    // destination (declared on its document element when missing).
    static pugi::xml_node importNode(pugi::xml_node parent, pugi::xml_node source, pugi::xml_node before = {});

    // Visits every element below and including `root` in document order,
    // without recursion. The visitor returns false to skip an element's subtree.
    template <typename Visitor>
    static void forEachElement(pugi::xml_node root, Visitor&& visit)
    {
        pugi::xml_node node = root;
        while (node) {
            bool descend = true;
            if (node.type() == pugi::node_element)
                descend = visit(node);
            if (descend && node.first_child()) {
                node = node.first_child();
                continue;
            }
            while (node && node != root && !node.next_sibling())
                node = node.parent();
            if (!node || node == root)
                break;
            node = node.next_sibling();
        }
    }
};

} // namespace tavisk
