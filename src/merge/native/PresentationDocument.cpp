/*
 * Wraps one open package as a presentation. The main part's p:presentation is parsed once into
 * m_presentation, edited in place by the size, slide-number and child accessors, and written back
 * by commitPresentationXml after its children are put into schema order. The slide list and each
 * part's look are read lazily and cached; looks are keyed by folded part name and reread when that
 * part's revision changes. The merge target is made on first use, which also calls
 * DocumentProperties::watchSlides.
 */
#include "merge/native/PresentationDocument.h"

#include "merge/automation/AutomationError.h"
#include "merge/native/MergeTarget.h"
#include "merge/native/NativeSession.h"
#include "merge/package/Namespaces.h"
#include "merge/package/PartNames.h"
#include "merge/package/Xml.h"

#include <algorithm>
#include <atomic>
#include <array>

namespace tavisk {

namespace {

// This is the order the schema gives the children of p:presentation; presentationChild and
// orderPresentationChildren both rank by it.
constexpr std::array<std::string_view, 15> childOrder{
    "sldMasterIdLst", "notesMasterIdLst", "handoutMasterIdLst", "sldIdLst", "sldSz",
    "notesSz", "smartTags", "embeddedFontLst", "custShowLst", "photoAlbum",
    "custDataLst", "kinsoku", "defaultTextStyle", "modifyVerifier", "extLst"};

std::size_t rankOf(pugi::xml_node node)
{
    const auto local = Xml::localName(node.name());
    const auto it = std::find(childOrder.begin(), childOrder.end(), local);
    // A name missing from the list ranks with extLst, the last rank, so unknown elements sort to
    // the end.
    return it == childOrder.end() ? childOrder.size() - 1 : static_cast<std::size_t>(it - childOrder.begin());
}

} // namespace

PresentationDocument::PresentationDocument(NativeSession& session, std::shared_ptr<Package> package, std::filesystem::path file)
    : m_session(session)
    , m_package(std::move(package))
    , m_file(std::move(file))
    , m_openedFrom(m_file)
{
    // The counter is atomic so that documents opened on different threads still get distinct
    // serials; the first serial is 1.
    static std::atomic<std::uint64_t> nextSerial{1};
    m_serial = nextSerial++;
    m_mainPart = m_package->mainPartName();
    m_presentation = m_package->readXml(m_mainPart);
    if (!Xml::is(root(), ns::presentationML, "presentation"))
        throw AutomationError("not a presentation: the main part holds no p:presentation", displayName(), m_mainPart);
}

PresentationDocument::~PresentationDocument() = default;

std::string PresentationDocument::displayName() const
{
    return m_file.empty() ? std::string("(new presentation)") : m_file.string();
}

namespace {

// Walks the slide id list, calling `visit` for each entry whose relationship
// names a part inside the package, with that part's name; stops when `visit`
// returns false. A part that is missing is still listed, so that the slide
// fails where it is used and is reported instead of vanishing.
template <typename Visit>
void forEachSlide(const PresentationDocument& document, Visit visit)
{
    const Package& package = document.package();
    const pugi::xml_node idList = Xml::child(document.root(), ns::presentationML, "sldIdLst");
    const Relationships& rels = package.rels(document.mainPart());
    // The relationship id's qualified name as bound at the list; an entry that
    // declares namespaces of its own is read the long way.
    std::string qualifiedId;
    if (idList) {
        // A default namespace (empty prefix) or no binding leaves qualifiedId empty, so every
        // entry is then read through the namespace-aware lookup.
        if (auto prefix = Xml::lookupPrefix(idList, ns::officeRels); prefix && !prefix->empty())
            qualifiedId = *prefix + ":id";
    }
    auto relIdOf = [&](pugi::xml_node entry) {
        if (qualifiedId.empty())
            return Xml::attribute(entry, ns::officeRels, "id");
        // An entry with any xmlns attribute may rebind the prefix, so the quick lookup by
        // qualified name is not used for that entry.
        for (pugi::xml_attribute attribute : entry.attributes()) {
            if (std::string_view(attribute.name()).substr(0, 5) == "xmlns")
                return Xml::attribute(entry, ns::officeRels, "id");
        }
        if (pugi::xml_attribute attribute = entry.attribute(qualifiedId.c_str()))
            return attribute;
        return Xml::attribute(entry, ns::officeRels, "id");
    };
    for (pugi::xml_node entry : Xml::children(idList, ns::presentationML, "sldId")) {
        const char* relId = relIdOf(entry).value();
        const Relationship* rel = rels.byId(relId);
        // Entries whose relationship is unknown, external or has no target are skipped, as they
        // name no part of the package.
        if (!rel || rel->external || rel->target.empty())
            continue;
        const Part* part = package.find(rel->target);
        // The package's own name for the part is passed when the part exists, else the target as
        // written, so a missing slide is still listed.
        if (!visit(entry, part ? part->name : rel->target, relId))
            return;
    }
}

} // namespace

std::vector<SlideRef> PresentationDocument::slides() const
{
    return slideList();
}

const std::vector<SlideRef>& PresentationDocument::slideList() const
{
    // Read once and kept until the list changes: the engine asks for slide j
    // of a source once per slide, and a deck may list thousands.
    if (!m_slideList) {
        std::vector<SlideRef> list;
        forEachSlide(*this, [&](pugi::xml_node entry, const std::string& part, const char* relId) {
            // The p:sldId id is narrowed to 32 bits, and a missing attribute gives 0.
            list.push_back(SlideRef{part, static_cast<std::uint32_t>(entry.attribute("id").as_ullong()), relId});
            return true;
        });
        m_slideList = std::move(list);
    }
    return *m_slideList;
}

std::size_t PresentationDocument::slideCount() const
{
    return slideList().size();
}

std::optional<SlideRef> PresentationDocument::slideAt(std::size_t index) const
{
    const std::vector<SlideRef>& list = slideList();
    // An index past the end gives nullopt rather than throwing.
    if (index >= list.size())
        return std::nullopt;
    return list[index];
}

SlideSize PresentationDocument::slideSize() const
{
    const pugi::xml_node size = Xml::child(root(), ns::presentationML, "sldSz");
    SlideSize result{size.attribute("cx").as_llong(), size.attribute("cy").as_llong()};
    // A missing sldSz or a non-positive dimension yields the blank template's default size, never
    // a zero size.
    if (result.cx <= 0 || result.cy <= 0)
        return BlankTemplate::defaultSize;
    return result;
}

SlideSize PresentationDocument::notesSize() const
{
    const pugi::xml_node size = Xml::child(root(), ns::presentationML, "notesSz");
    SlideSize result{size.attribute("cx").as_llong(), size.attribute("cy").as_llong()};
    if (result.cx <= 0 || result.cy <= 0)
        return BlankTemplate::defaultNotesSize;
    return result;
}

void PresentationDocument::setSlideSize(SlideSize size)
{
    pugi::xml_node node = presentationChild("sldSz", true);
    // All attributes are removed, including any beyond cx and cy, so the element ends up with
    // exactly the two new values.
    node.remove_attributes();
    node.append_attribute("cx").set_value(static_cast<long long>(size.cx));
    node.append_attribute("cy").set_value(static_cast<long long>(size.cy));
}

void PresentationDocument::setNotesSize(SlideSize size)
{
    pugi::xml_node node = presentationChild("notesSz", true);
    node.remove_attributes();
    node.append_attribute("cx").set_value(static_cast<long long>(size.cx));
    node.append_attribute("cy").set_value(static_cast<long long>(size.cy));
}

std::int32_t PresentationDocument::firstSlideNumber() const
{
    return root().attribute("firstSlideNum").as_int(1);
}

void PresentationDocument::setFirstSlideNumber(std::int32_t number)
{
    pugi::xml_attribute attribute = root().attribute("firstSlideNum");
    // The value 1 is stored by removing the attribute, since an absent firstSlideNum reads as 1.
    if (number == 1) {
        if (attribute)
            root().remove_attribute(attribute);
        return;
    }
    if (!attribute)
        attribute = root().append_attribute("firstSlideNum");
    attribute.set_value(number);
}

std::string PresentationDocument::pName(std::string_view local) const
{
    return Xml::qualify(root(), ns::presentationML, local, "p");
}

std::string PresentationDocument::rName(std::string_view local) const
{
    return Xml::qualify(root(), ns::officeRels, local, "r");
}

pugi::xml_node PresentationDocument::presentationChild(std::string_view local, bool create)
{
    if (pugi::xml_node existing = Xml::child(root(), ns::presentationML, local))
        return existing;
    if (!create)
        return {};
    // The new element goes before the first element child ranked after it: creating notesSz (rank
    // 5) among sldIdLst, sldSz and defaultTextStyle puts it before defaultTextStyle. A name not in
    // childOrder gets rank 15, which no child exceeds, so it is appended.
    const auto wanted = std::find(childOrder.begin(), childOrder.end(), local);
    const std::size_t rank = static_cast<std::size_t>(wanted - childOrder.begin());
    const std::string name = pName(local);
    for (pugi::xml_node child : root().children()) {
        if (child.type() == pugi::node_element && rankOf(child) > rank)
            return root().insert_child_before(name.c_str(), child);
    }
    return root().append_child(name.c_str());
}

void PresentationDocument::orderPresentationChildren()
{
    // Only elements are moved. Appending each one in stable-sorted order rebuilds their sequence
    // at the end of the root, leaves non-element nodes ahead of them and keeps unknown elements in
    // their relative order.
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child : root().children()) {
        if (child.type() == pugi::node_element)
            children.push_back(child);
    }
    std::stable_sort(children.begin(), children.end(),
                     [](pugi::xml_node a, pugi::xml_node b) { return rankOf(a) < rankOf(b); });
    for (pugi::xml_node child : children)
        root().append_move(child);
}

void PresentationDocument::commitPresentationXml()
{
    // Ordering first puts children added with append_child, or found out of order, into schema
    // sequence before the part is written.
    orderPresentationChildren();
    m_package->writeXml(m_mainPart, m_presentation);
}

MergeTarget& PresentationDocument::mergeTarget()
{
    // The merge target is created once per document, and the slide watch is registered only with
    // that first creation.
    if (!m_mergeTarget) {
        m_mergeTarget = std::make_unique<MergeTarget>(*this);
        DocumentProperties::watchSlides(*this);
    }
    return *m_mergeTarget;
}

const PresentationDocument::Look& PresentationDocument::look(const std::string& part) const
{
    const Part* found = m_package->find(part);
    // A missing part throws rather than giving an empty look.
    if (!found)
        throw AutomationError("is missing", displayName(), part);
    auto [entry, added] = m_looks.try_emplace(PartNames::fold(found->name));
    auto& [revision, look] = entry->second;
    // The look is recomputed when the entry is new or the part's revision moved. Resetting to
    // Look{} first keeps an old colour override from surviving when the part no longer has one.
    if (added || revision != found->revision) {
        const auto xml = xmlView(part);
        const pugi::xml_node root = xml->document_element();
        look = Look{};
        // The override mapping is copied into a document of its own so that it can be serialized
        // alone.
        if (pugi::xml_node map = Xml::descendant(Xml::child(root, ns::presentationML, "clrMapOvr"), ns::drawingML,
                                                 "overrideClrMapping")) {
            pugi::xml_document copy;
            copy.append_copy(map);
            look.colourOverride = Xml::serialize(copy);
        }
        // ownBackground records whether the part's cSld states its own bg.
        look.ownBackground = static_cast<bool>(Xml::child(Xml::child(root, ns::presentationML, "cSld"), ns::presentationML, "bg"));
        revision = found->revision;
    }
    return look;
}

} // namespace tavisk
