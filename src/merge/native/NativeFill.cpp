/*
 * Reads and rewrites a slide's background fill behind the automation Fill surface. read() takes
 * the part SlideBackground::effectiveOwner names for the slide and finds either the fill child of
 * its bgPr or, for a bgRef, the matching entry of the theme's bgFillStyleLst together with the
 * bgRef colour that stands in for phClr. The getters inspect that snapshot; the setters build a
 * new fill as a stand-alone fragment and pass it to writeFill, which first gives the slide its own
 * background and then replaces it. NativeColorFormat holds one colour's XML and writes back
 * through the NativeFill that made it.
 */
#include "merge/native/NativeFill.h"

#include "log/FileAccess.h"
#include "merge/native/MergeTarget.h"
#include "merge/native/PresentationDocument.h"
#include "merge/native/SlideBackground.h"
#include "merge/native/SlideParts.h"
#include "merge/package/Namespaces.h"
#include "merge/package/Xml.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

namespace tavisk {

namespace {

// Declared on the wrapper elements of built fragments so that their a: prefixed content parses on
// its own.
constexpr const char* drawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";

// A pattern's position plus one is the number Pattern() reports and Patterned() accepts: pct5 is
// 1, horz is 13, zigZag is 54.
constexpr std::array<std::string_view, 54> patterns{
    "pct5", "pct10", "pct20", "pct25", "pct30", "pct40", "pct50", "pct60", "pct70", "pct75", "pct80", "pct90",
    "horz", "vert", "ltHorz", "ltVert", "dkHorz", "dkVert", "narHorz", "narVert", "dashHorz", "dashVert", "cross",
    "dnDiag", "upDiag", "ltDnDiag", "ltUpDiag", "dkDnDiag", "dkUpDiag", "wdDnDiag", "wdUpDiag", "dashDnDiag",
    "dashUpDiag", "diagCross", "smCheck", "lgCheck", "smGrid", "lgGrid", "dotGrid", "smConfetti", "lgConfetti",
    "horzBrick", "diagBrick", "solidDmnd", "openDmnd", "dotDmnd", "plaid", "sphere", "weave", "divot", "shingle",
    "wave", "trellis", "zigZag"};

// Local names taken as DrawingML colour elements when looking for the colour inside a fill, stop
// or fgClr/bgClr.
constexpr std::array<std::string_view, 8> colourElements{"srgbClr", "schemeClr", "sysClr", "prstClr",
                                                         "scrgbClr", "hslClr", "scRgbClr", "hsl"};

bool isColour(pugi::xml_node node)
{
    const auto local = Xml::localName(node.name());
    // The namespace is checked too, so an element of another namespace that happens to share one
    // of these names is not taken.
    return Xml::namespaceOf(node) == ns::drawingML
        && std::find(colourElements.begin(), colourElements.end(), local) != colourElements.end();
}

// The first element child that is a colour, or a null node when there is none or the parent itself
// is null; callers test the result.
pugi::xml_node firstColour(pugi::xml_node parent)
{
    for (pugi::xml_node child : parent.children()) {
        if (isColour(child))
            return child;
    }
    return {};
}

// A node as stand-alone XML with the DrawingML namespace declared, for comparing and moving.
std::string standalone(pugi::xml_node node)
{
    if (!node)
        return {};
    pugi::xml_document doc;
    // The holder declares the a: namespace so the copied node stays resolvable; callers get the
    // node back as document_element().first_child().
    pugi::xml_node holder = doc.append_child("a:holder");
    holder.append_attribute("xmlns:a").set_value(drawingNs);
    Xml::importNode(holder, node);
    std::string text = Xml::serialize(doc);
    return text;
}

// Packs red into the low byte: "FF8000" gives r=255, g=128, b=0 and so 255 + 256*128 = 33023. Any
// text that is not six characters long gives 0.
std::int32_t toRgb(const std::string& hex)
{
    if (hex.size() != 6)
        return 0;
    const long value = std::strtol(hex.c_str(), nullptr, 16);
    const int r = static_cast<int>((value >> 16) & 0xFF);
    const int g = static_cast<int>((value >> 8) & 0xFF);
    const int b = static_cast<int>(value & 0xFF);
    return r + 256 * g + 65536 * b;
}

// The inverse of toRgb, low byte first: 33023 becomes "FF8000".
std::string toHex(std::int32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    return text;
}

} // namespace

// A snapshot of the background as read; the shared pointers keep the XML views alive while fill
// and styleColour point into them.
struct NativeFill::Current {
    std::shared_ptr<const pugi::xml_document> ownerXml; // read only: fill and styleColour point into them
    std::shared_ptr<const pugi::xml_document> themeXml;
    std::string owner;
    pugi::xml_node fill;   // the fill element (solidFill, gradFill, ...)
    pugi::xml_node styleColour; // bgRef colour replacing phClr

    // Empty when no fill element was found, which the getters treat as an inherited background.
    std::string kind() const { return fill ? std::string(Xml::localName(fill.name())) : std::string(); }
};

NativeFill::NativeFill(std::shared_ptr<OpenPresentation> state, std::string slidePart)
    : m_state(std::move(state))
    , m_slide(std::move(slidePart))
{
}

// With bgPr, the fill is its first element child whose local name contains "Fill" (noFill,
// solidFill, gradFill, blipFill, pattFill and the like). With bgRef the fill comes from the theme
// reached through layout and master; if any link is missing, or idx is below 1001, fill stays
// null.
NativeFill::Current NativeFill::read()
{
    PresentationDocument& document = m_state->use();
    Current current;
    current.owner = SlideBackground::effectiveOwner(document, m_slide);
    current.ownerXml = document.xmlView(current.owner);
    const pugi::xml_node background = backgroundElement(*current.ownerXml);
    if (pugi::xml_node properties = Xml::child(background, ns::presentationML, "bgPr")) {
        for (pugi::xml_node child : properties.children()) {
            if (child.type() == pugi::node_element && Xml::localName(child.name()).find("Fill") != std::string_view::npos) {
                current.fill = child;
                break;
            }
        }
    } else if (pugi::xml_node reference = Xml::child(background, ns::presentationML, "bgRef")) {
        // A theme background style: 1001 is the first entry of bgFillStyleLst.
        const int index = reference.attribute("idx").as_int() - 1001;
        current.styleColour = firstColour(reference);
        const auto layout = SlideParts::layoutOf(document, m_slide);
        const auto master = layout ? SlideParts::masterOf(document, *layout) : std::nullopt;
        const auto theme = master ? SlideParts::themeOf(document, *master) : std::nullopt;
        // Example: idx 1003 gives index 2, so the third element child of bgFillStyleLst is taken.
        if (theme && index >= 0) {
            current.themeXml = document.xmlView(*theme);
            const pugi::xml_node styles = Xml::descendant(current.themeXml->document_element(), ns::drawingML, "bgFillStyleLst");
            int n = 0;
            for (pugi::xml_node child : styles.children()) {
                if (child.type() == pugi::node_element && n++ == index) {
                    current.fill = child;
                    break;
                }
            }
        }
    }
    return current;
}

// ensureOwnBackground comes first so the edit lands on the slide itself rather than on the layout
// or master it inherits from.
void NativeFill::writeFill(const std::string& fillXml)
{
    PresentationDocument& document = m_state->use();
    SlideBackground::ensureOwnBackground(document, m_slide);
    pugi::xml_document xml = document.readXml(m_slide);
    pugi::xml_node background = backgroundElement(xml);
    // Whatever was there, bgPr or bgRef, is dropped; only the children of the fragment's wrapper
    // are copied, so the wrapper's name does not matter.
    background.remove_children();
    pugi::xml_node properties = background.append_child(Xml::qualify(background, ns::presentationML, "bgPr", "p").c_str());
    pugi::xml_document fragment;
    fragment.load_string(fillXml.c_str());
    for (pugi::xml_node child : fragment.document_element().children())
        Xml::importNode(properties, child);
    properties.append_child(Xml::qualify(properties, ns::drawingML, "effectLst", "a").c_str());
    document.writeXml(m_slide, std::move(xml));
}

// Only an explicit noFill counts as hidden; an unresolved fill counts as visible.
bool NativeFill::Visible()
{
    return read().kind() != "noFill";
}

void NativeFill::SetVisible(bool visible)
{
    if (Visible() == visible)
        return;
    if (!visible) {
        writeFill(std::string("<a:f xmlns:a=\"") + drawingNs + "\"><a:noFill/></a:f>");
        return;
    }
    // Coming from noFill there is no colour to keep, so the solid fill falls back to bg1.
    std::string colour = colourXml(true);
    writeFill(std::string("<a:f xmlns:a=\"") + drawingNs + "\"><a:solidFill>"
              + (colour.empty() ? "<a:schemeClr val=\"bg1\"/>" : colour)
              + "</a:solidFill></a:f>");
}

// fore picks fgClr or the first gradient stop, otherwise bgClr or the last stop; a solid fill
// gives the same colour for both. A phClr colour is replaced by the bgRef colour. The returned
// text is one colour element without a namespace declaration, so it is only parsed again inside an
// a: holder.
std::string NativeFill::colourXml(bool fore)
{
    Current current = read();
    const std::string kind = current.kind();
    pugi::xml_node colour;
    if (kind == "solidFill")
        colour = firstColour(current.fill);
    else if (kind == "pattFill")
        colour = firstColour(Xml::child(current.fill, ns::drawingML, fore ? "fgClr" : "bgClr"));
    else if (kind == "gradFill") {
        const auto stops = Xml::descendants(current.fill, ns::drawingML, "gs");
        if (!stops.empty())
            colour = firstColour(fore ? stops.front() : stops.back());
    }
    if (colour && Xml::localName(colour.name()) == "schemeClr" && std::string_view(colour.attribute("val").value()) == "phClr"
        && current.styleColour)
        colour = current.styleColour;
    if (!colour)
        return {};
    // Inner XML of the holder: the colour element alone.
    pugi::xml_document doc;
    doc.load_string(standalone(colour).c_str());
    std::string text;
    struct Writer : pugi::xml_writer {
        std::string* out;
        void write(const void* data, size_t size) override { out->append(static_cast<const char*>(data), size); }
    } writer;
    writer.out = &text;
    doc.document_element().first_child().print(writer, "", pugi::format_raw);
    return text;
}

// Works on a copy of the fill as read, so setting a colour on an inherited background copies that
// fill onto the slide with the one colour changed. Nothing happens for an empty or unchanged
// colour.
void NativeFill::setColourXml(bool fore, const std::string& colour)
{
    if (colour.empty() || colourXml(fore) == colour)
        return;
    Current current = read();
    const std::string kind = current.kind();
    pugi::xml_document fill;
    fill.load_string(standalone(current.fill).c_str());
    pugi::xml_node element = fill.document_element().first_child();
    pugi::xml_node holder;
    if (kind == "solidFill")
        holder = element;
    else if (kind == "pattFill")
        holder = Xml::child(element, ns::drawingML, fore ? "fgClr" : "bgClr");
    else if (kind == "gradFill") {
        const auto stops = Xml::descendants(element, ns::drawingML, "gs");
        if (!stops.empty())
            holder = fore ? stops.front() : stops.back();
    }
    if (!holder)
        return; // pictures and empty fills have no colour to set
    if (pugi::xml_node old = firstColour(holder))
        holder.remove_child(old);
    pugi::xml_document replacement;
    replacement.load_string((std::string("<a:holder xmlns:a=\"") + drawingNs + "\">" + colour + "</a:holder>").c_str());
    // The new colour goes in as the holder's first child, where the old one stood.
    Xml::importNode(holder, replacement.document_element().first_child(), holder.first_child());
    // standalone wraps the edited fill in a holder, whose only child writeFill then copies into
    // bgPr.
    writeFill(standalone(element));
}

// The colour XML is captured when the format is made; it does not follow later edits of the fill.
class NativeColorFormat final : public automation::ColorFormat {
public:
    NativeColorFormat(std::shared_ptr<NativeFill> fill, bool fore, std::string xml)
        : m_fill(std::move(fill))
        , m_fore(fore)
        , m_xml(std::move(xml))
    {
    }

    std::int32_t Type() const override
    {
        // Any scheme colour counts as scheme; all other colour kinds report RGB.
        return m_xml.find("schemeClr") != std::string::npos ? automation::ColorTypeScheme : automation::ColorTypeRGB;
    }

    std::int32_t RGB() const override
    {
        pugi::xml_document doc;
        doc.load_string((std::string("<a:holder xmlns:a=\"") + drawingNs + "\">" + m_xml + "</a:holder>").c_str());
        const pugi::xml_node colour = doc.document_element().first_child();
        const std::string_view kind = Xml::localName(colour.name());
        // Only srgbClr and sysClr (by its lastClr) give a value; scheme, preset and HSL colours
        // read as 0.
        if (kind == "srgbClr")
            return toRgb(colour.attribute("val").value());
        if (kind == "sysClr")
            return toRgb(colour.attribute("lastClr").value());
        return 0;
    }

    void SetRGB(std::int32_t rgb) override
    {
        // Writes back to the side, fore or back, this format was made for.
        m_xml = "<a:srgbClr val=\"" + toHex(rgb) + "\"/>";
        m_fill->setColourXml(m_fore, m_xml);
    }

    const std::string& xml() const { return m_xml; }

private:
    std::shared_ptr<NativeFill> m_fill;
    bool m_fore;
    std::string m_xml;
};

std::shared_ptr<automation::ColorFormat> NativeFill::ForeColor()
{
    // shared_from_this requires the NativeFill to be owned by a shared_ptr; the colour format
    // holds it so SetRGB can write through it.
    return std::make_shared<NativeColorFormat>(shared_from_this(), true, colourXml(true));
}

std::shared_ptr<automation::ColorFormat> NativeFill::BackColor()
{
    return std::make_shared<NativeColorFormat>(shared_from_this(), false, colourXml(false));
}

void NativeFill::SetForeColor(const automation::ColorFormat& color)
{
    const auto* native = dynamic_cast<const NativeColorFormat*>(&color);
    // A native format carries its XML, so scheme colours survive the copy; any other format is
    // carried by its RGB value.
    setColourXml(true, native ? native->xml() : "<a:srgbClr val=\"" + toHex(color.RGB()) + "\"/>");
}

void NativeFill::SetBackColor(const automation::ColorFormat& color)
{
    const auto* native = dynamic_cast<const NativeColorFormat*>(&color);
    setColourXml(false, native ? native->xml() : "<a:srgbClr val=\"" + toHex(color.RGB()) + "\"/>");
}

// A blipFill with a tile child is a texture, else a picture; noFill and an unresolved fill both
// read as FillBackground.
std::int32_t NativeFill::Type()
{
    const Current current = read();
    const std::string kind = current.kind();
    if (kind == "solidFill")
        return automation::FillSolid;
    if (kind == "pattFill")
        return automation::FillPatterned;
    if (kind == "gradFill")
        return automation::FillGradient;
    if (kind == "blipFill")
        return Xml::child(current.fill, ns::drawingML, "tile") ? automation::FillTextured : automation::FillPicture;
    return automation::FillBackground;
}

// Textured only when Type() reports a tiled picture.
std::int32_t NativeFill::TextureType()
{
    // Texture pictures are the document's own; their preset origin is not recorded.
    return Type() == automation::FillTextured ? automation::TextureUserDefined : automation::TextureMixed;
}

std::int32_t NativeFill::GradientColorType()
{
    const Current current = read();
    if (current.kind() != "gradFill")
        return 0;
    const auto stops = Xml::descendants(current.fill, ns::drawingML, "gs");
    // Exactly two stops are two colours; any other count, including one or none, reads as
    // multi-colour.
    return stops.size() == 2 ? automation::GradientTwoColors : automation::GradientMultiColor;
}

std::int32_t NativeFill::Pattern()
{
    const Current current = read();
    if (current.kind() != "pattFill")
        return 0;
    // 0 when the fill is not a pattern or its prst is not in the table.
    const auto it = std::find(patterns.begin(), patterns.end(), current.fill.attribute("prst").value());
    return it == patterns.end() ? 0 : static_cast<std::int32_t>(it - patterns.begin()) + 1;
}

// A fixed answer; the fill is not consulted.
std::int32_t NativeFill::PresetTexture()
{
    return 0;
}

// These gradient getters return fixed values whatever the stops and angle are.
std::int32_t NativeFill::GradientStyle()
{
    return 1;
}

std::int32_t NativeFill::GradientVariant()
{
    return 1;
}

float NativeFill::GradientDegree()
{
    return 0.0f;
}

std::int32_t NativeFill::PresetGradientType()
{
    return 0;
}

// Only a solid fill with a colour element is changed; other fills are left as they are.
void NativeFill::SetTransparency(float transparency)
{
    Current current = read();
    if (current.kind() != "solidFill")
        return;
    pugi::xml_document fill;
    fill.load_string(standalone(current.fill).c_str());
    pugi::xml_node colour = firstColour(fill.document_element().first_child());
    if (!colour)
        return;
    pugi::xml_node alpha = Xml::child(colour, ns::drawingML, "alpha");
    // Example: transparency 0.25 gives alpha 75000; transparency 0 gives 100000, which removes
    // alpha altogether.
    const int wanted = static_cast<int>((1.0f - transparency) * 100000.0f + 0.5f);
    const int present = alpha ? alpha.attribute("val").as_int() : 100000;
    if (present == wanted)
        return;
    if (wanted >= 100000) {
        colour.remove_child(alpha);
    } else {
        if (!alpha)
            alpha = colour.append_child(Xml::qualify(colour, ns::drawingML, "alpha", "a").c_str());
        // The attributes are cleared first so the element ends with val alone.
        alpha.remove_attributes();
        alpha.append_attribute("val").set_value(wanted);
    }
    writeFill(standalone(fill.document_element().first_child()));
}

void NativeFill::Solid()
{
    if (read().kind() == "solidFill")
        return;
    // Keeps the current fore colour: a pattern's fgClr or a gradient's first stop, else bg1.
    std::string colour = colourXml(true);
    if (colour.empty())
        colour = "<a:schemeClr val=\"bg1\"/>";
    writeFill(std::string("<a:f xmlns:a=\"") + drawingNs + "\"><a:solidFill>" + colour + "</a:solidFill></a:f>");
}

void NativeFill::Patterned(std::int32_t pattern)
{
    // Numbers outside 1 to 54 throw before anything is written.
    if (pattern < 1 || pattern > static_cast<std::int32_t>(patterns.size()))
        throw AutomationError("unknown pattern " + std::to_string(pattern), m_state->use().displayName(), m_slide);
    if (Pattern() == pattern)
        return;
    // The present fore and back colours carry over; missing ones become tx1 and bg1.
    std::string fore = colourXml(true);
    std::string back = colourXml(false);
    writeFill(std::string("<a:f xmlns:a=\"") + drawingNs + "\"><a:pattFill prst=\"" + std::string(patterns[static_cast<std::size_t>(pattern - 1)])
              + "\"><a:fgClr>" + (fore.empty() ? "<a:schemeClr val=\"tx1\"/>" : fore) + "</a:fgClr><a:bgClr>"
              + (back.empty() ? "<a:schemeClr val=\"bg1\"/>" : back) + "</a:bgClr></a:pattFill></a:f>");
}

void NativeFill::PresetTextured(std::int32_t texture)
{
    // Only an already textured fill is accepted; any preset is refused otherwise, since none can
    // be made.
    if (Type() == automation::FillTextured)
        return;
    throw AutomationError("preset texture " + std::to_string(texture) + " is not available in the native engine",
                          m_state->use().displayName(), m_slide);
}

void NativeFill::OneColorGradient(std::int32_t style, std::int32_t variant, float)
{
    // The degree is ignored and the two-colour gradient is built.
    TwoColorGradient(style, variant);
}

void NativeFill::TwoColorGradient(std::int32_t style, std::int32_t)
{
    if (Type() == automation::FillGradient)
        return; // a gradient already: its stops say more than style and variant can
    // From a solid fill both colours are the same, so the gradient runs between two equal stops.
    std::string fore = colourXml(true);
    std::string back = colourXml(false);
    // Horizontal, vertical, diagonal up, diagonal down.
    const char* angle = style == 2 ? "0" : style == 3 ? "2700000" : style == 4 ? "8100000" : "5400000";
    writeFill(std::string("<a:f xmlns:a=\"") + drawingNs + "\"><a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\">"
              + (fore.empty() ? "<a:schemeClr val=\"bg1\"/>" : fore) + "</a:gs><a:gs pos=\"100000\">"
              + (back.empty() ? "<a:schemeClr val=\"bg2\"/>" : back) + "</a:gs></a:gsLst><a:lin ang=\"" + angle
              + "\" scaled=\"0\"/></a:gradFill></a:f>");
}

void NativeFill::PresetGradient(std::int32_t style, std::int32_t variant, std::int32_t)
{
    // The preset is ignored; style alone picks the angle.
    TwoColorGradient(style, variant);
}

void NativeFill::UserPicture(const std::string& pictureFile)
{
    PresentationDocument& document = m_state->use();
    // The whole file is read into memory and refused when it is larger than the package's limit
    // for an inflated part.
    std::ifstream in(PathFromUtf8(pictureFile), std::ios::binary);
    if (!in)
        throw AutomationError("the picture cannot be read", pictureFile);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > document.package().limits().maxInflatedPart)
        throw AutomationError("the picture is too large", pictureFile);
    // The extension minus its dot names the media part; a file without one is stored as png.
    std::string extension = Utf8Path(PathFromUtf8(pictureFile).extension());
    if (!extension.empty())
        extension.erase(extension.begin());
    if (extension.empty())
        extension = "png";
    // A scratch package gives sharedCopy a part to copy from, so picture bytes identical to ones
    // already stored are kept once; the output name is the one sharedCopy returns.
    Package scratch(document.package().cache());
    const std::string name = "/ppt/media/image." + extension;
    scratch.put(name, ContentTypes::guessFromExtension(extension), std::move(bytes));
    const std::string media = document.mergeTarget().sharedCopy(scratch, *scratch.find(name));
    // Each call adds a new image relationship to the slide.
    const std::string id = document.package().rels(m_slide).add(reltype::image, media);
    writeFill(std::string("<a:f xmlns:a=\"") + drawingNs
              + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><a:blipFill dpi=\"0\" "
                "rotWithShape=\"1\"><a:blip r:embed=\""
              + id + "\"/><a:srcRect/><a:stretch><a:fillRect/></a:stretch></a:blipFill></a:f>");
}

} // namespace tavisk
