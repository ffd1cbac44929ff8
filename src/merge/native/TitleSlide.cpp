/*
 * Appends a title slide to an output presentation without an automation backend. chooseLayout
 * picks a layout of the first slide master and the placeholder type the title should take, using
 * titleType to inspect the placeholders of layouts and the master. slideXml then writes a minimal
 * slide part around one title placeholder, and gives it a frame of its own only when neither the
 * layout nor the master places a title. TitleSlide::add stores that part, links it to the layout,
 * adds it to the presentation's relationships and slide id list, and reports it to the document
 * and its merge target.
 */
#include "merge/native/TitleSlide.h"

#include "merge/automation/AutomationError.h"
#include "merge/native/MergeTarget.h"
#include "merge/native/PresentationDocument.h"
#include "merge/native/SlideParts.h"
#include "merge/package/Namespaces.h"
#include "merge/package/Xml.h"

#include <optional>

namespace tavisk {

namespace {

// URI of the p:ext element that carries the slide's p14:creationId; the extension is written only
// when the creation id is nonzero.
constexpr std::string_view creationIdExtensionUri = "{BB962C8B-B14F-4D97-AF65-F5344CB8AC3E}";

// The type of the title placeholder of a layout or master: "ctrTitle", "title", or nothing.
std::optional<std::string> titleType(const PresentationDocument& document, const std::string& part)
{
    // A ctrTitle placeholder is returned at once, while a plain title is only remembered, so
    // ctrTitle wins wherever it stands: placeholders title then ctrTitle give "ctrTitle".
    // Placeholders of any other type, or with no type attribute, count for neither.
    const auto xml = document.xmlView(part);
    std::optional<std::string> found;
    for (pugi::xml_node ph : SlideParts::placeholderElements(xml->document_element())) {
        const std::string type = ph.attribute("type").value();
        if (type == "ctrTitle")
            return type;
        if (type == "title")
            found = type;
    }
    return found;
}

// The layout the new slide uses and the placeholder type its title shape gets. When inherited is
// false, slideXml gives the shape its own frame, because no part above the slide places a title.
struct Choice {
    std::string layout;
    std::string placeholder = "title";
    bool inherited = true; // the layout or the master places the title
};

Choice chooseLayout(const PresentationDocument& output)
{
    // Only the first master's layouts are considered. A presentation without masters, or a first
    // master without layouts, cannot take a title slide and raises an AutomationError.
    const std::vector<std::string> masters = SlideParts::masters(output);
    if (masters.empty())
        throw AutomationError("the presentation has no slide master", output.displayName());
    const std::vector<std::string> layouts = SlideParts::layoutsOf(output, masters.front());
    if (layouts.empty())
        throw AutomationError("the slide master has no layouts", output.displayName(), masters.front());
    std::optional<std::string> withTitle;
    for (const std::string& layout : layouts) {
        // A layout whose own type is "title" is taken at once, even when an earlier layout had a
        // title placeholder. If that layout has no title placeholder, the slide's placeholder
        // falls back to "ctrTitle".
        if (std::string_view(output.xmlView(layout)->document_element().attribute("type").value()) == "title")
            return {layout, titleType(output, layout).value_or("ctrTitle"), true};
        // Remembers only the first layout with a title placeholder, as the fallback when no layout
        // has type "title".
        if (!withTitle && titleType(output, layout))
            withTitle = layout;
    }
    if (withTitle)
        return {*withTitle, *titleType(output, *withTitle), true};
    // The master's title placeholder places the title, when it has one.
    return {layouts.front(), "title", titleType(output, masters.front()).has_value()};
}

std::string slideXml(const std::string& title, const std::string& placeholder, std::optional<SlideSize> ownFrame,
                     std::uint32_t creationId)
{
    // The a, r and p prefixes are declared on p:sld, so every child below can be created by its
    // prefixed name; the finished document is returned as serialized text for the package.
    pugi::xml_document doc;
    pugi::xml_node slide = doc.append_child("p:sld");
    slide.append_attribute("xmlns:a").set_value(std::string(ns::drawingML).c_str());
    slide.append_attribute("xmlns:r").set_value(std::string(ns::officeRels).c_str());
    slide.append_attribute("xmlns:p").set_value(std::string(ns::presentationML).c_str());
    pugi::xml_node data = slide.append_child("p:cSld");
    pugi::xml_node tree = data.append_child("p:spTree");
    pugi::xml_node group = tree.append_child("p:nvGrpSpPr");
    pugi::xml_node groupName = group.append_child("p:cNvPr");
    // Ids within the slide: 1 for the shape tree group and 2 for the title shape.
    groupName.append_attribute("id").set_value(1);
    groupName.append_attribute("name").set_value("");
    group.append_child("p:cNvGrpSpPr");
    group.append_child("p:nvPr");
    pugi::xml_node groupFrame = tree.append_child("p:grpSpPr").append_child("a:xfrm");
    // The group's offset, extent, child offset and child extent are all zero; the bool picks the
    // cx/cy attribute names for the two extents and x/y for the offsets.
    const std::pair<const char*, bool> groupValues[] = {{"a:off", false}, {"a:ext", true}, {"a:chOff", false}, {"a:chExt", true}};
    for (const auto& [element, extent] : groupValues) {
        pugi::xml_node value = groupFrame.append_child(element);
        value.append_attribute(extent ? "cx" : "x").set_value(0);
        value.append_attribute(extent ? "cy" : "y").set_value(0);
    }

    pugi::xml_node shape = tree.append_child("p:sp");
    pugi::xml_node properties = shape.append_child("p:nvSpPr");
    pugi::xml_node name = properties.append_child("p:cNvPr");
    name.append_attribute("id").set_value(2);
    name.append_attribute("name").set_value("Title 1");
    properties.append_child("p:cNvSpPr").append_child("a:spLocks").append_attribute("noGrp").set_value(1);
    // The placeholder is identified by its type alone; no idx attribute is written.
    properties.append_child("p:nvPr").append_child("p:ph").append_attribute("type").set_value(placeholder.c_str());
    pugi::xml_node shapeProperties = shape.append_child("p:spPr");
    if (ownFrame) {
        // Nothing places the title: a band across the middle of the slide.
        pugi::xml_node frame = shapeProperties.append_child("a:xfrm");
        // For a 12192000 by 6858000 slide the frame sits at 1219200, 2057400 with an extent of
        // 9753600 by 2743200. That is a tenth of the width in from each side, and from 30% to 70%
        // of the height. Multiplying before dividing keeps precision for sizes that are not
        // multiples of 10.
        pugi::xml_node offset = frame.append_child("a:off");
        offset.append_attribute("x").set_value(ownFrame->cx / 10);
        offset.append_attribute("y").set_value(ownFrame->cy * 3 / 10);
        pugi::xml_node extent = frame.append_child("a:ext");
        extent.append_attribute("cx").set_value(ownFrame->cx * 8 / 10);
        extent.append_attribute("cy").set_value(ownFrame->cy * 4 / 10);
        shapeProperties.append_child("a:prstGeom").append_attribute("prst").set_value("rect");
    }
    pugi::xml_node body = shape.append_child("p:txBody");
    body.append_child("a:bodyPr");
    body.append_child("a:lstStyle");
    pugi::xml_node paragraph = body.append_child("a:p");
    // An empty title leaves the paragraph without a run, which gives an empty placeholder.
    if (!title.empty()) {
        pugi::xml_node run = paragraph.append_child("a:r");
        run.append_child("a:rPr").append_attribute("lang").set_value("en-US");
        Xml::setText(run.append_child("a:t"), title);
    }

    // A zero creation id leaves out the whole p:extLst.
    if (creationId) {
        pugi::xml_node ext = data.append_child("p:extLst").append_child("p:ext");
        ext.append_attribute("uri").set_value(std::string(creationIdExtensionUri).c_str());
        pugi::xml_node creation = ext.append_child("p14:creationId");
        creation.append_attribute("xmlns:p14").set_value(std::string(ns::p14).c_str());
        creation.append_attribute("val").set_value(creationId);
    }
    // a:masterClrMapping makes the slide use the master's colour mapping.
    slide.append_child("p:clrMapOvr").append_child("a:masterClrMapping");
    return Xml::serialize(doc);
}

} // namespace

std::string TitleSlide::add(PresentationDocument& output, const std::string& title)
{
    // The layout is chosen before any id is taken, so a presentation without masters or layouts
    // fails before a slide id is allocated or a creation id claimed.
    const Choice choice = chooseLayout(output);
    MergeTarget& target = output.mergeTarget();
    const std::uint32_t slideId = target.allocateSlideId();
    // slideXml writes the creationId extension only when this value is nonzero.
    const std::uint32_t creationId = target.claimCreationId(0);
    std::optional<SlideSize> ownFrame;
    // The slide size is read only when the slide needs its own title frame.
    if (!choice.inherited)
        ownFrame = output.slideSize();

    Package& package = output.package();
    const std::string part = package.freeName("/ppt/slides/slide", ".xml");
    package.put(part, std::string(ctype::slide), slideXml(title, choice.placeholder, ownFrame, creationId));
    package.rels(part).add(reltype::slideLayout, choice.layout);

    // The slide's relationship from the main part must exist first, because its id becomes the
    // r:id of the new sldId entry.
    const std::string relId = package.rels(output.mainPart()).add(reltype::slide, part);
    pugi::xml_node list = output.presentationChild("sldIdLst", true);
    pugi::xml_node entry = list.append_child(output.pName("sldId").c_str());
    entry.append_attribute("id").set_value(slideId);
    entry.append_attribute(output.rName("id").c_str()).set_value(relId.c_str());
    // The document and the merge target hear of the slide only after the part, both relationships
    // and the list entry are in place.
    output.slideAppended(SlideRef{part, slideId, relId});
    target.addOwnSlide(part);
    return part;
}

} // namespace tavisk
