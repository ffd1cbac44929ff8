#pragma once

#include "merge/package/Namespaces.h"
#include "merge/package/Xml.h"

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavisk {

class PresentationDocument;

// Following a slide to the parts it is shown with: slide -> layout -> master -> theme.
struct SlideParts {
    static std::optional<std::string> layoutOf(const PresentationDocument& document, const std::string& slide);
    static std::optional<std::string> masterOf(const PresentationDocument& document, const std::string& layout);
    static std::optional<std::string> themeOf(const PresentationDocument& document, const std::string& master);
    // The layouts a master lists, in its order.
    static std::vector<std::string> layoutsOf(const PresentationDocument& document, const std::string& master);
    // The masters presentation.xml lists, in its order.
    static std::vector<std::string> masters(const PresentationDocument& document);
    // The p14:creationId element of a slide, layout or master (`root` is its
    // document element): it sits in the extension list of p:cSld, so the shape
    // tree is not searched.
    static pugi::xml_node creationId(pugi::xml_node root);
    // The p:ph elements below `root`, in document order.
    static std::vector<pugi::xml_node> placeholderElements(pugi::xml_node root);

    // Visits the elements below and including `root` in document order, as
    // Xml::forEachElement does, but not inside text bodies, shape properties and
    // shape styles (p:txBody, p:spPr, p:style): most of a slide, and nothing in
    // them names a shape, a placeholder or a shape's id.
    template <typename Visitor>
    static void forEachOutsideText(pugi::xml_node root, Visitor&& visit)
    {
        Xml::forEachElement(root, [&](pugi::xml_node element) {
            const std::string_view local = Xml::localName(element.name());
            if ((local == "txBody" || local == "spPr" || local == "style")
                && Xml::namespaceOf(element) == ns::presentationML)
                return false;
            return visit(element);
        });
    }
};

// What a layout is, as far as choosing one for a slide goes.
struct LayoutInfo {
    std::string part;
    std::string type; // ST_SlideLayoutType, "cust" when absent
    std::string name;
    std::vector<std::pair<std::string, std::string>> placeholders; // (kind, idx); kinds: title, ctrTitle, body, subTitle, pic, ...

    static LayoutInfo read(const PresentationDocument& document, const std::string& layout);
};

// Placeholders of a slide as (kind, idx), footers left out.
std::vector<std::pair<std::string, std::string>> placeholdersOf(const PresentationDocument& document, const std::string& part);

// Chooses the layout of `candidates` for a slide: the same layout type, else the
// same name, else the best match of placeholders (a placeholder of the same kind
// counts more than one that stands in for it: a title and a body go to Title and
// Content rather than to Title Slide), else Title and Content,
// Title, or the first. Returns an index into `candidates`; nothing when empty.
std::optional<std::size_t> chooseLayout(const std::vector<LayoutInfo>& candidates, const LayoutInfo& wanted,
                                        const std::vector<std::pair<std::string, std::string>>& slidePlaceholders);

} // namespace tavisk
