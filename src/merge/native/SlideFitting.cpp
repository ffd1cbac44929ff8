#include "merge/native/SlideFitting.h"

#include "merge/automation/AutomationError.h"
#include "merge/native/MergeTarget.h"
#include "merge/native/PictureSize.h"
#include "merge/native/PresentationDocument.h"
#include "merge/native/VmlFitting.h"
#include "merge/package/Namespaces.h"
#include "merge/package/PartNames.h"
#include "merge/package/Xml.h"

#include <memory>
#include <optional>
#include <vector>
#include <string_view>

namespace tavisk {

namespace {

constexpr std::string_view diagramDrawingType = "application/vnd.ms-office.drawingml.diagramDrawing+xml";
constexpr std::string_view chartType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
constexpr std::string_view chartExType = "application/vnd.ms-office.chartex+xml";
constexpr std::string_view handoutMasterType = "application/vnd.openxmlformats-officedocument.presentationml.handoutMaster+xml";
constexpr std::string_view vmlDrawingType = "application/vnd.openxmlformats-officedocument.vmlDrawing";

enum class Fit {
    None,
    Slide,  // on the slide: scaled and centred
    Notes,  // on the notes page (notes pages, the notes master, the handout master)
    Framed, // relative to the frame that shows it: scaled only
    Vml,    // the legacy drawing of a slide's controls and OLE objects: scaled and centred
};

Fit fitOf(std::string_view contentType)
{
    if (contentType == ctype::slide || contentType == ctype::slideLayout || contentType == ctype::slideMaster)
        return Fit::Slide;
    if (contentType == ctype::notesSlide || contentType == ctype::notesMaster || contentType == handoutMasterType)
        return Fit::Notes;
    if (contentType == diagramDrawingType || contentType == chartType || contentType == chartExType)
        return Fit::Framed;
    if (contentType == vmlDrawingType)
        return Fit::Vml;
    return Fit::None;
}

// The theme a part is shown with: its own (a master's), else the one
// of the layout or master it follows.
//
// The layout, master and theme of a pasted slide stay behind in the source
// and are not checked before the copy. When the way to the theme, or the
// theme itself, cannot be read, the outlines keep the widths they have: a
// paste failing here, with its parts already in the output, would leave them
// there half done.
std::optional<std::string> themeShowing(const PresentationDocument& document, const std::string& part)
{
    const Package& package = document.package();
    std::string current = part;
    try {
        for (int step = 0; step < 3; ++step) {
            const Relationships& rels = package.rels(current);
            const Relationship* next = rels.firstOfType(reltype::theme);
            if (next && !next->external && package.find(next->target))
                return package.find(next->target)->name;
            for (const std::string_view type : {reltype::slideLayout, reltype::slideMaster, reltype::notesMaster}) {
                if ((next = rels.firstOfType(type)))
                    break;
            }
            if (!next || next->external || !package.find(next->target))
                return std::nullopt;
            current = package.find(next->target)->name;
        }
    } catch (const AutomationError&) {
    }
    return std::nullopt;
}

// The parts a source slide or layout inherits its placeholders from: its
// layout and master, nearest first, as far as they can be read.
std::vector<std::shared_ptr<const pugi::xml_document>> inheritedParts(const PresentationDocument& source, const std::string& part)
{
    std::vector<std::shared_ptr<const pugi::xml_document>> parts;
    const Package& package = source.package();
    std::string current = part;
    try {
        for (const std::string_view type : {reltype::slideLayout, reltype::slideMaster}) {
            const Relationship* next = package.rels(current).firstOfType(type);
            if (!next || next->external || !package.find(next->target))
                continue;
            current = package.find(next->target)->name;
            parts.push_back(source.xmlView(current));
        }
    } catch (const AutomationError&) {
    }
    return parts;
}

std::shared_ptr<const pugi::xml_document> readTheme(const PresentationDocument& source, const std::string& theme)
{
    try {
        return source.xmlView(theme);
    } catch (const AutomationError&) {
        return nullptr;
    }
}

} // namespace

SlideTransform SlideFitting::slideTransform(const PresentationDocument& source, const PresentationDocument& output)
{
    return SlideScaler::fit(source.slideSize(), output.slideSize());
}

void SlideFitting::fitCopiedParts(PresentationDocument& source, PresentationDocument& output,
                                  const std::map<std::string, std::string>& copiedParts)
{
    const SlideTransform slide = slideTransform(source, output);
    const SlideTransform notes = SlideScaler::fit(source.notesSize(), output.notesSize());
    if (slide.isIdentity() && notes.isIdentity())
        return;
    const pugi::xml_node defaults = Xml::child(source.root(), ns::presentationML, "defaultTextStyle");
    // A diagram's drawing is shown with the theme of the slide that shows it.
    std::map<std::string, std::string> drawingThemes; // folded source drawing -> source theme
    for (const auto& [from, to] : copiedParts) {
        const Part* owner = source.package().find(from);
        if (!owner || fitOf(owner->contentType) != Fit::Slide)
            continue;
        for (const Relationship& rel : source.package().rels(owner->name).items()) {
            const Part* drawing = rel.external ? nullptr : source.package().find(rel.target);
            if (drawing && drawing->contentType == diagramDrawingType) {
                if (const auto theme = themeShowing(source, owner->name))
                    drawingThemes.emplace(PartNames::fold(drawing->name), *theme);
            }
        }
    }
    // The table styles the source's tables were drawn with.
    std::shared_ptr<const pugi::xml_document> tableStyles;
    if (const Relationship* rel = source.package().rels(source.package().mainPartName()).firstOfType(reltype::tableStyles)) {
        if (!rel->external && source.package().find(rel->target))
            tableStyles = source.xmlView(source.package().find(rel->target)->name);
    }
    for (const auto& [from, to] : copiedParts) {
        const Part* part = output.package().find(to);
        if (!part)
            continue;
        SlideTransform transform;
        switch (fitOf(part->contentType)) {
        case Fit::None:
            continue;
        case Fit::Slide:
            transform = slide;
            break;
        case Fit::Notes:
            transform = notes;
            break;
        case Fit::Framed:
            transform = slide.withoutOffset();
            break;
        case Fit::Vml:
            // Every copy run clones the drawing, so this copy is the slide's own.
            if (!slide.isIdentity())
                output.package().setBytes(part->name, VmlFitting::fit(output.package().readBytes(part->name), slide));
            continue;
        }
        if (transform.isIdentity())
            continue;
        pugi::xml_document xml = output.readXml(part->name);
        // A background picture is fitted by its own size, read from the copy.
        const std::string partName = part->name;
        const SlideScaler::PictureSizes pictureSizes = [&output, &partName](std::string_view id) -> std::optional<SlideSize> {
            try {
                const Relationship* rel = output.package().rels(partName).byId(id);
                if (!rel || rel->external || !output.package().find(rel->target))
                    return std::nullopt;
                return pictureSize(output.package().readBytes(output.package().find(rel->target)->name));
            } catch (const AutomationError&) {
                return std::nullopt;
            }
        };
        SlideScaler::scalePart(xml.document_element(), transform, pictureSizes);
        if (part->contentType == chartType)
            SlideScaler::pinChartTextSize(xml.document_element(), transform);
        // A line the theme gives a shape is scaled with it too: the width the
        // source's theme gave it. (A pasted slide is linked to its kept design
        // only after this, so the output's links do not tell that theme yet.)
        const Part* sourcePart = source.package().find(from);
        std::optional<std::string> theme;
        if (sourcePart && fitOf(part->contentType) != Fit::Framed)
            theme = themeShowing(source, sourcePart->name);
        else if (sourcePart && part->contentType == diagramDrawingType && drawingThemes.count(PartNames::fold(sourcePart->name)))
            theme = drawingThemes.at(PartNames::fold(sourcePart->name));
        const auto themeXml = theme ? readTheme(source, *theme) : nullptr;
        pugi::xml_node lineStyles;
        if (themeXml) {
            const pugi::xml_node formats = Xml::child(Xml::child(themeXml->document_element(), ns::drawingML, "themeElements"),
                                                      ns::drawingML, "fmtScheme");
            lineStyles = Xml::child(formats, ns::drawingML, "lnStyleLst");
            SlideScaler::pinStyleLineWidths(xml.document_element(), lineStyles, transform);
        }
        // Placeholders whose text insets nothing they inherit from sets.
        if (sourcePart && (part->contentType == ctype::slide || part->contentType == ctype::slideLayout)) {
            const auto inherited = inheritedParts(source, sourcePart->name);
            std::vector<pugi::xml_node> roots;
            for (const auto& document : inherited)
                roots.push_back(document->document_element());
            SlideScaler::pinPlaceholderInsets(xml.document_element(), roots, transform);
        }
        if (tableStyles && fitOf(part->contentType) == Fit::Slide)
            SlideScaler::pinTableStyleBorders(xml.document_element(), tableStyles->document_element(), transform, lineStyles);
        // Text of a design that is not a placeholder takes its size from the
        // presentation's defaults, which are the output's now.
        if (part->contentType == ctype::slideLayout || part->contentType == ctype::slideMaster)
            SlideScaler::pinTextDefaults(xml.document_element(), defaults, transform);
        output.writeXml(part->name, xml);
    }
}

void SlideFitting::pinTextDefaults(PresentationDocument& source, PresentationDocument& output, const std::string& outputSlide)
{
    const PastedSlide* origin = output.mergeTarget().pasted(outputSlide);
    if (!origin || origin->sourceSerial != source.serial())
        return;
    const SlideTransform transform = slideTransform(source, output);
    if (transform.isIdentity())
        return;
    const pugi::xml_node defaults = Xml::child(source.root(), ns::presentationML, "defaultTextStyle");
    pugi::xml_document xml = output.readXml(outputSlide);
    SlideScaler::pinTextDefaults(xml.document_element(), defaults, transform);
    output.writeXml(outputSlide, xml);
}

} // namespace tavisk
