/*
 * Parses package parts with pugixml and refuses, as an AutomationError naming file and part, what
 * pugixml would accept but a part must not carry: bytes that are not UTF-8, characters XML forbids
 * (also as character references outside comments, CDATA and processing instructions), a DOCTYPE,
 * too many nodes, too deep nesting and undeclared prefixes. Serialisation writes its own UTF-8
 * declaration and raw output. Text from outside reaches a part through validText, which setText
 * and setAttribute apply. The namespace helpers resolve a prefix by walking xmlns attributes from
 * an element up through its ancestors; is, child, descendant and attribute match by URI and local
 * name through them, and qualify and importNode declare a prefix on the document element when none
 * is bound.
 */
#include "merge/package/Xml.h"

#include "log/Utf8.h"
#include "merge/automation/AutomationError.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>


namespace tavisk {

namespace {

// Collects what pugixml's save emits, appending each chunk in the order it comes, so the whole
// document ends up in one string.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// The Char production of XML 1.0: tab, line feed, carriage return and the three ranges; other C0
// controls, surrogates, U+FFFE and U+FFFF are outside it.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// Where comments, CDATA sections and processing instructions lie, found as a scan
// goes forward: in them "&#1;" is text, not a reference. Every byte is looked at
// once, however many places are asked about.
class MarkupSections {
public:
    // Only the view is kept, so the text must outlive this object; textFault builds it from its
    // own argument, which lives for the whole scan.
    explicit MarkupSections(std::string_view text) : m_text(text) {}

    // Whether `offset` (not before any offset asked about earlier) lies in one.
    bool inside(std::size_t offset)
    {
        // m_at is where the scan resumes, m_close the closing delimiter of the section being
        // crossed (empty outside one) and m_closeAt its position, kept so a later call does not
        // search for it again. Each pass either answers or moves m_at past one '<' or one whole
        // section.
        while (true) {
            if (!m_close.empty()) {
                if (m_closeAt == std::string_view::npos)
                    m_closeAt = m_text.find(m_close, m_at);
                // For "<!--&#1;-->" asked about offset 4: the comment opens at 0, "-->" is found
                // at 8, which is not before 4, so the reference lies inside.
                if (m_closeAt >= offset) // npos too: the section runs to the end
                    return true;
                m_at = m_closeAt + m_close.size();
                m_close = {};
                m_closeAt = std::string_view::npos;
            }
            const std::size_t open = m_text.find('<', m_at);
            // No markup starts before `offset`, so it is outside any section; m_at moves up to it,
            // which is why later calls must not ask about an earlier offset.
            if (open == std::string_view::npos || open >= offset) {
                m_at = offset;
                return false;
            }
            const std::string_view rest = m_text.substr(open);
            // A '<' that opens none of the three (an element tag) is stepped over by one byte and
            // the scan goes on.
            m_at = open + 1;
            for (const auto& [opening, closing] : kSections) {
                if (rest.substr(0, opening.size()) == opening) {
                    m_at = open + opening.size();
                    m_close = closing;
                    break;
                }
            }
        }
    }

private:
    // The "<?" pair also covers the XML declaration at the top of a part.
    static constexpr std::pair<std::string_view, std::string_view> kSections[] = {
        {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    std::string_view m_text;
    std::size_t m_at = 0;
    std::string_view m_close;
    std::size_t m_closeAt = std::string_view::npos;
};

// What makes text no XML text.
struct TextFault {
    // When true, `character` is left at 0 and the offset is that of the first byte of the bad
    // sequence.
    bool notUtf8 = false;
    char32_t character = 0; // one XML forbids, when not notUtf8
    // A byte offset into the scanned text: the start of the sequence, or the '&' of a reference.
    std::size_t offset = 0;
};

// The first fault of `bytes` as the UTF-8 text of a part (or, without
// `references`, of a value read from one): a byte sequence that is not UTF-8
// (an overlong form, a surrogate, a code point past U+10FFFF), or a character XML
// forbids, written as it is or, with `references`, as a character reference.
// pugixml passes the first through as it is and reads the others, which would
// carry the fault into every part written from this one.
std::optional<TextFault> textFault(std::string_view bytes, bool references)
{
    // Kept only to turn the moving pointer into the offsets reported.
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* p = begin;
    const auto* end = p + bytes.size();
    // Built lazily, on the first forbidden reference, so parts without one never pay for the
    // markup scan.
    std::optional<MarkupSections> sections;
    while (p < end) {
        // Markup is mostly ASCII: eight bytes at a time while none has the high bit
        // set, is a control character or is an ampersand.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            // Every byte of `word` with its high bit set is caught by `word` itself.
            constexpr std::uint64_t high = 0x8080808080808080ULL;
            // XOR with '&' in every byte turns each ampersand into a zero byte.
            const std::uint64_t ampersands = word ^ 0x2626262626262626ULL;
            // Subtracting 0x20 from each byte sets the high bit of any byte below 0x20, and (x -
            // 0x01...) & ~x sets it for any zero byte, that is, any ampersand. The lowest
            // offending byte is always caught because no borrow reaches it; a borrow can also mark
            // a harmless neighbour, which only sends these eight bytes to the byte-by-byte path.
            if (((word | (word - 0x2020202020202020ULL) | ((ampersands - 0x0101010101010101ULL) & ~ampersands)) & high) != 0)
                break;
            p += 8;
        }
        // The fast loop consumed everything left: no fault in the remaining bytes.
        if (p == end)
            break;
        const std::size_t offset = static_cast<std::size_t>(p - begin);
        if (*p < 0x80) {
            // An ASCII byte XML forbids, a control other than tab, line feed or carriage return.
            if (!isXmlChar(*p))
                return TextFault{false, *p, offset};
            // `end - p > 2` makes p[1] and p[2] readable before they are looked at.
            if (*p == '&' && references && end - p > 2 && p[1] == '#') {
                // A character reference: decimal, or hexadecimal after "x".
                const bool hex = p[2] == 'x';
                const unsigned char* digit = p + (hex ? 3 : 2);
                char32_t value = 0;
                bool any = false;
                for (; digit < end; ++digit) {
                    int d = -1;
                    if (*digit >= '0' && *digit <= '9')
                        d = *digit - '0';
                    else if (hex && (*digit | 0x20) >= 'a' && (*digit | 0x20) <= 'f')
                        d = (*digit | 0x20) - 'a' + 10;
                    if (d < 0)
                        break;
                    any = true;
                    // The value is clamped at 0x110000 so a long run of digits cannot overflow
                    // char32_t; any clamped value lies past U+10FFFF and fails isXmlChar. "&#x1;"
                    // gives 1 and is refused; "&#65;" gives 65 and passes.
                    value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(d), 0x110000);
                }
                // Only a reference with at least one digit and a closing ';' counts; "&#;" or
                // digits without ';' are not taken as a reference here.
                if (any && digit < end && *digit == ';' && !isXmlChar(value)) {
                    if (!sections)
                        sections.emplace(bytes);
                    // Offsets come in increasing order because p only moves forward, as inside()
                    // requires.
                    if (!sections->inside(offset))
                        return TextFault{false, value, offset};
                }
            }
            ++p;
            continue;
        }
        // A length of 0 marks a sequence that is not UTF-8.
        const std::size_t length = utf8::sequenceLength(p, end);
        if (length == 0)
            return TextFault{true, 0, offset};
        // U+FFFE and U+FFFF, the only characters of well-formed UTF-8 XML forbids besides controls.
        if (length == 3 && p[0] == 0xEF && p[1] == 0xBF && p[2] >= 0xBE)
            return TextFault{false, utf8::decode(p, length), offset};
        // A well-formed multi-byte sequence other than those two is allowed, so the whole sequence
        // is skipped.
        p += length;
    }
    return std::nullopt;
}

// Offsets are given only for bytes scanned as they are in the part; values of converted text have
// offsets that locate nothing in the part.
std::string describe(const TextFault& fault, bool withOffset)
{
    const std::string at = withOffset ? " at offset " + std::to_string(fault.offset) : std::string();
    if (fault.notUtf8)
        return "is not well-formed XML (a byte sequence that is not UTF-8" + at + ")";
    char code[16];
    // "%04X" pads to at least four digits: 0x1 reads "U+0001", a clamped 0x110000 reads
    // "U+110000".
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(fault.character));
    return std::string("is not well-formed XML (character ") + code + ", which XML does not allow" + (withOffset ? "," : "")
           + at + ")";
}

} // namespace

pugi::xml_document Xml::parse(std::string_view bytes, const ReadLimits& limits, const std::string& file,
                              const std::string& part)
{
    pugi::xml_document doc;
    // parse_doctype puts a document type declaration into the tree as a node so the loop below can
    // find it; parse_ws_pcdata_single keeps an element's only, whitespace-only text.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_doctype;
    // encoding_auto reads a byte order mark or declaration; text in any other encoding is
    // converted to UTF-8 before the tree is built.
    const pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_auto);
    if (!result)
        throw AutomationError(std::string("is not well-formed XML (") + result.description() + " at offset "
                                  + std::to_string(result.offset) + ")",
                              file, part);
    // The byte scan is only meaningful when the bytes are the UTF-8 that was parsed.
    if (result.encoding == pugi::encoding_utf8) {
        if (const auto fault = textFault(bytes, true))
            throw AutomationError(describe(*fault, true), file, part);
    } else {
        // Text in another encoding has been converted: its values are looked at instead.
        std::optional<TextFault> fault;
        // Returning false only skips the element's subtree, so later elements are still visited,
        // but the `!fault` conditions keep the first fault found.
        forEachElement(doc.document_element(), [&](pugi::xml_node element) {
            for (pugi::xml_attribute attribute = element.first_attribute(); attribute && !fault;
                 attribute = attribute.next_attribute())
                fault = textFault(attribute.value(), false);
            for (pugi::xml_node child = element.first_child(); child && !fault; child = child.next_sibling()) {
                // Only element text and CDATA are checked on this path, besides attribute values.
                if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
                    fault = textFault(child.value(), false);
            }
            return !fault;
        });
        if (fault)
            throw AutomationError(describe(*fault, false), file, part);
    }
    // A document type declaration can only sit at the top level, among the document's own
    // children.
    for (pugi::xml_node node : doc.children()) {
        if (node.type() == pugi::node_doctype)
            throw AutomationError("contains a document type declaration, which packages must not have", file, part);
    }
    // A part holding only comments or processing instructions parses without error but has no
    // root.
    if (!doc.document_element())
        throw AutomationError("is an XML document without a root element", file, part);

    // Depth and size caps, counted in one walk that pugixml makes without recursion,
    // which also finds prefixes used where no declaration binds them: a reader that
    // knows namespaces refuses such a part, and the engine would give the prefix
    // whatever meaning the part it is copied into has.
    struct Caps : pugi::xml_tree_walker {
        std::size_t maxNodes = 0;
        std::size_t maxDepth = 0;
        // Starts at 1 because the document element is counted here while the walk below visits
        // only its descendants.
        std::size_t nodes = 1; // the document element
        bool tooMany = false;
        bool tooDeep = false;
        std::string unbound; // the first name whose prefix is not declared
        // The prefixes declared on the element being looked at and its ancestors,
        // each with the depth of its element (the document element is -1).
        std::vector<std::pair<int, std::string_view>> declared;

        bool bound(std::string_view prefix) const
        {
            // Unprefixed names need no declaration, and "xml" and "xmlns" are bound by the
            // namespaces recommendation itself.
            if (prefix.empty() || prefix == "xml" || prefix == "xmlns")
                return true;
            for (auto it = declared.rbegin(); it != declared.rend(); ++it)
                if (it->second == prefix)
                    return true;
            return false;
        }
        void look(pugi::xml_node element, int level)
        {
            // Entries at this level or deeper belong to a sibling or its subtree, already left
            // behind; after a level 3 element, a level 2 sibling drops the declarations made at
            // levels 2 and 3.
            while (!declared.empty() && declared.back().first >= level)
                declared.pop_back();
            // Declarations are gathered before any name is checked, so an element may use a prefix
            // it declares on itself.
            for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
                const std::string_view name = attribute.name();
                // A default declaration "xmlns" is not recorded; bound() accepts unprefixed names
                // without it.
                if (name.substr(0, 6) == "xmlns:")
                    declared.emplace_back(level, name.substr(6));
            }
            if (!bound(prefixOf(element.name())))
                unbound = element.name();
            // Stops at the first unbound attribute so `unbound` keeps the first name found.
            for (pugi::xml_attribute attribute = element.first_attribute(); attribute && unbound.empty();
                 attribute = attribute.next_attribute())
                if (!bound(prefixOf(attribute.name())))
                    unbound = attribute.name();
        }
        bool for_each(pugi::xml_node& node) override
        {
            // The walker's depth() is 0 for the document element's children. With maxDepth 3,
            // depth 0 gives 2 and depth 1 gives 3, both kept; depth 2 gives 4 and sets tooDeep.
            if (++nodes > maxNodes)
                tooMany = true;
            else if (static_cast<std::size_t>(depth()) + 2 > maxDepth) // children of the root are level 2
                tooDeep = true;
            else if (node.type() == pugi::node_element)
                look(node, depth());
            // Returning false ends the walk at the first problem, so at most one of the three
            // flags is set.
            return !tooMany && !tooDeep && unbound.empty();
        }
    } caps;
    caps.maxNodes = limits.maxXmlNodes;
    caps.maxDepth = limits.maxXmlDepth;
    // Level -1 puts the document element's declarations below every level the walker reports, so
    // they are never popped.
    caps.look(doc.document_element(), -1);
    // A maxNodes of 0 refuses even the document element alone.
    if (caps.nodes > caps.maxNodes)
        caps.tooMany = true;
    else if (caps.unbound.empty())
        doc.document_element().traverse(caps);
    if (caps.tooMany)
        throw AutomationError("has more than " + std::to_string(limits.maxXmlNodes) + " XML nodes", file, part);
    if (caps.tooDeep)
        throw AutomationError("nests XML deeper than " + std::to_string(limits.maxXmlDepth) + " levels", file, part);
    if (!caps.unbound.empty())
        throw AutomationError("is not well-formed XML (the prefix of " + caps.unbound + " is not declared)", file, part);
    return doc;
}

std::string Xml::serialize(const pugi::xml_document& doc)
{
    StringWriter writer;
    // The declaration is written here with CRLF, and format_no_declaration keeps pugixml from
    // adding its own.
    writer.text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    // format_raw with an empty indent adds no whitespace, so text runs of a single blank kept by
    // parse come out unchanged.
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(writer.text);
}

std::string Xml::validText(std::string_view text)
{
    constexpr char32_t replacement = 0xFFFD;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    std::string valid;
    // Usually the output is as long as the input; a Windows-1252 byte grows to two or three bytes.
    valid.reserve(text.size());
    while (p < end) {
        const std::size_t length = utf8::sequenceLength(p, end);
        if (length == 0) {
            // fromWindows1252 gives 0 for the five unassigned bytes, which become U+FFFD. Byte
            // 0xE4 gives U+00E4, appended as C3 A4.
            const char32_t c = utf8::fromWindows1252(*p);
            utf8::append(valid, c ? c : replacement);
            ++p;
            continue;
        }
        // Well-formed UTF-8 can still decode to a forbidden character: "a\x01b" becomes "a",
        // U+FFFD (EF BF BD), "b".
        if (isXmlChar(utf8::decode(p, length)))
            valid.append(reinterpret_cast<const char*>(p), length);
        else
            utf8::append(valid, replacement);
        p += length;
    }
    return valid;
}

void Xml::setText(pugi::xml_node element, std::string_view text)
{
    element.text().set(validText(text).c_str());
}

pugi::xml_attribute Xml::setAttribute(pugi::xml_node element, const char* name, std::string_view text)
{
    // An existing attribute of that name is overwritten where it stands, keeping its position
    // among the element's attributes.
    pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute)
        attribute = element.append_attribute(name);
    attribute.set_value(validText(text).c_str());
    return attribute;
}

std::string_view Xml::localName(std::string_view qualifiedName)
{
    // Only the first colon splits, so "a:b:c" has local name "b:c".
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
    // The "xml" prefix is bound without any declaration, so no attribute is looked at.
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
    // Walking from the node outwards returns the nearest declaration, so an inner one hides an
    // outer one; the walk stops at the document node.
    for (pugi::xml_node scope = node; scope && scope.type() == pugi::node_element; scope = scope.parent()) {
        for (pugi::xml_attribute attribute = scope.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            if (declares(attribute.name()))
                return std::string_view(attribute.value());
        }
    }
    // With no default declaration in scope an unprefixed name is in no namespace, reported as "",
    // while an undeclared prefix gives nullopt.
    if (prefix.empty())
        return std::string_view{};
    return std::nullopt;
}

std::optional<std::string> Xml::lookupPrefix(pugi::xml_node node, std::string_view uri)
{
    for (pugi::xml_node scope = node; scope && scope.type() == pugi::node_element; scope = scope.parent()) {
        for (pugi::xml_attribute attribute : scope.attributes()) {
            const std::string_view name = attribute.name();
            // The value is compared first: most attributes are not declarations of `uri` and are
            // skipped without looking at their names.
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
    // An undeclared prefix gives "", the same as no namespace.
    auto uri = lookupNamespace(element, prefixOf(element.name()));
    return uri ? *uri : std::string_view{};
}

std::string_view Xml::namespaceOf(pugi::xml_node element, pugi::xml_attribute attribute)
{
    const std::string_view prefix = prefixOf(attribute.name());
    // An unprefixed attribute is in no namespace even where a default namespace is declared.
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
    // Finds the first colon; without one the whole name is the local name and the prefix is empty.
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
    // The local name must end where `local` does: "sldId" asked about as "sld" fails here.
    if (*p != '\0')
        return false;
    // start - name - 1 leaves out the colon: "p:sld" gives prefix "p".
    const std::string_view prefix = start == name ? std::string_view{} : std::string_view(name, start - name - 1);
    const std::optional<std::string_view> bound = lookupNamespace(element, prefix);
    // An unbound prefix compares as "", so it matches only an empty `uri`.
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
    // Once found, every later element returns at once; returning false only skips subtrees, so the
    // walk still runs to the end of `root`.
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
        // Unprefixed attributes and "xmlns:" declarations are never matched, whatever `uri` is
        // asked for.
        if (localName(attribute.name()) == local && !prefixOf(attribute.name()).empty()
            && prefixOf(attribute.name()) != "xmlns" && namespaceOf(element, attribute) == uri)
            return attribute;
    }
    return {};
}

std::string Xml::qualify(pugi::xml_node context, std::string_view uri, std::string_view local,
                         std::string_view preferredPrefix)
{
    // An existing binding is reused; the default namespace gives the bare local name.
    if (auto prefix = lookupPrefix(context, uri)) {
        if (prefix->empty())
            return std::string(local);
        return *prefix + ":" + std::string(local);
    }
    pugi::xml_node root = context;
    // Climbs to the document element, where a new declaration is in scope for every element of the
    // part.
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
    // Text, comments, CDATA and processing instructions carry no names to rebind and are copied as
    // they are.
    if (source.type() != pugi::node_element) {
        pugi::xml_node copy = before ? parent.insert_copy_before(source, before) : parent.append_copy(source);
        return copy;
    }
    const std::string_view uri = namespaceOf(source);
    const std::string_view local = localName(source.name());
    const std::string_view prefix = prefixOf(source.name());
    std::string name(local);
    if (!uri.empty()) {
        // A source element in no namespace keeps its bare local name.
        name = qualify(parent, uri, local, prefix.empty() ? std::string_view("ns") : prefix);
    }
    pugi::xml_node element = before ? parent.insert_child_before(name.c_str(), before) : parent.append_child(name.c_str());
    for (pugi::xml_attribute attribute : source.attributes()) {
        const std::string_view attributeName = attribute.name();
        // The source's own declarations are dropped; qualify declares at the destination whatever
        // the copied names need.
        if (attributeName == "xmlns" || attributeName.substr(0, 6) == "xmlns:")
            continue;
        const std::string_view attributePrefix = prefixOf(attributeName);
        std::string qualified(attributeName);
        // The "xml" prefix is bound everywhere, so such names keep their form.
        if (!attributePrefix.empty() && attributePrefix != "xml") {
            const std::string_view attributeUri = namespaceOf(source, attribute);
            if (!attributeUri.empty())
                qualified = qualify(element, attributeUri, localName(attributeName), attributePrefix);
        }
        element.append_attribute(qualified.c_str()).set_value(attribute.value());
    }
    // Each child is imported under the new element, so its names are qualified against
    // declarations already in scope at the destination.
    for (pugi::xml_node child : source.children())
        importNode(element, child);
    return element;
}

} // namespace tavisk
