#include "merge/package/Xml.h"

#include "merge/automation/AutomationError.h"

#include <cstdint>
#include <cstring>


namespace tavisk {

namespace {

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// Whether `bytes` are well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF). pugixml passes what it cannot decode through as it is,
// which would carry the fault into every part written from this one.
bool validUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Markup is mostly ASCII: eight bytes at a time while no high bit is set.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if ((word & 0x8080808080808080ULL) != 0)
                break;
            p += 8;
        }
        if (p == end)
            break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (*p >= 0xC2 && *p <= 0xDF)
            length = 2;
        else if (*p >= 0xE0 && *p <= 0xEF) {
            length = 3;
            if (*p == 0xE0)
                low = 0xA0;
            else if (*p == 0xED)
                high = 0x9F;
        } else if (*p >= 0xF0 && *p <= 0xF4) {
            length = 4;
            if (*p == 0xF0)
                low = 0x90;
            else if (*p == 0xF4)
                high = 0x8F;
        } else
            return false;
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int k = 2; k < length; ++k) {
            if (p[k] < 0x80 || p[k] > 0xBF)
                return false;
        }
        p += length;
    }
    return true;
}

} // namespace

pugi::xml_document Xml::parse(std::string_view bytes, const ReadLimits& limits, const std::string& file,
                              const std::string& part)
{
    pugi::xml_document doc;
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_doctype;
    const pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_auto);
    if (!result)
        throw AutomationError(std::string("is not well-formed XML (") + result.description() + " at offset "
                                  + std::to_string(result.offset) + ")",
                              file, part);
    if (result.encoding == pugi::encoding_utf8 && !validUtf8(bytes))
        throw AutomationError("is not well-formed XML (a byte sequence that is not UTF-8)", file, part);
    for (pugi::xml_node node : doc.children()) {
        if (node.type() == pugi::node_doctype)
            throw AutomationError("contains a document type declaration, which packages must not have", file, part);
    }
    if (!doc.document_element())
        throw AutomationError("is an XML document without a root element", file, part);

    // Depth and size caps, counted in one walk that pugixml makes without recursion.
    struct Caps : pugi::xml_tree_walker {
        std::size_t maxNodes = 0;
        std::size_t maxDepth = 0;
        std::size_t nodes = 1; // the document element
        bool tooMany = false;
        bool tooDeep = false;
        bool for_each(pugi::xml_node&) override
        {
            if (++nodes > maxNodes)
                tooMany = true;
            else if (static_cast<std::size_t>(depth()) + 2 > maxDepth) // children of the root are level 2
                tooDeep = true;
            return !tooMany && !tooDeep;
        }
    } caps;
    caps.maxNodes = limits.maxXmlNodes;
    caps.maxDepth = limits.maxXmlDepth;
    if (caps.nodes > caps.maxNodes)
        caps.tooMany = true;
    else
        doc.document_element().traverse(caps);
    if (caps.tooMany)
        throw AutomationError("has more than " + std::to_string(limits.maxXmlNodes) + " XML nodes", file, part);
    if (caps.tooDeep)
        throw AutomationError("nests XML deeper than " + std::to_string(limits.maxXmlDepth) + " levels", file, part);
    return doc;
}

std::string Xml::serialize(const pugi::xml_document& doc)
{
    StringWriter writer;
    writer.text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(writer.text);
}

std::string_view Xml::localName(std::string_view qualifiedName)
{
    const std::size_t colon = qualifiedName.find(':');
    return colon == std::string_view::npos ? qualifiedName : qualifiedName.substr(colon + 1);
}

std::string_view Xml::prefixOf(std::string_view qualifiedName)
{
    const std::size_t colon = qualifiedName.find(':');
    return colon == std::string_view::npos ? std::string_view{} : qualifiedName.substr(0, colon);
}

std::optional<std::string_view> Xml::lookupNamespace(pugi::xml_node node, std::string_view prefix)
{
    if (prefix == "xml")
        return std::string_view("http://www.w3.org/XML/1998/namespace");
    // Called for nearly every element a pass looks at, so the attribute names are compared in place
    // rather than measured first: most attributes stop at their first letter.
    const auto declares = [prefix](const char* name) {
        for (const char expected : std::string_view("xmlns")) {
            if (*name++ != expected)
                return false;
        }
        if (prefix.empty())
            return *name == '\0';
        if (*name++ != ':')
            return false;
        for (const char expected : prefix) {
            if (*name++ != expected)
                return false;
        }
        return *name == '\0';
    };
    for (pugi::xml_node scope = node; scope && scope.type() == pugi::node_element; scope = scope.parent()) {
        for (pugi::xml_attribute attribute = scope.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            if (declares(attribute.name()))
                return std::string_view(attribute.value());
        }
    }
    if (prefix.empty())
        return std::string_view{};
    return std::nullopt;
}

std::optional<std::string> Xml::lookupPrefix(pugi::xml_node node, std::string_view uri)
{
    for (pugi::xml_node scope = node; scope && scope.type() == pugi::node_element; scope = scope.parent()) {
        for (pugi::xml_attribute attribute : scope.attributes()) {
            const std::string_view name = attribute.name();
            if (uri != attribute.value())
                continue;
            std::string prefix;
            if (name == "xmlns")
                prefix = "";
            else if (name.substr(0, 6) == "xmlns:")
                prefix = std::string(name.substr(6));
            else
                continue;
            // The binding must not be hidden by a nearer declaration of the same prefix.
            auto bound = lookupNamespace(node, prefix);
            if (bound && *bound == uri)
                return prefix;
        }
    }
    return std::nullopt;
}

std::string_view Xml::namespaceOf(pugi::xml_node element)
{
    auto uri = lookupNamespace(element, prefixOf(element.name()));
    return uri ? *uri : std::string_view{};
}

std::string_view Xml::namespaceOf(pugi::xml_node element, pugi::xml_attribute attribute)
{
    const std::string_view prefix = prefixOf(attribute.name());
    if (prefix.empty())
        return {};
    auto uri = lookupNamespace(element, prefix);
    return uri ? *uri : std::string_view{};
}

bool Xml::is(pugi::xml_node element, std::string_view uri, std::string_view local)
{
    if (element.type() != pugi::node_element)
        return false;
    // Most elements asked about differ early in their local name, so the name is walked once
    // and compared as it goes, without measuring it first.
    const char* const name = element.name();
    const char* start = name;
    for (const char* p = name; *p; ++p) {
        if (*p == ':') {
            start = p + 1;
            break;
        }
    }
    const char* p = start;
    for (const char expected : local) {
        if (*p++ != expected)
            return false;
    }
    if (*p != '\0')
        return false;
    const std::string_view prefix = start == name ? std::string_view{} : std::string_view(name, start - name - 1);
    const std::optional<std::string_view> bound = lookupNamespace(element, prefix);
    return (bound ? *bound : std::string_view{}) == uri;
}

pugi::xml_node Xml::child(pugi::xml_node parent, std::string_view uri, std::string_view local)
{
    for (pugi::xml_node node : parent.children()) {
        if (is(node, uri, local))
            return node;
    }
    return {};
}

std::vector<pugi::xml_node> Xml::children(pugi::xml_node parent, std::string_view uri, std::string_view local)
{
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node node : parent.children()) {
        if (is(node, uri, local))
            found.push_back(node);
    }
    return found;
}

pugi::xml_node Xml::descendant(pugi::xml_node root, std::string_view uri, std::string_view local)
{
    pugi::xml_node found;
    forEachElement(root, [&](pugi::xml_node node) {
        if (found)
            return false;
        if (is(node, uri, local)) {
            found = node;
            return false;
        }
        return true;
    });
    return found;
}

std::vector<pugi::xml_node> Xml::descendants(pugi::xml_node root, std::string_view uri, std::string_view local)
{
    std::vector<pugi::xml_node> found;
    forEachElement(root, [&](pugi::xml_node node) {
        if (is(node, uri, local))
            found.push_back(node);
        return true;
    });
    return found;
}

pugi::xml_attribute Xml::attribute(pugi::xml_node element, std::string_view uri, std::string_view local)
{
    for (pugi::xml_attribute attribute : element.attributes()) {
        if (localName(attribute.name()) == local && !prefixOf(attribute.name()).empty()
            && prefixOf(attribute.name()) != "xmlns" && namespaceOf(element, attribute) == uri)
            return attribute;
    }
    return {};
}

std::string Xml::qualify(pugi::xml_node context, std::string_view uri, std::string_view local,
                         std::string_view preferredPrefix)
{
    if (auto prefix = lookupPrefix(context, uri)) {
        if (prefix->empty())
            return std::string(local);
        return *prefix + ":" + std::string(local);
    }
    pugi::xml_node root = context;
    while (root.parent() && root.parent().type() == pugi::node_element)
        root = root.parent();
    std::string prefix(preferredPrefix.empty() ? std::string_view("ns") : preferredPrefix);
    // Pick a prefix not yet bound anywhere on the way to the root.
    for (int n = 1; lookupNamespace(context, prefix).has_value(); ++n)
        prefix = std::string(preferredPrefix.empty() ? std::string_view("ns") : preferredPrefix) + std::to_string(n);
    root.append_attribute(("xmlns:" + prefix).c_str()).set_value(std::string(uri).c_str());
    return prefix + ":" + std::string(local);
}

pugi::xml_node Xml::importNode(pugi::xml_node parent, pugi::xml_node source, pugi::xml_node before)
{
    if (source.type() != pugi::node_element) {
        pugi::xml_node copy = before ? parent.insert_copy_before(source, before) : parent.append_copy(source);
        return copy;
    }
    const std::string_view uri = namespaceOf(source);
    const std::string_view local = localName(source.name());
    const std::string_view prefix = prefixOf(source.name());
    std::string name(local);
    if (!uri.empty()) {
        name = qualify(parent, uri, local, prefix.empty() ? std::string_view("ns") : prefix);
    }
    pugi::xml_node element = before ? parent.insert_child_before(name.c_str(), before) : parent.append_child(name.c_str());
    for (pugi::xml_attribute attribute : source.attributes()) {
        const std::string_view attributeName = attribute.name();
        if (attributeName == "xmlns" || attributeName.substr(0, 6) == "xmlns:")
            continue;
        const std::string_view attributePrefix = prefixOf(attributeName);
        std::string qualified(attributeName);
        if (!attributePrefix.empty() && attributePrefix != "xml") {
            const std::string_view attributeUri = namespaceOf(source, attribute);
            if (!attributeUri.empty())
                qualified = qualify(element, attributeUri, localName(attributeName), attributePrefix);
        }
        element.append_attribute(qualified.c_str()).set_value(attribute.value());
    }
    for (pugi::xml_node child : source.children())
        importNode(element, child);
    return element;
}

} // namespace tavisk
