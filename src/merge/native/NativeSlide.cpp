/*
 * Implements a slide of the native backend and the small shape, background and design objects it
 * hands out. Each works on one slide part of a shared OpenPresentation. Reads use xmlView, while
 * edits take a copy with readXml, change it and store it back with writeXml. Copy checks that the
 * part really is a slide before placing it on the session clipboard for NativeSlides::Paste.
 * Colour schemes are compared through a text key built from the theme's colour scheme, the
 * master's colour map and the layout's and slide's colour overrides.
 */
#include "merge/native/NativeSlide.h"

#include "merge/native/DesignImporter.h"
#include "merge/native/NativeFill.h"
#include "merge/native/NativeSession.h"
#include "merge/native/PresentationDocument.h"
#include "merge/native/SlideBackground.h"
#include "merge/native/SlideParts.h"
#include "merge/package/Namespaces.h"
#include "merge/package/PartNames.h"
#include "merge/package/Xml.h"

namespace tavisk {

namespace {

// Top-level shapes of a slide's shape tree.
std::vector<pugi::xml_node> topShapes(pugi::xml_node slideRoot)
{
    std::vector<pugi::xml_node> shapes;
    // Text and comment nodes are skipped, as are the tree's own group properties and extension
    // list, so only shapes are counted.
    const pugi::xml_node tree = Xml::child(Xml::child(slideRoot, ns::presentationML, "cSld"), ns::presentationML, "spTree");
    for (pugi::xml_node child : tree.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const auto local = Xml::localName(child.name());
        if (local == "nvGrpSpPr" || local == "grpSpPr" || local == "extLst")
            continue;
        shapes.push_back(child);
    }
    return shapes;
}

class NativeShapeRange final : public automation::ShapeRange {
public:
    NativeShapeRange(std::shared_ptr<OpenPresentation> state, std::string part)
        : m_state(std::move(state))
        , m_part(std::move(part))
    {
    }

    void SetVisible(bool visible) override
    {
        PresentationDocument& document = m_state->use();
        pugi::xml_document xml = document.readXml(m_part);
        // Only top-level shapes are visited; a group's members are not changed one by one.
        for (pugi::xml_node shape : topShapes(xml.document_element())) {
            // Every non-visual property block of the shape (both branches of an mc:AlternateContent).
            for (pugi::xml_node properties : Xml::descendants(shape, ns::presentationML, "cNvPr")) {
                // A shape's own cNvPr sits two levels below it, as in p:sp/p:nvSpPr/p:cNvPr.
                // Deeper ones belong to nested shapes and are skipped, except under
                // mc:AlternateContent, whose branches put every variant deeper.
                if (properties.parent().parent() != shape && !Xml::is(shape, ns::markupCompatibility, "AlternateContent"))
                    continue;
                pugi::xml_attribute hidden = properties.attribute("hidden");
                // Visible removes the attribute, and hidden sets it to "1", reusing the attribute
                // when present.
                if (visible) {
                    if (hidden)
                        properties.remove_attribute(hidden);
                } else {
                    (hidden ? hidden : properties.append_attribute("hidden")).set_value("1");
                }
            }
        }
        document.writeXml(m_part, std::move(xml));
    }

private:
    std::shared_ptr<OpenPresentation> m_state;
    std::string m_part;
};

class NativeShapes final : public automation::Shapes {
public:
    NativeShapes(std::shared_ptr<OpenPresentation> state, std::string part)
        : m_state(std::move(state))
        , m_part(std::move(part))
    {
    }

    std::int32_t Count() override
    {
        // A read-only view is enough for counting.
        const auto xml = m_state->use().xmlView(m_part);
        return static_cast<std::int32_t>(topShapes(xml->document_element()).size());
    }

    std::shared_ptr<automation::ShapeRange> Range() override { return std::make_shared<NativeShapeRange>(m_state, m_part); }

private:
    std::shared_ptr<OpenPresentation> m_state;
    std::string m_part;
};

class NativeBackground final : public automation::Background {
public:
    NativeBackground(std::shared_ptr<OpenPresentation> state, std::string part)
        : m_state(std::move(state))
        , m_part(std::move(part))
    {
    }
    std::shared_ptr<automation::Fill> Fill() override { return std::make_shared<NativeFill>(m_state, m_part); }

private:
    std::shared_ptr<OpenPresentation> m_state;
    std::string m_part;
};

std::string serializedCopy(pugi::xml_node node)
{
    pugi::xml_document copy;
    // A missing node serializes as an empty document, so the key still has a defined value.
    if (node)
        copy.append_copy(node);
    return Xml::serialize(copy);
}

std::string layoutColourKey(const PresentationDocument& document, const std::string& layout)
{
    std::string key;
    const auto master = SlideParts::masterOf(document, layout);
    const auto theme = master ? SlideParts::themeOf(document, *master) : std::nullopt;
    if (theme) {
        const auto xml = document.xmlView(*theme);
        // The key is the theme's colour scheme, then the master's colour map, then the layout's
        // colour override. Layouts with equal text give equal keys.
        key += serializedCopy(Xml::descendant(xml->document_element(), ns::drawingML, "clrScheme"));
    }
    if (master) {
        const auto xml = document.xmlView(*master);
        key += serializedCopy(Xml::child(xml->document_element(), ns::presentationML, "clrMap"));
    }
    return key + document.look(layout).colourOverride;
}

std::string colourSchemeKey(PresentationDocument& document, const std::string& slide)
{
    std::string key;
    if (const auto layout = SlideParts::layoutOf(document, slide)) {
        // Keys are cached per layout, under the folded part name, so slides sharing a layout build
        // the key once.
        auto& known = document.layoutColourKeys();
        const std::string folded = PartNames::fold(*layout);
        auto it = known.find(folded);
        if (it == known.end())
            it = known.emplace(folded, layoutColourKey(document, *layout)).first;
        key = it->second;
    }
    // The slide's own colour override is appended, so two slides on one layout differ when their
    // overrides differ.
    return key + document.look(slide).colourOverride;
}

} // namespace

NativeSlide::NativeSlide(std::shared_ptr<OpenPresentation> state, std::string part)
    : m_state(std::move(state))
    , m_part(std::move(part))
{
}

// A slide is copied only when it is one: a part of the slide type whose root is
// p:sld, on one slide layout inside its package. Anything else listed as a slide
// (a master, a picture, a page of HTML, a layout outside the package) would make
// the output invalid; it fails here, with its cause, and is reported.
void NativeSlide::Copy()
{
    PresentationDocument& document = this->document();
    const std::string file = document.displayName();
    const Package& package = document.package();
    const Part* part = package.find(m_part);
    // The checks run in this order: the part exists, it has the slide content type, its root is
    // p:sld, and every slide layout relationship is internal and points at a slide layout part.
    if (!part)
        throw AutomationError("is listed as a slide, but the package has no such part", file, m_part);
    if (part->contentType != ctype::slide)
        throw AutomationError("is listed as a slide, but it is not one (its content type is \"" + part->contentType + "\")",
                              file, m_part);
    const pugi::xml_node root = document.xmlView(m_part)->document_element();
    if (!Xml::is(root, ns::presentationML, "sld"))
        throw AutomationError("is listed as a slide, but its content is <" + std::string(root.name()) + ">, not a slide",
                              file, m_part);
    for (const Relationship* layout : package.rels(m_part).ofType(reltype::slideLayout)) {
        if (layout->external)
            throw AutomationError("takes its slide layout from outside the package", file, m_part);
        const Part* target = package.find(layout->target);
        if (!target || target->contentType != ctype::slideLayout)
            throw AutomationError("points at a slide layout that the package does not have", file, m_part);
    }
    // The clipboard keeps a shared reference to the source document, so it stays alive until the
    // next Copy or releaseSources.
    document.session().clipboard() = ClipboardSlide{m_state->document, m_part};
}

std::shared_ptr<automation::Design> NativeSlide::Design()
{
    PresentationDocument& document = this->document();
    const auto layout = SlideParts::layoutOf(document, m_part);
    const auto master = layout ? SlideParts::masterOf(document, *layout) : std::nullopt;
    // The master is found through the layout, so a slide with no layout also fails here.
    if (!master)
        throw AutomationError("the slide has no slide master", document.displayName(), m_part);
    return std::make_shared<NativeDesign>(m_state->document, *master);
}

void NativeSlide::SetDesign(const std::shared_ptr<automation::Design>& design)
{
    // Only designs made by NativeSlide::Design carry the document and master part DesignImporter
    // needs.
    const auto* native = dynamic_cast<const NativeDesign*>(design.get());
    if (!native)
        throw AutomationError("the design does not come from this engine", document().displayName(), m_part);
    DesignImporter::apply(document(), m_part, *native->document(), native->masterPart());
}

std::shared_ptr<automation::ColorScheme> NativeSlide::ColorScheme()
{
    return std::make_shared<NativeColorScheme>(colourSchemeKey(document(), m_part));
}

void NativeSlide::SetColorScheme(const std::shared_ptr<automation::ColorScheme>& scheme)
{
    const auto* native = dynamic_cast<const NativeColorScheme*>(scheme.get());
    if (!native)
        throw AutomationError("the colour scheme does not come from this engine", document().displayName(), m_part);
    // Nothing is changed. A scheme is accepted only when its key equals the slide's current one;
    // otherwise the call throws and points to applying the design instead.
    if (native->key() != colourSchemeKey(document(), m_part))
        throw AutomationError("the slide's design has other colours; apply the design that has this colour scheme",
                              document().displayName(), m_part);
}

bool NativeSlide::FollowMasterBackground()
{
    return !SlideBackground::hasOwnBackground(document(), m_part);
}

void NativeSlide::SetFollowMasterBackground(bool follow)
{
    // Following the master means having no background of the slide's own.
    if (follow)
        SlideBackground::removeOwnBackground(document(), m_part);
    else
        SlideBackground::ensureOwnBackground(document(), m_part);
}

bool NativeSlide::DisplayMasterShapes()
{
    const auto xml = document().xmlView(m_part);
    const std::string_view value = xml->document_element().attribute("showMasterSp").value();
    // An absent attribute, or any value other than "0" or "false", means the master's shapes are
    // shown.
    return !(value == "0" || value == "false");
}

void NativeSlide::SetDisplayMasterShapes(bool display)
{
    PresentationDocument& document = this->document();
    pugi::xml_document xml = document.readXml(m_part);
    pugi::xml_node root = xml.document_element();
    pugi::xml_attribute attribute = root.attribute("showMasterSp");
    if (display) {
        // Showing is the default when the attribute is absent, so nothing is written in that case.
        if (!attribute)
            return;
        root.remove_attribute(attribute);
    } else {
        (attribute ? attribute : root.append_attribute("showMasterSp")).set_value("0");
    }
    document.writeXml(m_part, std::move(xml));
}

std::shared_ptr<automation::Shapes> NativeSlide::Shapes()
{
    // The result is discarded; the call is made only for what document() checks before a shapes
    // object is handed out.
    document();
    return std::make_shared<NativeShapes>(m_state, m_part);
}

std::shared_ptr<automation::Background> NativeSlide::Background()
{
    document();
    return std::make_shared<NativeBackground>(m_state, m_part);
}

void NativeSlide::Export(const std::string& fileName, const std::string&)
{
    // Always throws, naming the requested file.
    throw AutomationError("the native engine does not draw slides, so a slide cannot be exported as a picture",
                          document().displayName(), fileName);
}

std::string NativeDesign::Name() const
{
    const auto xml = m_document->xmlView(m_master);
    const std::string name = Xml::child(xml->document_element(), ns::presentationML, "cSld").attribute("name").value();
    // The master's own name wins, then its theme's name, then an empty string.
    if (!name.empty())
        return name;
    if (auto theme = SlideParts::themeOf(*m_document, m_master)) {
        return m_document->xmlView(*theme)->document_element().attribute("name").value();
    }
    return {};
}

} // namespace tavisk
