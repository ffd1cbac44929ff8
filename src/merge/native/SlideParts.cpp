/*
 * Follows a presentation's relationships (slide to layout, layout to master, master to theme and
 * layouts, presentation to masters) and reads placeholders and slide creation ids. Lookups yield
 * nothing, or skip the entry, when a relationship is missing, external or names no part.
 * chooseLayout picks a layout for a slide from candidates in a fixed order. It tries the same
 * layout type, then the same name ignoring case, then the best positive placeholder score. It then
 * falls back to the first "obj" or "title" layout, and finally index 0.
 */
#include "merge/native/SlideParts.h"

#include "merge/native/PresentationDocument.h"
#include "merge/package/Namespaces.h"
#include "merge/package/PartNames.h"
#include "merge/package/Xml.h"

#include <algorithm>

namespace tavisk {

namespace {

// Uses only the first relationship of the type. Returns nullopt when it is missing, external, has
// an empty target or names no part.
std::optional<std::string> targetOfType(const PresentationDocument& document, const std::string& owner, std::string_view type)
{
    const Package& package = document.package();
    const Relationship* rel = package.rels(owner).firstOfType(type);
    if (!rel || rel->external || rel->target.empty())
        return std::nullopt;
    const Part* part = package.find(rel->target);
    if (!part)
        return std::nullopt;
    return part->name;
}

std::string typeClass(std::string_view type)
{
    // A placeholder with no type counts as body. "subTitle" gives "body", "ctrTitle" gives
    // "title", and any other type, "pic" say, stays itself.
    if (type.empty() || type == "obj" || type == "body" || type == "subTitle")
        return "body";
    if (type == "title" || type == "ctrTitle")
        return "title";
    return std::string(type);
}

// What a placeholder holds, for choosing a layout: a centred title and a
// subtitle are told apart from a title and a body, which they also stand in for.
std::string kindOf(std::string_view type)
{
    // Keeps the two distinct so an exact kind scores above one that only shares its class.
    if (type == "ctrTitle" || type == "subTitle")
        return std::string(type);
    return typeClass(type);
}

// 2: the same kind; 1: a kind that stands in for it; 0: neither.
int affinity(const std::string& wanted, const std::string& offered)
{
    // Wanted "ctrTitle" and offered "title" share class "title" and score 1; "pic" against "body"
    // scores 0.
    if (wanted == offered)
        return 2;
    return typeClass(wanted) == typeClass(offered) ? 1 : 0;
}

bool isFooter(std::string_view type)
{
    // Footer placeholders are left out of placeholder lists, so they never affect layout scores.
    return type == "dt" || type == "ftr" || type == "sldNum" || type == "hdr";
}

std::string lower(std::string text)
{
    return PartNames::fold(text);
}

} // namespace

pugi::xml_node SlideParts::creationId(pugi::xml_node root)
{
    const pugi::xml_node slideData = Xml::child(root, ns::presentationML, "cSld");
    const pugi::xml_node extensions = Xml::child(slideData, ns::presentationML, "extLst");
    // Searches only p:cSld's extLst; a null node when there is none.
    return extensions ? Xml::descendant(extensions, ns::p14, "creationId") : pugi::xml_node();
}

std::vector<pugi::xml_node> SlideParts::placeholderElements(pugi::xml_node root)
{
    std::vector<pugi::xml_node> found;
    // Collects p:ph elements outside text, in document order.
    forEachOutsideText(root, [&](pugi::xml_node element) {
        if (Xml::is(element, ns::presentationML, "ph"))
            found.push_back(element);
        return true;
    });
    return found;
}

std::optional<std::string> SlideParts::layoutOf(const PresentationDocument& document, const std::string& slide)
{
    return targetOfType(document, slide, reltype::slideLayout);
}

std::optional<std::string> SlideParts::masterOf(const PresentationDocument& document, const std::string& layout)
{
    return targetOfType(document, layout, reltype::slideMaster);
}

std::optional<std::string> SlideParts::themeOf(const PresentationDocument& document, const std::string& master)
{
    return targetOfType(document, master, reltype::theme);
}

std::vector<std::string> SlideParts::layoutsOf(const PresentationDocument& document, const std::string& master)
{
    std::vector<std::string> layouts;
    const Package& package = document.package();
    const auto xml = document.xmlView(master);
    const pugi::xml_node list = Xml::child(xml->document_element(), ns::presentationML, "sldLayoutIdLst");
    for (pugi::xml_node entry : Xml::children(list, ns::presentationML, "sldLayoutId")) {
        // Layouts come in sldLayoutIdLst order; entries whose r:id does not resolve to a part are
        // skipped.
        const Relationship* rel = package.rels(master).byId(Xml::attribute(entry, ns::officeRels, "id").value());
        if (rel && !rel->external && package.find(rel->target))
            layouts.push_back(package.find(rel->target)->name);
    }
    return layouts;
}

std::vector<std::string> SlideParts::masters(const PresentationDocument& document)
{
    std::vector<std::string> masters;
    const Package& package = document.package();
    const pugi::xml_node list = Xml::child(document.root(), ns::presentationML, "sldMasterIdLst");
    for (pugi::xml_node entry : Xml::children(list, ns::presentationML, "sldMasterId")) {
        // Master ids resolve against the main part's relationships.
        const Relationship* rel = package.rels(document.mainPart()).byId(Xml::attribute(entry, ns::officeRels, "id").value());
        if (rel && !rel->external && package.find(rel->target))
            masters.push_back(package.find(rel->target)->name);
    }
    return masters;
}

namespace {

std::vector<std::pair<std::string, std::string>> placeholdersIn(const pugi::xml_document& xml)
{
    std::vector<std::pair<std::string, std::string>> found;
    for (pugi::xml_node ph : SlideParts::placeholderElements(xml.document_element())) {
        const std::string_view type = ph.attribute("type").value();
        // Pairs of kind and idx; idx is empty text when the attribute is absent.
        if (!isFooter(type))
            found.emplace_back(kindOf(type), ph.attribute("idx").value());
    }
    return found;
}

} // namespace

std::vector<std::pair<std::string, std::string>> placeholdersOf(const PresentationDocument& document, const std::string& part)
{
    return placeholdersIn(*document.xmlView(part));
}

LayoutInfo LayoutInfo::read(const PresentationDocument& document, const std::string& layout)
{
    LayoutInfo info;
    info.part = layout;
    const auto xml = document.xmlView(layout);
    const pugi::xml_node root = xml->document_element();
    // A layout with no type attribute is treated as "cust".
    info.type = root.attribute("type") ? root.attribute("type").value() : "cust";
    info.name = Xml::child(root, ns::presentationML, "cSld").attribute("name").value();
    info.placeholders = placeholdersIn(*xml);
    return info;
}

std::optional<std::size_t> chooseLayout(const std::vector<LayoutInfo>& candidates, const LayoutInfo& wanted,
                                        const std::vector<std::pair<std::string, std::string>>& slidePlaceholders)
{
    if (candidates.empty())
        return std::nullopt;
    // Type "cust" is never matched by type, so custom layouts go on to name matching.
    if (wanted.type != "cust") {
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (candidates[i].type == wanted.type)
                return i;
        }
    }
    if (!wanted.name.empty()) {
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            // Names compare after PartNames::fold, so case does not matter.
            if (lower(candidates[i].name) == lower(wanted.name))
                return i;
        }
    }
    // Each slide placeholder takes the open candidate placeholder of best affinity and removes it.
    // For example, a slide with ctrTitle and subTitle scores 2+2=4 on a layout offering exactly
    // those. On one offering title, body and pic it scores 1+1-1=1.
    if (!slidePlaceholders.empty()) {
        int bestScore = 0;
        std::optional<std::size_t> best;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            std::vector<std::pair<std::string, std::string>> open = candidates[i].placeholders;
            int score = 0;
            for (const auto& [type, idx] : slidePlaceholders) {
                auto match = open.end();
                int bestAffinity = 0;
                for (auto candidate = open.begin(); candidate != open.end(); ++candidate) {
                    const int a = affinity(type, candidate->first);
                    // Strictly greater, so among equal affinities the earliest open placeholder is
                    // taken.
                    if (a > bestAffinity) {
                        match = candidate;
                        bestAffinity = a;
                    }
                }
                if (match != open.end()) {
                    score += bestAffinity;
                    open.erase(match);
                } else {
                    // A slide placeholder with no match costs 1.
                    score -= 1;
                }
            }
            score -= static_cast<int>(open.size()); // placeholders the slide would leave empty
            // The first candidate is taken whatever its score, later ones only when strictly
            // higher, so ties keep the earliest.
            if (!best || score > bestScore) {
                best = i;
                bestScore = score;
            }
        }
        // A best score of zero or less falls through to the fallback types.
        if (best && bestScore > 0)
            return best;
    }
    for (const char* fallback : {"obj", "title"}) {
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (candidates[i].type == fallback)
                return i;
        }
    }
    // With no type, name, score or fallback match, the first candidate is used.
    return 0;
}

} // namespace tavisk
