#include "merge/native/PlaceholderAnchors.h"

#include "merge/native/PresentationDocument.h"
#include "merge/native/SlideParts.h"
#include "merge/package/Namespaces.h"
#include "merge/package/Xml.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

namespace tavisk {

namespace {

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
    if (isTitle(slide.type))
        return isTitle(candidate.type);
    if (isFooter(slide.type))
        return candidate.type == slide.type;
    return candidate.idx == slide.idx && !isTitle(candidate.type) && !isFooter(candidate.type);
}

// The master placeholder a layout placeholder of this kind inherits from.
bool masterCounterpart(const PlaceholderKey& slide, const PlaceholderKey& candidate)
{
    if (isTitle(slide.type))
        return isTitle(candidate.type);
    if (isFooter(slide.type))
        return candidate.type == slide.type;
    return candidate.type == "body";
}

pugi::xml_node placeholderOf(pugi::xml_node shape)
{
    for (pugi::xml_node nv : shape.children()) {
        if (pugi::xml_node nvPr = Xml::child(nv, ns::presentationML, "nvPr"))
            return Xml::child(nvPr, ns::presentationML, "ph");
    }
    return {};
}

// Shapes that may hold a frame in p:spPr: shapes, pictures, connectors.
std::vector<pugi::xml_node> placeholderShapes(pugi::xml_node tree)
{
    std::vector<pugi::xml_node> shapes;
    Xml::forEachElement(tree, [&](pugi::xml_node element) {
        if (Xml::is(element, ns::presentationML, "sp") || Xml::is(element, ns::presentationML, "pic")
            || Xml::is(element, ns::presentationML, "cxnSp")) {
            if (placeholderOf(element))
                shapes.push_back(element);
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
pugi::xml_node findShape(pugi::xml_node tree, const PlaceholderKey& key, Match match)
{
    for (pugi::xml_node shape : placeholderShapes(tree)) {
        if (match(key, keyOf(placeholderOf(shape))))
            return shape;
    }
    return {};
}

pugi::xml_node autofitOf(pugi::xml_node shape)
{
    const pugi::xml_node bodyPr = Xml::child(Xml::child(shape, ns::presentationML, "txBody"), ns::drawingML, "bodyPr");
    for (const char* choice : {"normAutofit", "noAutofit", "spAutoFit"}) {
        if (pugi::xml_node found = Xml::child(bodyPr, ns::drawingML, choice))
            return found;
    }
    return {};
}

// Text that overflows a placeholder shrinks when its design says so. A
// placeholder that leaves the choice to its layout and master gets the design's
// "shrink on overflow" written on itself, as not every reader follows it down
// the inheritance. Returns whether the slide changed.
bool settleAutofit(pugi::xml_node slideTree, const PresentationDocument& output, const std::string& outputLayout)
{
    const auto layout = output.xmlView(outputLayout);
    std::shared_ptr<const pugi::xml_document> master;
    if (const std::optional<std::string> masterPart = SlideParts::masterOf(output, outputLayout))
        master = output.xmlView(*masterPart);
    bool changed = false;
    for (pugi::xml_node shape : placeholderShapes(slideTree)) {
        const PlaceholderKey key = keyOf(placeholderOf(shape));
        pugi::xml_node bodyPr = Xml::child(Xml::child(shape, ns::presentationML, "txBody"), ns::drawingML, "bodyPr");
        if (!bodyPr || autofitOf(shape) || isFooter(key.type))
            continue;
        pugi::xml_node inherited = autofitOf(findShape(shapeTree(*layout), key, inheritsFrom));
        if (!inherited && master)
            inherited = autofitOf(findShape(shapeTree(*master), key, masterCounterpart));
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

PlaceholderAnchors::Originals originalsOf(pugi::xml_node slideTree)
{
    PlaceholderAnchors::Originals originals;
    for (pugi::xml_node shape : placeholderShapes(slideTree)) {
        PlaceholderAnchors::Original original;
        original.frame = static_cast<bool>(frameOf(shape));
        original.autofit = static_cast<bool>(autofitOf(shape));
        if (const pugi::xml_attribute idx = placeholderOf(shape).attribute("idx"))
            original.idx = idx.value();
        originals.push_back(std::move(original));
    }
    return originals;
}

} // namespace

int PlaceholderAnchors::anchor(const PresentationDocument& source, const std::string& sourceLayout, PresentationDocument& output,
                               const std::string& outputSlide, Originals& originals)
{
    const std::optional<std::string> outputLayout = SlideParts::layoutOf(output, outputSlide);
    if (!outputLayout) {
        originals = originalsOf(shapeTree(*output.xmlView(outputSlide)));
        return 0;
    }
    pugi::xml_document slide = output.readXml(outputSlide);
    originals = originalsOf(shapeTree(slide));
    const bool autofitChanged = settleAutofit(shapeTree(slide), output, *outputLayout);
    if (sourceLayout.empty() || !source.package().find(sourceLayout)) {
        if (autofitChanged)
            output.writeXml(outputSlide, std::move(slide));
        else
            output.package().keepParsed(outputSlide, std::move(slide));
        return 0;
    }
    const std::vector<pugi::xml_node> shapes = placeholderShapes(shapeTree(slide));
    std::vector<pugi::xml_node> unmatched;
    std::set<std::string> layoutIndexes;
    unsigned long nextIndex = 1;
    auto reserve = [&](const std::string& idx) {
        const unsigned long value = std::strtoul(idx.c_str(), nullptr, 10);
        if (value < 0x7FFFFFFFul)
            nextIndex = std::max(nextIndex, value + 1);
    };
    {
        const auto view = output.xmlView(*outputLayout);
        const pugi::xml_document& layout = *view;
        for (pugi::xml_node shape : placeholderShapes(shapeTree(layout))) {
            layoutIndexes.insert(keyOf(placeholderOf(shape)).idx);
            reserve(keyOf(placeholderOf(shape)).idx);
        }
        for (pugi::xml_node shape : shapes) {
            reserve(keyOf(placeholderOf(shape)).idx);
            pugi::xml_node spPr = Xml::child(shape, ns::presentationML, "spPr");
            if (spPr && !frameOf(shape) && !findShape(shapeTree(layout), keyOf(placeholderOf(shape)), inheritsFrom))
                unmatched.push_back(shape);
        }
    }
    if (unmatched.empty()) {
        if (autofitChanged)
            output.writeXml(outputSlide, std::move(slide));
        else
            output.package().keepParsed(outputSlide, std::move(slide));
        return 0;
    }

    const auto layout = source.xmlView(sourceLayout);
    std::shared_ptr<const pugi::xml_document> master;
    if (const std::optional<std::string> masterPart = SlideParts::masterOf(source, sourceLayout))
        master = source.xmlView(*masterPart);
    int anchored = 0;
    for (pugi::xml_node shape : unmatched) {
        const PlaceholderKey key = keyOf(placeholderOf(shape));
        pugi::xml_node frame = frameOf(findShape(shapeTree(*layout), key, inheritsFrom));
        if (!frame && master)
            frame = frameOf(findShape(shapeTree(*master), key, masterCounterpart));
        if (!frame)
            continue;
        pugi::xml_node spPr = Xml::child(shape, ns::presentationML, "spPr");
        Xml::importNode(spPr, frame, spPr.first_child());
        if (!isTitle(key.type) && !isFooter(key.type) && layoutIndexes.count(key.idx)) {
            pugi::xml_node ph = placeholderOf(shape);
            (ph.attribute("idx") ? ph.attribute("idx") : ph.append_attribute("idx")).set_value(std::to_string(nextIndex++).c_str());
        }
        ++anchored;
    }
    if (anchored || autofitChanged)
        output.writeXml(outputSlide, std::move(slide));
    else
        output.package().keepParsed(outputSlide, std::move(slide));
    return anchored;
}

void PlaceholderAnchors::release(const Originals& originals, PresentationDocument& output, const std::string& outputSlide)
{
    pugi::xml_document slide = output.readXml(outputSlide);
    const std::vector<pugi::xml_node> shapes = placeholderShapes(shapeTree(slide));
    if (shapes.size() != originals.size()) {
        output.package().keepParsed(outputSlide, std::move(slide));
        return; // not the slide as pasted: nothing to undo
    }
    bool changed = false;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Original& original = originals[i];
        pugi::xml_node ph = placeholderOf(shapes[i]);
        pugi::xml_attribute idx = ph.attribute("idx");
        if (static_cast<bool>(idx) != original.idx.has_value() || (idx && original.idx != idx.value())) {
            if (original.idx)
                (idx ? idx : ph.append_attribute("idx")).set_value(original.idx->c_str());
            else
                ph.remove_attribute(idx);
            changed = true;
        }
        if (!original.autofit) {
            if (pugi::xml_node autofit = autofitOf(shapes[i])) {
                autofit.parent().remove_child(autofit);
                changed = true;
            }
        }
        if (!original.frame) {
            if (pugi::xml_node frame = frameOf(shapes[i])) {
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

} // namespace tavisk
