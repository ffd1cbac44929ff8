/*
 * Copies slide masters and layouts from a source presentation into the merge output and moves
 * output slides onto them. importLayout first brings in the layout's master through importMaster,
 * then copies the layout with its master link redirected and lists it in the master's
 * sldLayoutIdLst. Both functions compare a designKey fingerprint with the designs already
 * registered on the MergeTarget, and they remember their results per source in SourceImport, so an
 * equal design is reused instead of being copied again. apply chooses the source layout a slide
 * should use and finally points the slide's layout relationship at the output copy. settleIds
 * keeps creation ids and shape ids unique in each copied part.
 */
#include "merge/native/DesignImporter.h"

#include "merge/automation/AutomationError.h"
#include "merge/native/MergeTarget.h"
#include "merge/native/PartCopier.h"
#include "merge/native/PlaceholderAnchors.h"
#include "merge/native/PresentationDocument.h"
#include "merge/native/SlideFitting.h"
#include "merge/native/SlideParts.h"
#include "merge/package/Namespaces.h"
#include "merge/package/PartNames.h"
#include "merge/package/Xml.h"

#include <algorithm>
#include <set>

namespace tavisk {

namespace {

// Gives an imported master or layout a creation id no other design of the
// output has, and repairs shape ids used twice (LibreOffice writes such
// masters); the first shape with an id keeps it.
void settleIds(MergeTarget& target, pugi::xml_document& xml)
{
    // The creation id is kept when no other design of the output has claimed it; otherwise
    // MergeTarget returns another value, which is written in place.
    if (pugi::xml_node creation = SlideParts::creationId(xml.document_element())) {
        const std::uint32_t wanted = creation.attribute("val").as_uint();
        const std::uint32_t claimed = target.claimDesignCreationId(wanted);
        if (claimed != wanted)
            creation.attribute("val").set_value(claimed);
    }
    // highest is taken over every cNvPr, Fallback copies included, so renumbered ids start above
    // every id in the part.
    std::vector<pugi::xml_node> shapes;
    std::uint32_t highest = 0;
    Xml::forEachElement(xml.document_element(), [&](pugi::xml_node element) {
        if (Xml::is(element, ns::presentationML, "cNvPr")) {
            shapes.push_back(element);
            highest = std::max(highest, element.attribute("id").as_uint());
        }
        return true;
    });
    // seen holds the ids used so far in document order; a repeat gets ++highest. Example: ids 2,
    // 3, 3 with highest 3 become 2, 3, 4.
    std::set<std::uint32_t> seen;
    for (pugi::xml_node shape : shapes) {
        // Shapes of an mc:Fallback repeat those of the mc:Choice before them.
        bool fallback = false;
        // Walks up to the root. A shape with any mc:Fallback ancestor is left alone, because it
        // repeats the ids of its Choice.
        for (pugi::xml_node up = shape.parent(); up && !fallback; up = up.parent())
            fallback = Xml::is(up, ns::markupCompatibility, "Fallback");
        if (fallback)
            continue;
        if (!seen.insert(shape.attribute("id").as_uint()).second)
            shape.attribute("id").set_value(++highest);
    }
}

// Keeps the id of the first slideLayout relationship and changes only its target, so the slide XML
// needs no edit. A slide with no such relationship gets a new one.
void pointSlideAt(PresentationDocument& document, const std::string& slide, const std::string& layout)
{
    Relationships& rels = document.package().rels(slide);
    for (const Relationship& rel : rels.items()) {
        if (rel.type == reltype::slideLayout) {
            rels.retarget(rel.id, layout);
            return;
        }
    }
    rels.add(reltype::slideLayout, layout);
}

// Identifies a part's bytes by size and CRC-32. A part still held as an archive entry uses the
// entry's recorded size and CRC, without reading its bytes here.
std::string mediaKey(const Part& part)
{
    if (const auto* raw = std::get_if<RawEntry>(&part.data))
        return std::to_string(raw->entry.size) + ":" + std::to_string(raw->entry.crc);
    // Otherwise the data is held as a string, and the CRC is computed from it.
    const std::string& bytes = std::get<std::string>(part.data);
    return std::to_string(bytes.size()) + ":" + std::to_string(crc32(bytes));
}

} // namespace

namespace {

// A short fingerprint of a design's canonical text: its length, CRC-32 and a
// 64-bit FNV-1a hash. Equal designs give equal fingerprints; two different
// ones colliding in all three is not a practical concern, and the output need
// not keep every design's text in memory.
std::string fingerprint(std::string_view text)
{
    // The 64-bit FNV-1a step: each byte is XORed into the hash, which is then multiplied by the
    // FNV prime.
    std::uint64_t fnv = 1469598103934665603ull;
    for (unsigned char c : text) {
        fnv ^= c;
        fnv *= 1099511628211ull;
    }
    // The length leads the key, so texts of different sizes never give equal fingerprints.
    return std::to_string(text.size()) + ":" + std::to_string(crc32(text)) + ":" + std::to_string(fnv);
}

} // namespace

// Removes what differs between copies of one design: p14 and a16 creation ids, and the master's
// sldLayoutIdLst, whose entries change as layouts are imported.
std::string DesignImporter::designKey(const PresentationDocument& document, const std::string& part)
{
    const Package& package = document.package();
    pugi::xml_document xml = document.readXml(part);
    std::vector<pugi::xml_node> drop;
    Xml::forEachElement(xml.document_element(), [&](pugi::xml_node element) {
        if (Xml::is(element, ns::p14, "creationId") || Xml::is(element, ns::a16, "creationId")
            || Xml::is(element, ns::presentationML, "sldLayoutIdLst")) {
            drop.push_back(element);
            return false;
        }
        return true;
    });
    // Removal waits until the walk has ended, so the traversal never runs over removed nodes.
    for (pugi::xml_node element : drop)
        element.parent().remove_child(element);
    const Relationships& rels = package.rels(part);
    Xml::forEachElement(xml.document_element(), [&](pugi::xml_node element) {
        for (pugi::xml_attribute attribute : element.attributes()) {
            const std::string_view prefix = Xml::prefixOf(attribute.name());
            // Only prefixed attributes in the officeDocument relationships namespace are
            // rewritten; xmlns declarations are skipped.
            if (prefix.empty() || prefix == "xmlns" || Xml::namespaceOf(element, attribute) != ns::officeRels)
                continue;
            const Relationship* rel = rels.byId(attribute.value());
            // Each relationship id is replaced by what it points at. An external target gives its
            // URI; an internal one gives its relationship type plus the media size and CRC. The
            // same image under another rId, or from another package, therefore gives equal text.
            // An id that cannot be resolved becomes ?.
            std::string value = "?";
            if (rel && rel->external)
                value = "external:" + rel->target;
            else if (rel && package.find(rel->target))
                value = rel->type + "=" + mediaKey(*package.find(rel->target));
            attribute.set_value(value.c_str());
        }
        return true;
    });
    std::string key = Xml::serialize(xml);
    // Relationships that no attribute names (the theme of a master) count too.
    for (const Relationship& rel : rels.items()) {
        if (rel.type == reltype::theme && package.find(rel.target))
            key += "\ntheme:" + designKey(document, package.find(rel.target)->name);
    }
    // Only the fingerprint is kept, not the full serialized text.
    return fingerprint(key);
}

std::string DesignImporter::importMaster(PresentationDocument& output, PresentationDocument& source, const std::string& masterPart)
{
    MergeTarget& target = output.mergeTarget();
    SourceImport& import = target.importFrom(source);
    // Names are case-folded, so references that differ only in case find the same earlier import.
    const std::string folded = PartNames::fold(masterPart);
    if (auto done = import.keptMasters.find(folded); done != import.keptMasters.end())
        return done->second;

    // The same master at another slide size is another design once slides are fitted.
    const SlideSize size = source.slideSize();
    // Example: a 12192000 x 6858000 source gives the key "12192000x6858000", a newline, then the
    // fingerprint. The same master from a 4:3 source is therefore registered as a separate design.
    const std::string key = std::to_string(size.cx) + "x" + std::to_string(size.cy) + "\n" + designKey(source, masterPart);
    if (const std::string* existing = target.designPart(key)) {
        import.keptMasters[folded] = *existing;
        return *existing;
    }

    // A master without a theme is refused before anything is written to the output.
    if (!SlideParts::themeOf(source, masterPart))
        throw AutomationError("the slide master has no theme", source.displayName(), masterPart);
    PartCopier::verifyClosure(source, masterPart, import.verifiedParts);
    // Picks a master part name that the output does not yet use.
    const std::string name = output.package().freeName("/ppt/slideMasters/slideMaster", ".xml");
    PartCopier copier(source, output, target);
    // Layouts, slides and other masters are not copied with the master; importLayout adds layouts
    // as slides need them.
    copier.setDecider([](const Part&, const Relationship& rel) {
        if (rel.type == reltype::slideLayout || rel.type == reltype::slide || rel.type == reltype::slideMaster)
            return RelationshipDecision::drop(); // layouts come one by one as slides need them
        return RelationshipDecision::generic();
    });
    copier.copy(masterPart, name);
    copier.holdXmlInMemory();
    // Each part the copier wrote is fitted to the output's slide size before the master XML is
    // edited below.
    SlideFitting::fitCopiedParts(source, output, copier.copiedParts());
    pugi::xml_document xml = output.readXml(name);
    pugi::xml_node root = xml.document_element();
    // The copied list still names the source's layouts, whose relationships were dropped. It is
    // emptied here, and importLayout refills it one entry at a time.
    pugi::xml_node list = Xml::child(root, ns::presentationML, "sldLayoutIdLst");
    if (!list) {
        // The list sits after p:clrMap in a master.
        pugi::xml_node clrMap = Xml::child(root, ns::presentationML, "clrMap");
        const std::string listName = Xml::qualify(root, ns::presentationML, "sldLayoutIdLst", "p");
        // Without a clrMap, the list is appended at the end.
        list = clrMap ? root.insert_child_after(listName.c_str(), clrMap) : root.append_child(listName.c_str());
    }
    list.remove_children();
    // Ids are settled before writeXml, so the stored master already has unique ids.
    settleIds(target, xml);
    output.writeXml(name, std::move(xml));
    // registerDesign lets later imports with the same key reuse this master.
    target.addMaster(name);
    target.registerDesign(key, name);
    import.keptMasters[folded] = name;
    return name;
}

std::string DesignImporter::importLayout(PresentationDocument& output, PresentationDocument& source, const std::string& layoutPart)
{
    MergeTarget& target = output.mergeTarget();
    SourceImport& import = target.importFrom(source);
    const std::string folded = PartNames::fold(layoutPart);
    if (auto done = import.keptLayouts.find(folded); done != import.keptLayouts.end())
        return done->second;

    const auto sourceMaster = SlideParts::masterOf(source, layoutPart);
    if (!sourceMaster)
        throw AutomationError("the layout has no slide master", source.displayName(), layoutPart);
    PartCopier::verifyClosure(source, layoutPart, import.verifiedParts);
    // The master is imported or found first, because both the layout's key and its master
    // relationship name the output master.
    const std::string master = importMaster(output, source, *sourceMaster);
    // Because the key includes the output master, equal layouts under different masters stay
    // separate copies.
    const std::string key = "layout of " + master + "\n" + designKey(source, layoutPart);
    if (const std::string* existing = target.designPart(key)) {
        import.keptLayouts[folded] = *existing;
        return *existing;
    }

    const std::string name = output.package().freeName("/ppt/slideLayouts/slideLayout", ".xml");
    PartCopier copier(source, output, target);
    // The copy's master relationship is pointed at the output master, and links to other layouts
    // and slides are dropped.
    copier.setDecider([&](const Part&, const Relationship& rel) {
        if (rel.type == reltype::slideMaster)
            return RelationshipDecision::target(master);
        if (rel.type == reltype::slideLayout || rel.type == reltype::slide)
            return RelationshipDecision::drop();
        return RelationshipDecision::generic();
    });
    copier.copy(layoutPart, name);
    copier.holdXmlInMemory();
    SlideFitting::fitCopiedParts(source, output, copier.copiedParts());
    {
        pugi::xml_document layoutXml = output.readXml(name);
        settleIds(target, layoutXml);
        output.writeXml(name, std::move(layoutXml));
    }
    // A layout that had no master relationship in the source gets one here.
    if (!output.package().rels(name).firstOfType(reltype::slideMaster))
        output.package().rels(name).add(reltype::slideMaster, master);

    // Lists the layout in its master through a new relationship and a sldLayoutId with a fresh id.
    // The list is expected to exist, since importMaster creates it.
    const std::string relId = output.package().rels(master).add(reltype::slideLayout, name);
    pugi::xml_document xml = output.readXml(master);
    pugi::xml_node list = Xml::child(xml.document_element(), ns::presentationML, "sldLayoutIdLst");
    pugi::xml_node entry = list.append_child(Xml::qualify(list, ns::presentationML, "sldLayoutId", "p").c_str());
    entry.append_attribute("id").set_value(target.allocateMasterOrLayoutId());
    entry.append_attribute(Xml::qualify(list, ns::officeRels, "id", "r").c_str()).set_value(relId.c_str());
    output.writeXml(master, std::move(xml));

    // Registered after the master's list is updated, so a reused layout is always already listed.
    target.registerDesign(key, name);
    import.keptLayouts[folded] = name;
    return name;
}

void DesignImporter::apply(PresentationDocument& output, const std::string& slidePart, PresentationDocument& source,
                           const std::string& masterPart)
{
    // Same document: nothing is copied, and only a layout of the given master is chosen.
    if (&source == &output) {
        // A design of this very presentation: only the slide's layout changes.
        std::vector<LayoutInfo> candidates;
        for (const std::string& layout : SlideParts::layoutsOf(output, masterPart))
            candidates.push_back(LayoutInfo::read(output, layout));
        LayoutInfo wanted;
        wanted.type = "cust";
        // A slide already on a layout of that master is left unchanged.
        if (auto current = SlideParts::layoutOf(output, slidePart)) {
            if (SlideParts::masterOf(output, *current) == std::optional<std::string>(masterPart))
                return;
            wanted = LayoutInfo::read(output, *current);
        }
        // Candidates are scored against the current layout and the slide's placeholders. Without a
        // current layout, a wanted type of cust is used.
        const auto chosen = chooseLayout(candidates, wanted, placeholdersOf(output, slidePart));
        if (!chosen)
            throw AutomationError("the design has no layouts", output.displayName(), masterPart);
        pointSlideAt(output, slidePart, candidates[*chosen].part);
        return;
    }
    MergeTarget& target = output.mergeTarget();
    const PastedSlide* origin = target.pasted(slidePart);

    std::string sourceLayout;
    // The slide's own source layout is reused only when the slide came from this same source
    // (matched by serial) and that layout belongs to the requested master.
    if (origin && origin->sourceSerial == source.serial() && !origin->sourceLayout.empty()
        && SlideParts::masterOf(source, origin->sourceLayout) == std::optional<std::string>(masterPart)) {
        sourceLayout = origin->sourceLayout;
    } else {
        // Another design: its layout that fits the slide's present layout best.
        std::vector<LayoutInfo> candidates;
        for (const std::string& layout : SlideParts::layoutsOf(source, masterPart))
            candidates.push_back(LayoutInfo::read(source, layout));
        LayoutInfo wanted;
        wanted.type = "cust";
        if (auto current = SlideParts::layoutOf(output, slidePart))
            wanted = LayoutInfo::read(output, *current);
        const auto chosen = chooseLayout(candidates, wanted, placeholdersOf(output, slidePart));
        if (!chosen)
            throw AutomationError("the design has no layouts", source.displayName(), masterPart);
        sourceLayout = candidates[*chosen].part;
    }

    // Imports the layout, or reuses the copy already made, together with its master and theme.
    const std::string layout = importLayout(output, source, sourceLayout);
    // Back on its own design, the slide's placeholders inherit as they did in the source.
    if (origin && origin->sourceSerial == source.serial())
        PlaceholderAnchors::release(origin->placeholders, output, slidePart);
    // The source's text defaults are carried over and pinned on the slide before its layout
    // relationship is switched.
    target.carryTextDefaults(source, slidePart);
    SlideFitting::pinTextDefaults(source, output, slidePart);
    // Retargeting is the last step, so the slide keeps its old layout if any earlier step throws.
    pointSlideAt(output, slidePart, layout);
}

} // namespace tavisk
