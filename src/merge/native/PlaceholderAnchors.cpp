/*
 * Keeps a pasted slide's placeholders where they sat in their source deck. prepare reads and
 * caches the output layout's Design (its placeholders and its master's, stored under the folded
 * part name in the merge target and reread when a part's revision moves) before a paste writes
 * anything. anchor then gives a source frame to each placeholder that has no frame and no
 * output-layout counterpart, writes inherited shrink-on-overflow onto the slide, renumbers
 * clashing indexes and records the prior state. release uses that record, paired by position, to
 * undo these changes.
 */
#include "merge/native/PlaceholderAnchors.h"

#include "merge/automation/AutomationError.h"
#include "merge/native/MergeTarget.h"
#include "merge/native/PresentationDocument.h"
#include "merge/native/SlideParts.h"
#include "merge/package/Namespaces.h"
#include "merge/package/PartNames.h"
#include "merge/package/Xml.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tavisk {

namespace {

// Absent attributes take the defaults shown, so an untyped, unindexed p:ph compares as obj with
// index 0.
struct PlaceholderKey {
    std::string type; // as written; "obj" when absent
    std::string idx;  // as written; "0" when absent
};

PlaceholderKey keyOf(pugi::xml_node ph)
{
    PlaceholderKey key;
    key.type = ph.attribute("type") ? ph.attribute("type").value() : "obj";
    key.idx = ph.attribute("idx") ? ph.attribute("idx").value() : "0";
    return key;
}

bool isTitle(const std::string& type)
{
    return type == "title" || type == "ctrTitle";
}

bool isFooter(const std::string& type)
{
    return type == "dt" || type == "ftr" || type == "sldNum" || type == "hdr";
}

// Whether a slide placeholder inherits from `candidate` of its layout.
bool inheritsFrom(const PlaceholderKey& slide, const PlaceholderKey& candidate)
{
    // Titles match either title type, so a ctrTitle takes a layout title; footers match by exact
    // type; all other placeholders match by idx, but never a title or footer that shares that
    // index.
    if (isTitle(slide.type))
        return isTitle(candidate.type);
    if (isFooter(slide.type))
        return candidate.type == slide.type;
    return candidate.idx == slide.idx && !isTitle(candidate.type) && !isFooter(candidate.type);
}

// The master placeholder a layout placeholder of this kind inherits from.
bool masterCounterpart(const PlaceholderKey& slide, const PlaceholderKey& candidate)
{
    // Unlike inheritsFrom, idx plays no part here: each placeholder that is neither a title nor a
    // footer maps to the master's first body.
    if (isTitle(slide.type))
        return isTitle(candidate.type);
    if (isFooter(slide.type))
        return candidate.type == slide.type;
    return candidate.type == "body";
}

// The p:ph of a shape, in its non-visual properties, which come first.
pugi::xml_node placeholderOf(pugi::xml_node shape)
{
    pugi::xml_node nv = shape.first_child();
    while (nv && nv.type() != pugi::node_element)
        nv = nv.next_sibling();
    return Xml::child(Xml::child(nv, ns::presentationML, "nvPr"), ns::presentationML, "ph");
}

// A placeholder shape with what matching needs of it.
struct Placeholder {
    pugi::xml_node shape;
    PlaceholderKey key;
};

// Shapes that may hold a frame in p:spPr (shapes, pictures, connectors) and are placeholders.
std::vector<Placeholder> placeholderShapes(pugi::xml_node tree)
{
    std::vector<Placeholder> shapes;
    // Only the outer shape is taken. Other elements return true and are walked into, so
    // placeholders nested in groups are collected as well.
    Xml::forEachElement(tree, [&](pugi::xml_node element) {
        if (Xml::is(element, ns::presentationML, "sp") || Xml::is(element, ns::presentationML, "pic")
            || Xml::is(element, ns::presentationML, "cxnSp")) {
            if (pugi::xml_node ph = placeholderOf(element))
                shapes.push_back({element, keyOf(ph)});
            return false; // shapes hold no shapes: their text is not searched
        }
        return true;
    });
    return shapes;
}

pugi::xml_node frameOf(pugi::xml_node shape)
{
    return Xml::child(Xml::child(shape, ns::presentationML, "spPr"), ns::drawingML, "xfrm");
}

pugi::xml_node shapeTree(const pugi::xml_document& xml)
{
    return Xml::child(Xml::child(xml.document_element(), ns::presentationML, "cSld"), ns::presentationML, "spTree");
}

template <typename Match>
pugi::xml_node findShape(const std::vector<Placeholder>& candidates, const PlaceholderKey& key, Match match)
{
    for (const Placeholder& candidate : candidates) {
        if (match(key, candidate.key))
            return candidate.shape;
    }
    return {};
}

pugi::xml_node autofitOf(pugi::xml_node shape)
{
    const pugi::xml_node bodyPr = Xml::child(Xml::child(shape, ns::presentationML, "txBody"), ns::drawingML, "bodyPr");
    // Returns the first of the three autofit choices found in bodyPr, or an empty node when none
    // is stated.
    for (const char* choice : {"normAutofit", "noAutofit", "spAutoFit"}) {
        if (pugi::xml_node found = Xml::child(bodyPr, ns::drawingML, choice))
            return found;
    }
    return {};
}

} // namespace

// Keeps shared ownership of the layout and master documents because the Placeholder entries hold
// pugi nodes that point into them. The revisions record which version of each part those entries
// were read from.
struct PlaceholderAnchors::Design {
    std::shared_ptr<const pugi::xml_document> layoutXml;
    std::shared_ptr<const pugi::xml_document> masterXml;
    std::vector<Placeholder> layout;
    std::vector<Placeholder> master;
    std::uint64_t layoutRevision = 0;
    std::uint64_t masterRevision = 0;

    // layoutXml is declared before layout, so it is set before placeholderShapes dereferences it
    // in this initializer list.
    Design(const PresentationDocument& document, const std::string& layoutPart)
        : layoutXml(document.xmlView(layoutPart))
        , layout(placeholderShapes(shapeTree(*layoutXml)))
        , layoutRevision(revisionOf(document, layoutPart))
    {
        if (const std::optional<std::string> masterPart = SlideParts::masterOf(document, layoutPart)) {
            masterXml = document.xmlView(*masterPart);
            master = placeholderShapes(shapeTree(*masterXml));
            masterRevision = revisionOf(document, *masterPart);
        }
    }

    static std::uint64_t revisionOf(const PresentationDocument& document, const std::string& part)
    {
        const Part* found = document.package().find(part);
        return found ? found->revision : 0;
    }

    bool current(const PresentationDocument& document, const std::string& layoutPart) const
    {
        if (revisionOf(document, layoutPart) != layoutRevision)
            return false;
        const std::optional<std::string> masterPart = SlideParts::masterOf(document, layoutPart);
        // The design is stale when the layout's revision moved, a master appeared or went away, or
        // the master's revision moved. With no master both then and now, it is current.
        return masterPart ? masterXml && revisionOf(document, *masterPart) == masterRevision : !masterXml;
    }
};

namespace {

// The design of an output layout, read once for the slides pasted onto it.
std::shared_ptr<const PlaceholderAnchors::Design> outputDesign(PresentationDocument& output, const std::string& layoutPart)
{
    // This is a reference into the cache, so assigning a new Design replaces the stale entry for
    // every later slide on this layout.
    auto& known = output.mergeTarget().anchorDesigns[PartNames::fold(layoutPart)];
    if (!known || !known->current(output, layoutPart))
        known = std::make_shared<const PlaceholderAnchors::Design>(output, layoutPart);
    return known;
}

// Text that overflows a placeholder shrinks when its design says so. A
// placeholder that leaves the choice to its layout and master gets the design's
// "shrink on overflow" written on itself, as not every reader follows it down
// the inheritance. Returns whether the slide changed.
bool settleAutofit(const std::vector<Placeholder>& slideShapes, const PlaceholderAnchors::Design& design)
{
    bool changed = false;
    for (const Placeholder& placeholder : slideShapes) {
        const pugi::xml_node shape = placeholder.shape;
        pugi::xml_node bodyPr = Xml::child(Xml::child(shape, ns::presentationML, "txBody"), ns::drawingML, "bodyPr");
        if (!bodyPr || autofitOf(shape) || isFooter(placeholder.key.type))
            continue;
        // The layout decides first, and the master is asked only when the layout placeholder
        // states no choice or is absent. Only an inherited normAutofit is copied, and it is
        // written as a bare element without the inherited attributes.
        pugi::xml_node inherited = autofitOf(findShape(design.layout, placeholder.key, inheritsFrom));
        if (!inherited && design.masterXml)
            inherited = autofitOf(findShape(design.master, placeholder.key, masterCounterpart));
        if (!inherited || Xml::localName(inherited.name()) != "normAutofit")
            continue;
        // After a text warp, before 3-D and extensions.
        pugi::xml_node warp = Xml::child(bodyPr, ns::drawingML, "prstTxWarp");
        const std::string name = Xml::qualify(bodyPr, ns::drawingML, "normAutofit", "a");
        if (warp)
            bodyPr.insert_child_after(name.c_str(), warp);
        else
            bodyPr.prepend_child(name.c_str());
        changed = true;
    }
    return changed;
}

// There is one entry per placeholder, in the order placeholderShapes returns them; release relies
// on that order to pair entries with shapes.
PlaceholderAnchors::Originals originalsOf(const std::vector<Placeholder>& shapes)
{
    PlaceholderAnchors::Originals originals;
    originals.reserve(shapes.size());
    for (const Placeholder& placeholder : shapes) {
        PlaceholderAnchors::Original original;
        original.frame = static_cast<bool>(frameOf(placeholder.shape));
        original.autofit = static_cast<bool>(autofitOf(placeholder.shape));
        if (const pugi::xml_attribute idx = placeholderOf(placeholder.shape).attribute("idx"))
            original.idx = idx.value();
        originals.push_back(std::move(original));
    }
    return originals;
}

} // namespace

int PlaceholderAnchors::anchor(const PresentationDocument& source, const std::string& sourceLayout, PresentationDocument& output,
                               const std::string& outputSlide, Originals& originals)
{
    // Without a layout nothing is anchored, but originals are still recorded so that a later
    // release has a matching list.
    const std::optional<std::string> outputLayout = SlideParts::layoutOf(output, outputSlide);
    if (!outputLayout) {
        originals = originalsOf(placeholderShapes(shapeTree(*output.xmlView(outputSlide))));
        return 0;
    }
    // A parsed copy is edited. finish writes it back only when something changed; otherwise it
    // hands the copy to the package through keepParsed, without writing.
    pugi::xml_document slide = output.readXml(outputSlide);
    const std::vector<Placeholder> shapes = placeholderShapes(shapeTree(slide));
    originals = originalsOf(shapes);
    const std::shared_ptr<const Design> outputLayoutDesign = outputDesign(output, *outputLayout);
    const Design& design = *outputLayoutDesign;
    const bool autofitChanged = settleAutofit(shapes, design);
    auto finish = [&](bool changed) {
        if (changed)
            output.writeXml(outputSlide, std::move(slide));
        else
            output.package().keepParsed(outputSlide, std::move(slide));
    };
    if (sourceLayout.empty() || !source.package().find(sourceLayout)) {
        finish(autofitChanged);
        return 0;
    }
    std::vector<const Placeholder*> unmatched;
    std::set<std::string> layoutIndexes;
    // nextIndex ends one above the highest numeric idx on the layout and the slide: layout indexes
    // 1, 10 and 11 with a slide idx of 13 give 14. Text that is not a number reads as 0, and
    // values at or above 0x7FFFFFFF are ignored.
    unsigned long nextIndex = 1;
    auto reserve = [&](const std::string& idx) {
        const unsigned long value = std::strtoul(idx.c_str(), nullptr, 10);
        if (value < 0x7FFFFFFFul)
            nextIndex = std::max(nextIndex, value + 1);
    };
    for (const Placeholder& placeholder : design.layout) {
        layoutIndexes.insert(placeholder.key.idx);
        reserve(placeholder.key.idx);
    }
    for (const Placeholder& placeholder : shapes) {
        reserve(placeholder.key.idx);
        pugi::xml_node spPr = Xml::child(placeholder.shape, ns::presentationML, "spPr");
        // A placeholder needs anchoring only when it has an spPr to hold a frame, no frame of its
        // own, and no layout counterpart to inherit one from.
        if (spPr && !frameOf(placeholder.shape) && !findShape(design.layout, placeholder.key, inheritsFrom))
            unmatched.push_back(&placeholder);
    }
    if (unmatched.empty()) {
        finish(autofitChanged);
        return 0;
    }

    // The source's layout and master stay behind in the source and were not
    // checked before the copy. When they cannot be read they have no frames
    // to give, and the placeholders stay as they are: a paste failing here,
    // with its parts already in the output, would leave them there half done.
    std::optional<Design> readable;
    try {
        readable.emplace(source, sourceLayout);
    } catch (const AutomationError&) {
        finish(autofitChanged);
        return 0;
    }
    const Design& origin = *readable;
    int anchored = 0;
    for (const Placeholder* placeholder : unmatched) {
        const PlaceholderKey& key = placeholder->key;
        // The source layout's matching frame is preferred and the source master's counterpart is
        // the fallback. A placeholder with neither stays as it is.
        pugi::xml_node frame = frameOf(findShape(origin.layout, key, inheritsFrom));
        if (!frame && origin.masterXml)
            frame = frameOf(findShape(origin.master, key, masterCounterpart));
        if (!frame)
            continue;
        pugi::xml_node spPr = Xml::child(placeholder->shape, ns::presentationML, "spPr");
        // spPr's current first child is passed as the insertion point, as xfrm comes first in
        // spPr.
        Xml::importNode(spPr, frame, spPr.first_child());
        // At this point the placeholder had no layout match, so any layout placeholder with the
        // same idx must be a title or footer. For example, a body with idx 12 on a layout whose
        // slide number uses 12 takes nextIndex instead, and each renumbered placeholder takes the
        // next value.
        if (!isTitle(key.type) && !isFooter(key.type) && layoutIndexes.count(key.idx)) {
            pugi::xml_node ph = placeholderOf(placeholder->shape);
            (ph.attribute("idx") ? ph.attribute("idx") : ph.append_attribute("idx")).set_value(std::to_string(nextIndex++).c_str());
        }
        ++anchored;
    }
    // The slide is written if a frame was copied or autofit was settled, but the returned count
    // covers frames only.
    finish(anchored || autofitChanged);
    return anchored;
}

void PlaceholderAnchors::release(const Originals& originals, PresentationDocument& output, const std::string& outputSlide)
{
    pugi::xml_document slide = output.readXml(outputSlide);
    const std::vector<Placeholder> shapes = placeholderShapes(shapeTree(slide));
    // A different count means the slide changed after anchor, so pairing by position would be
    // wrong.
    if (shapes.size() != originals.size()) {
        output.package().keepParsed(outputSlide, std::move(slide));
        return; // not the slide as pasted: nothing to undo
    }
    bool changed = false;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Original& original = originals[i];
        pugi::xml_node ph = placeholderOf(shapes[i].shape);
        pugi::xml_attribute idx = ph.attribute("idx");
        // The index is restored whenever its presence or value differs: it is set to the recorded
        // value, added back if it is now missing, or removed if there was none.
        if (static_cast<bool>(idx) != original.idx.has_value() || (idx && original.idx != idx.value())) {
            if (original.idx)
                (idx ? idx : ph.append_attribute("idx")).set_value(original.idx->c_str());
            else
                ph.remove_attribute(idx);
            changed = true;
        }
        // Any autofit element found is removed when the placeholder had none as pasted, whether
        // anchor or a later step added it.
        if (!original.autofit) {
            if (pugi::xml_node autofit = autofitOf(shapes[i].shape)) {
                autofit.parent().remove_child(autofit);
                changed = true;
            }
        }
        if (!original.frame) {
            if (pugi::xml_node frame = frameOf(shapes[i].shape)) {
                frame.parent().remove_child(frame);
                changed = true;
            }
        }
    }
    if (changed)
        output.writeXml(outputSlide, std::move(slide));
    else
        output.package().keepParsed(outputSlide, std::move(slide));
}

// An empty layout name does nothing. Otherwise, reading the design here lets an unreadable layout
// throw before the paste writes anything.
void PlaceholderAnchors::prepare(PresentationDocument& output, const std::string& layoutPart)
{
    if (!layoutPart.empty())
        outputDesign(output, layoutPart);
}

} // namespace tavisk
