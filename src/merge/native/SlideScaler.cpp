#include "merge/native/SlideScaler.h"

#include "merge/package/Namespaces.h"
#include "merge/package/Xml.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace tavisk {

namespace {

constexpr double emuPerPoint = 12700.0;
constexpr double hundredthsPerPoint = 100.0;

constexpr std::int64_t int32Max = 2147483647;
constexpr std::int64_t coordinateMax = 27273042316900; // ST_Coordinate, ST_PositiveCoordinate
constexpr std::int64_t coordinateMin = -27273042329600;

// Text insets and cell margins a renderer uses when the file gives none.
constexpr std::int64_t defaultSideInset = 91440;
constexpr std::int64_t defaultTopInset = 45720;
constexpr std::int64_t defaultTileScale = 100000;
constexpr std::int64_t defaultTabSize = 914400;
constexpr double percentWhole = 100000.0; // ST_Percentage: 1/1000 of a percent

enum class Unit {
    Emu,        // lengths and positions
    Hundredths, // hundredths of a point (text sizes, spacing)
    Plain,      // a unitless factor that follows the scale (tile size)
};

struct Rule {
    std::string_view attribute;
    Unit unit;
    std::int64_t min;
    std::int64_t max;
};

using Rules = std::vector<Rule>;

const Rule textSize{"sz", Unit::Hundredths, 100, 400000};

// 1 to 9 for "lvl1pPr" to "lvl9pPr", else 0.
int levelOf(std::string_view local)
{
    if (local.size() == 7 && local.substr(0, 3) == "lvl" && local.substr(4) == "pPr" && local[3] >= '1' && local[3] <= '9')
        return local[3] - '0';
    return 0;
}

// The lengths each DrawingML element carries, by local name, with the range
// the schema allows for them.
const Rules* rulesFor(std::string_view local)
{
    static const Rules characters{
        textSize,
        {"kern", Unit::Hundredths, 0, 400000},
        {"spc", Unit::Hundredths, -400000, 400000},
    };
    static const Rules paragraph{
        {"marL", Unit::Emu, 0, 51206400},
        {"marR", Unit::Emu, 0, 51206400},
        {"indent", Unit::Emu, -51206400, 51206400},
        {"defTabSz", Unit::Emu, -int32Max, int32Max},
    };
    static const Rules tab{{"pos", Unit::Emu, -int32Max, int32Max}};
    static const Rules pointSpacing{{"val", Unit::Hundredths, 0, 158400}};
    static const Rules bulletSize{{"val", Unit::Hundredths, 100, 400000}};
    static const Rules body{
        {"lIns", Unit::Emu, -int32Max, int32Max},
        {"tIns", Unit::Emu, -int32Max, int32Max},
        {"rIns", Unit::Emu, -int32Max, int32Max},
        {"bIns", Unit::Emu, -int32Max, int32Max},
        {"spcCol", Unit::Emu, 0, int32Max},
    };
    static const Rules line{{"w", Unit::Emu, 0, 20116800}};
    static const Rules gridColumn{{"w", Unit::Emu, 0, coordinateMax}};
    static const Rules row{{"h", Unit::Emu, 0, coordinateMax}};
    static const Rules cell{
        {"marL", Unit::Emu, -int32Max, int32Max},
        {"marR", Unit::Emu, -int32Max, int32Max},
        {"marT", Unit::Emu, -int32Max, int32Max},
        {"marB", Unit::Emu, -int32Max, int32Max},
    };
    static const Rules shadow{
        {"blurRad", Unit::Emu, 0, coordinateMax},
        {"dist", Unit::Emu, 0, coordinateMax},
    };
    static const Rules distance{{"dist", Unit::Emu, 0, coordinateMax}};
    static const Rules radius{{"rad", Unit::Emu, 0, coordinateMax}};
    static const Rules bevel{
        {"w", Unit::Emu, 0, coordinateMax},
        {"h", Unit::Emu, 0, coordinateMax},
    };
    static const Rules shape3d{
        {"z", Unit::Emu, coordinateMin, coordinateMax},
        {"extrusionH", Unit::Emu, 0, coordinateMax},
        {"contourW", Unit::Emu, 0, coordinateMax},
    };
    static const Rules tile{
        {"tx", Unit::Emu, coordinateMin, coordinateMax},
        {"ty", Unit::Emu, coordinateMin, coordinateMax},
        {"sx", Unit::Plain, -int32Max, int32Max},
        {"sy", Unit::Plain, -int32Max, int32Max},
    };

    if (local == "rPr" || local == "defRPr" || local == "endParaRPr")
        return &characters;
    if (local == "pPr" || local == "defPPr" || levelOf(local) > 0)
        return &paragraph;
    if (local == "tab")
        return &tab;
    if (local == "spcPts")
        return &pointSpacing;
    if (local == "buSzPts")
        return &bulletSize;
    if (local == "bodyPr")
        return &body;
    if (local == "ln" || local == "lnL" || local == "lnR" || local == "lnT" || local == "lnB" || local == "lnTlToBr"
        || local == "lnBlToTr" || local == "uLn")
        return &line;
    if (local == "gridCol")
        return &gridColumn;
    if (local == "tr")
        return &row;
    if (local == "tcPr")
        return &cell;
    if (local == "outerShdw" || local == "innerShdw" || local == "reflection")
        return &shadow;
    if (local == "prstShdw")
        return &distance;
    if (local == "glow" || local == "softEdge" || local == "blur")
        return &radius;
    if (local == "bevelT" || local == "bevelB")
        return &bevel;
    if (local == "sp3d")
        return &shape3d;
    if (local == "tile")
        return &tile;
    return nullptr;
}

double unitsPerPoint(Unit unit)
{
    switch (unit) {
    case Unit::Emu:
        return emuPerPoint;
    case Unit::Hundredths:
        return hundredthsPerPoint;
    case Unit::Plain:
        break;
    }
    return 0.0;
}

std::optional<double> readNumber(std::string_view text, Unit unit)
{
    if (unit == Unit::Plain) {
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }
    return SlideScaler::parseLength(text, unitsPerPoint(unit));
}

void scaleAttribute(pugi::xml_node element, const Rule& rule, double scale)
{
    pugi::xml_attribute attribute = element.attribute(std::string(rule.attribute).c_str());
    if (!attribute)
        return;
    const auto value = readNumber(attribute.value(), rule.unit);
    if (!value)
        return; // not a length we can read: left as the producer wrote it
    const double scaled = std::round(*value * scale);
    const auto clamped = static_cast<long long>(std::clamp(scaled, double(rule.min), double(rule.max)));
    attribute.set_value(clamped);
}

void setDefault(pugi::xml_node element, const char* name, std::int64_t value)
{
    if (!element.attribute(name))
        element.append_attribute(name).set_value(static_cast<long long>(value));
}

bool isMarkupCompatibility(pugi::xml_node element)
{
    return Xml::namespaceOf(element) == ns::markupCompatibility;
}

bool isPlaceholder(pugi::xml_node shape)
{
    const pugi::xml_node properties = Xml::child(shape, ns::presentationML, "nvSpPr");
    return bool(Xml::child(Xml::child(properties, ns::presentationML, "nvPr"), ns::presentationML, "ph"));
}

bool insidePlaceholder(pugi::xml_node node)
{
    for (pugi::xml_node up = node.parent(); up; up = up.parent()) {
        if (Xml::is(up, ns::presentationML, "sp"))
            return isPlaceholder(up);
    }
    return false;
}

// The shape a frame belongs to: the parent of its shape properties, or the
// graphic frame (content part) that holds p:xfrm (p14:xfrm) itself.
pugi::xml_node ownerOfFrame(pugi::xml_node frame)
{
    pugi::xml_node owner = frame.parent();
    const auto local = Xml::localName(owner.name());
    if (local == "spPr" || local == "grpSpPr")
        owner = owner.parent();
    return owner;
}

// True when a shape lies directly on the shape tree (through markup
// compatibility wrappers only), so its position is a position on the slide;
// shapes in a group are placed in the group's child space.
bool onShapeTree(pugi::xml_node shape)
{
    pugi::xml_node up = shape.parent();
    while (up && isMarkupCompatibility(up))
        up = up.parent();
    // The picture of an OLE object stands where the object's graphic frame stands.
    if (up && Xml::localName(up.name()) == "oleObj") {
        pugi::xml_node frame = up.parent();
        while (frame && Xml::localName(frame.name()) != "graphicFrame")
            frame = frame.parent();
        return frame && onShapeTree(frame);
    }
    // The picture of an ActiveX control (p:controls) is placed on the slide.
    if (up && Xml::localName(up.name()) == "control")
        return true;
    return up && Xml::localName(up.name()) == "spTree";
}

bool isTreeFrame(pugi::xml_node frame)
{
    const pugi::xml_node properties = frame.parent();
    return Xml::localName(properties.name()) == "grpSpPr" && Xml::localName(properties.parent().name()) == "spTree";
}

void scalePoint(pugi::xml_node point, const char* xName, const char* yName, const SlideTransform& transform,
                bool onSlide, std::int64_t min, std::int64_t max)
{
    for (const auto& [name, isX] : {std::pair{xName, true}, std::pair{yName, false}}) {
        pugi::xml_attribute attribute = point.attribute(name);
        if (!attribute)
            continue;
        const auto value = SlideScaler::parseLength(attribute.value(), emuPerPoint);
        if (!value)
            continue;
        std::int64_t scaled = transform.length(*value);
        if (onSlide)
            scaled = isX ? transform.x(*value) : transform.y(*value);
        attribute.set_value(static_cast<long long>(std::clamp(scaled, min, max)));
    }
}

// True when a point of the path refers to a guide ("w", "hd2", a name from
// the geometry's gdLst) rather than giving a number: such a path is drawn
// from the shape's size as it is at any size.
bool drawnWithGuides(pugi::xml_node path)
{
    bool guided = false;
    Xml::forEachElement(path, [&](pugi::xml_node element) {
        if (element == path)
            return true; // the path's own settings (w, h, fill, stroke) are not points
        for (pugi::xml_attribute attribute : element.attributes()) {
            const std::string_view value = attribute.value();
            long long number = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
            if (error != std::errc() || end != value.data() + value.size())
                guided = true;
        }
        return !guided;
    });
    return guided;
}

// A custom geometry path without a size of its own is drawn in the shape's
// units; it gets the shape's present size so it keeps following the shape.
// A path drawn with guides follows the shape by itself: a fixed size would
// put its guide-computed points in another space.
void pinPathSizes(pugi::xml_node shapeProperties, pugi::xml_node extent)
{
    const pugi::xml_node geometry = Xml::child(shapeProperties, ns::drawingML, "custGeom");
    if (!geometry)
        return;
    const auto cx = SlideScaler::parseLength(extent.attribute("cx").value(), emuPerPoint);
    const auto cy = SlideScaler::parseLength(extent.attribute("cy").value(), emuPerPoint);
    if (!cx || !cy)
        return;
    for (pugi::xml_node path : Xml::children(Xml::child(geometry, ns::drawingML, "pathLst"), ns::drawingML, "path")) {
        if (drawnWithGuides(path))
            continue;
        if (path.attribute("w").as_llong() <= 0) {
            path.remove_attribute("w");
            path.append_attribute("w").set_value(static_cast<long long>(std::llround(*cx)));
        }
        if (path.attribute("h").as_llong() <= 0) {
            path.remove_attribute("h");
            path.append_attribute("h").set_value(static_cast<long long>(std::llround(*cy)));
        }
    }
}

void scaleFrame(pugi::xml_node frame, const SlideTransform& transform)
{
    const bool onSlide = onShapeTree(ownerOfFrame(frame));
    for (pugi::xml_node child : frame.children()) {
        if (Xml::namespaceOf(child) != ns::drawingML)
            continue;
        const auto local = Xml::localName(child.name());
        if (local == "off") {
            scalePoint(child, "x", "y", transform, onSlide, coordinateMin, coordinateMax);
        } else if (local == "ext") {
            if (Xml::localName(frame.parent().name()) == "spPr")
                pinPathSizes(frame.parent(), child);
            scalePoint(child, "cx", "cy", transform, false, 0, coordinateMax);
        } else if (local == "chOff") {
            scalePoint(child, "x", "y", transform, false, coordinateMin, coordinateMax);
        } else if (local == "chExt") {
            scalePoint(child, "cx", "cy", transform, false, 0, coordinateMax);
        }
    }
}

// A text body that takes its insets from nowhere else: not a placeholder, or
// a placeholder of a master, where inheritance ends.
bool bodyUsesDefaults(pugi::xml_node bodyProperties, bool isMaster)
{
    const pugi::xml_node textBody = bodyProperties.parent();
    if (Xml::localName(textBody.name()) != "txBody")
        return false;
    const pugi::xml_node shape = textBody.parent();
    if (Xml::localName(shape.name()) != "sp")
        return false;
    return isMaster || !isPlaceholder(shape);
}

// A table cell's properties, added before its extensions when it has none.
pugi::xml_node cellPropertiesOf(pugi::xml_node cell)
{
    if (pugi::xml_node properties = Xml::child(cell, ns::drawingML, "tcPr"))
        return properties;
    const std::string name = Xml::qualify(cell, ns::drawingML, "tcPr", "a");
    if (pugi::xml_node extensions = Xml::child(cell, ns::drawingML, "extLst"))
        return cell.insert_child_before(name.c_str(), extensions);
    return cell.append_child(name.c_str());
}

void ensureCellProperties(pugi::xml_node cell)
{
    pugi::xml_node properties = cellPropertiesOf(cell);
    setDefault(properties, "marL", defaultSideInset);
    setDefault(properties, "marR", defaultSideInset);
    setDefault(properties, "marT", defaultTopInset);
    setDefault(properties, "marB", defaultTopInset);
}

// The size presentation-wide text defaults give a level: its own, else the
// defaults' default, else 18 pt.
const char* defaultTextSize(pugi::xml_node defaults, const std::string& levelName)
{
    for (const std::string& name : {levelName, std::string("defPPr")}) {
        const pugi::xml_attribute size = Xml::child(Xml::child(defaults, ns::drawingML, name), ns::drawingML, "defRPr").attribute("sz");
        if (size)
            return size.value();
    }
    return "1800";
}

// The default tab size the presentation-wide text defaults give a level, in
// EMU: its own, else the defaults' default, else 1 in.
double defaultTabSizeOf(pugi::xml_node defaults, const std::string& levelName)
{
    for (const std::string& name : {levelName, std::string("defPPr")}) {
        const pugi::xml_attribute size = Xml::child(defaults, ns::drawingML, name).attribute("defTabSz");
        if (const auto value = size ? SlideScaler::parseLength(size.value(), emuPerPoint) : std::nullopt)
            return *value;
    }
    return double(defaultTabSize);
}

// The theme's line style a line reference (a:lnRef) names, or nothing:
// index 0 is no line, 1 to 3 are the theme's subtle to intense lines.
pugi::xml_node themeLineStyle(pugi::xml_node reference, pugi::xml_node lineStyles)
{
    const int index = reference.attribute("idx").as_int();
    if (!reference || index < 1)
        return {};
    const std::vector<pugi::xml_node> styles = Xml::children(lineStyles, ns::drawingML, "ln");
    return index <= int(styles.size()) ? styles[index - 1] : pugi::xml_node();
}

// Where a tile's alignment point lies across one axis: 0 at the start, 1/2
// in the middle, 1 at the end (ST_RectAlignment, "tl" when missing).
double alignmentAt(std::string_view alignment, char axis)
{
    if (alignment.empty())
        alignment = "tl";
    if (alignment == "ctr")
        return 0.5;
    const bool start = alignment.find(axis == 'x' ? 'l' : 't') != std::string_view::npos;
    const bool end = alignment.find(axis == 'x' ? 'r' : 'b') != std::string_view::npos;
    return start ? 0.0 : end ? 1.0 : 0.5;
}

void setLength(pugi::xml_attribute attribute, double value, std::int64_t min, std::int64_t max)
{
    attribute.set_value(static_cast<long long>(std::clamp(std::round(value), double(min), double(max))));
}

// The relationship id of the picture a blip fill shows (r:embed).
std::string embeddedPicture(pugi::xml_node blipFill)
{
    for (pugi::xml_attribute attribute : Xml::child(blipFill, ns::drawingML, "blip").attributes()) {
        if (Xml::localName(attribute.name()) == "embed")
            return attribute.value();
    }
    return {};
}

// A picture filling a slide's background (p:bg), fitted with the slide.
//
// Stretched: the picture keeps its aspect ratio and shows inside the fitted
// rectangle what it showed on the source page. When its own size is known
// and it is not cropped, it becomes a tile of exactly that rectangle,
// centred there, its neighbours mirrored (SlideScaler::scalePart tells why);
// else its fill rectangle (a:fillRect, insets from the page's edges in
// 1/1000 %) is moved into the fitted rectangle.
//
// Tiled: the tiles are scaled with the content, and their origin, measured
// from the alignment point of the page, moves by the fit's offset as seen
// from that point (from the left edge by dx, from the middle not at all, from
// the right edge by -dx), so the texture lies under the content as before.
void fitBackground(pugi::xml_node background, const SlideTransform& transform, const SlideScaler::PictureSizes& pictureSizes)
{
    pugi::xml_node fill = Xml::child(Xml::child(background, ns::presentationML, "bgPr"), ns::drawingML, "blipFill");
    if (!fill)
        return; // a colour, gradient or pattern fills any page as it is
    if (pugi::xml_node tile = Xml::child(fill, ns::drawingML, "tile")) {
        if (transform.scale != 1.0) {
            setDefault(tile, "sx", defaultTileScale);
            setDefault(tile, "sy", defaultTileScale);
        }
        const std::string_view alignment = tile.attribute("algn").value();
        for (const auto& [name, offset, axis] : {std::tuple{"tx", transform.dx, 'x'}, std::tuple{"ty", transform.dy, 'y'}}) {
            const double shift = double(offset) * (1.0 - 2.0 * alignmentAt(alignment, axis));
            pugi::xml_attribute attribute = tile.attribute(name);
            const auto value = attribute ? SlideScaler::parseLength(attribute.value(), emuPerPoint) : std::optional<double>(0.0);
            if (!value)
                continue;
            if (!attribute && std::llround(shift) == 0)
                continue;
            if (!attribute)
                attribute = tile.append_attribute(name);
            setLength(attribute, *value * transform.scale + shift, coordinateMin, coordinateMax);
        }
        for (const char* name : {"sx", "sy"}) {
            if (pugi::xml_attribute attribute = tile.attribute(name)) {
                if (const auto value = readNumber(attribute.value(), Unit::Plain))
                    setLength(attribute, *value * transform.scale, -int32Max, int32Max);
            }
        }
        // The same texture with its origin less than a tile from the alignment
        // point: renderers take an offset of more than a tile as one tile
        // (LibreOffice 7.4 draws it from the page's corner).
        const std::optional<SlideSize> own = pictureSizes ? pictureSizes(embeddedPicture(fill)) : std::nullopt;
        if (own && own->cx > 0 && own->cy > 0) {
            for (const auto& [offsetName, scaleName, size] : {std::tuple{"tx", "sx", own->cx}, std::tuple{"ty", "sy", own->cy}}) {
                pugi::xml_attribute offset = tile.attribute(offsetName);
                const double period = std::abs(double(size) * tile.attribute(scaleName).as_double(percentWhole) / percentWhole);
                if (!offset || period < 1.0)
                    continue;
                if (const auto value = SlideScaler::parseLength(offset.value(), emuPerPoint))
                    setLength(offset, *value - std::floor(*value / period) * period, coordinateMin, coordinateMax);
            }
        }
        return;
    }
    pugi::xml_node stretch = Xml::child(fill, ns::drawingML, "stretch");
    if (!stretch || transform.width <= 0 || transform.height <= 0)
        return;
    pugi::xml_node rectangle = Xml::child(stretch, ns::drawingML, "fillRect");
    // The picture's edges on the new page, in page units, across and down.
    double edges[2][2] = {};
    // The fitted rectangle: the page less the fit's margins on either side.
    struct Axis {
        const char* start;
        const char* end;
        double page;
        double margin;
    };
    for (const Axis& axis : {Axis{"l", "r", double(transform.width), double(transform.dx)},
                             Axis{"t", "b", double(transform.height), double(transform.dy)}}) {
        const double fitted = axis.page - 2.0 * axis.margin;
        double start = 0.0;
        double end = 0.0;
        if (pugi::xml_attribute given = rectangle.attribute(axis.start))
            start = given.as_double() / percentWhole;
        if (pugi::xml_attribute given = rectangle.attribute(axis.end))
            end = given.as_double() / percentWhole;
        // Edges of the picture on the new page, in page units.
        const double from = axis.margin + fitted * start;
        const double to = axis.margin + fitted * (1.0 - end);
        edges[axis.start[0] == 't'][0] = from;
        edges[axis.start[0] == 't'][1] = to;
    }
    // The picture as one tile of the rectangle it takes on the page.
    const pugi::xml_node crop = Xml::child(fill, ns::drawingML, "srcRect");
    const bool cropped = crop && crop.first_attribute();
    const std::string embedded = embeddedPicture(fill);
    const std::optional<SlideSize> own = pictureSizes && !cropped && !embedded.empty() ? pictureSizes(embedded) : std::nullopt;
    const double width = edges[0][1] - edges[0][0];
    const double height = edges[1][1] - edges[1][0];
    if (own && own->cx > 0 && own->cy > 0 && width > 0 && height > 0) {
        pugi::xml_node tile = fill.insert_child_before(Xml::qualify(fill, ns::drawingML, "tile", "a").c_str(), stretch);
        fill.remove_child(stretch);
        setLength(tile.append_attribute("tx"), (edges[0][0] + edges[0][1] - double(transform.width)) / 2.0, coordinateMin, coordinateMax);
        setLength(tile.append_attribute("ty"), (edges[1][0] + edges[1][1] - double(transform.height)) / 2.0, coordinateMin, coordinateMax);
        setLength(tile.append_attribute("sx"), width / double(own->cx) * percentWhole, 1, int32Max);
        setLength(tile.append_attribute("sy"), height / double(own->cy) * percentWhole, 1, int32Max);
        tile.append_attribute("flip").set_value("xy");
        tile.append_attribute("algn").set_value("ctr");
        return;
    }
    if (!rectangle)
        rectangle = stretch.append_child(Xml::qualify(stretch, ns::drawingML, "fillRect", "a").c_str());
    for (const Axis& axis : {Axis{"l", "r", double(transform.width), double(transform.dx)},
                             Axis{"t", "b", double(transform.height), double(transform.dy)}}) {
        const double from = edges[axis.start[0] == 't'][0];
        const double to = edges[axis.start[0] == 't'][1];
        const auto inset = [&](double value) { return static_cast<long long>(std::llround(value / axis.page * percentWhole)); };
        const long long newStart = inset(from);
        const long long newEnd = inset(axis.page - to);
        for (const auto& [name, value] : {std::pair{axis.start, newStart}, std::pair{axis.end, newEnd}}) {
            pugi::xml_attribute attribute = rectangle.attribute(name);
            if (!attribute && value == 0)
                continue;
            if (!attribute)
                attribute = rectangle.append_attribute(name);
            attribute.set_value(value);
        }
    }
}

// A level of a master's text styles (p:titleStyle, p:bodyStyle, p:otherStyle):
// the end of the inheritance of the placeholders' paragraphs.
bool isMasterTextStyleLevel(pugi::xml_node element)
{
    const pugi::xml_node style = element.parent();
    return levelOf(Xml::localName(element.name())) > 0 && Xml::is(style.parent(), ns::presentationML, "txStyles");
}

} // namespace

std::int64_t SlideTransform::length(double value) const
{
    return std::llround(value * scale);
}

std::int64_t SlideTransform::x(double value) const
{
    return std::llround(value * scale + double(dx));
}

std::int64_t SlideTransform::y(double value) const
{
    return std::llround(value * scale + double(dy));
}

SlideTransform SlideScaler::fit(SlideSize from, SlideSize to)
{
    if (from.cx <= 0 || from.cy <= 0 || to.cx <= 0 || to.cy <= 0 || (from.cx == to.cx && from.cy == to.cy))
        return {};
    const double scale = std::min(double(to.cx) / double(from.cx), double(to.cy) / double(from.cy));
    SlideTransform transform;
    transform.scale = scale;
    transform.dx = std::llround((double(to.cx) - scale * double(from.cx)) / 2.0);
    transform.dy = std::llround((double(to.cy) - scale * double(from.cy)) / 2.0);
    transform.width = to.cx;
    transform.height = to.cy;
    return transform;
}

std::optional<double> SlideScaler::parseLength(std::string_view text, double unitsPerPoint)
{
    struct Measure {
        std::string_view suffix;
        double points;
    };
    static constexpr std::array<Measure, 6> measures{{
        {"mm", 72.0 / 25.4},
        {"cm", 72.0 / 2.54},
        {"in", 72.0},
        {"pt", 1.0},
        {"pc", 12.0},
        {"pi", 12.0},
    }};
    if (text.empty())
        return std::nullopt;
    double factor = 1.0;
    std::string_view number = text;
    for (const Measure& measure : measures) {
        if (text.size() > measure.suffix.size() && text.substr(text.size() - measure.suffix.size()) == measure.suffix) {
            number = text.substr(0, text.size() - measure.suffix.size());
            factor = measure.points * unitsPerPoint;
            break;
        }
    }
    if (!number.empty() && number.front() == '+')
        number.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;
    return value * factor;
}

void SlideScaler::scalePart(pugi::xml_node root, const SlideTransform& transform, const PictureSizes& pictureSizes)
{
    if (transform.isIdentity() || !root)
        return;
    const auto rootLocal = Xml::localName(root.name());
    const bool isMaster = rootLocal == "sldMaster" || rootLocal == "notesMaster" || rootLocal == "handoutMaster";
    // Implicit lengths are written out only when they change: a slide that is
    // only moved keeps its defaults implicit, as its source had them.
    const bool resized = transform.scale != 1.0;
    Xml::forEachElement(root, [&](pugi::xml_node element) {
        const auto local = Xml::localName(element.name());
        if (local == "xfrm" || local == "txXfrm") {
            if (!isTreeFrame(element))
                scaleFrame(element, transform);
            return false;
        }
        // The background fills the whole new slide; a picture in it is fitted.
        if (local == "bg" && Xml::namespaceOf(element) == ns::presentationML) {
            fitBackground(element, transform, pictureSizes);
            return false;
        }
        if (Xml::namespaceOf(element) != ns::drawingML)
            return true;
        if (resized && local == "bodyPr" && bodyUsesDefaults(element, isMaster)) {
            setDefault(element, "lIns", defaultSideInset);
            setDefault(element, "rIns", defaultSideInset);
            setDefault(element, "tIns", defaultTopInset);
            setDefault(element, "bIns", defaultTopInset);
        } else if (resized && local == "tc") {
            ensureCellProperties(element);
        } else if (resized && isMaster && isMasterTextStyleLevel(element)) {
            setDefault(element, "defTabSz", defaultTabSize);
        } else if (resized && local == "tile") {
            setDefault(element, "sx", defaultTileScale);
            setDefault(element, "sy", defaultTileScale);
        }
        if (const Rules* rules = rulesFor(local)) {
            for (const Rule& rule : *rules)
                scaleAttribute(element, rule, transform.scale);
        }
        return true;
    });
}

namespace {

// What a placeholder is: its kind as its master knows it, and its index.
struct PlaceholderKind {
    std::string type;
    std::string idx;
};

std::optional<PlaceholderKind> placeholderKind(pugi::xml_node shape)
{
    const pugi::xml_node properties = Xml::child(shape, ns::presentationML, "nvSpPr");
    const pugi::xml_node ph = Xml::child(Xml::child(properties, ns::presentationML, "nvPr"), ns::presentationML, "ph");
    if (!ph)
        return std::nullopt;
    return PlaceholderKind{ph.attribute("type") ? ph.attribute("type").value() : "obj", ph.attribute("idx").value()};
}

// Titles, dates, footers, slide numbers and headers are found by their type,
// the rest by index on a layout and as the body on a master.
std::string kindOnMaster(const std::string& type)
{
    if (type == "title" || type == "ctrTitle")
        return "title";
    if (type == "dt" || type == "ftr" || type == "sldNum" || type == "hdr")
        return type;
    return "body";
}

bool matches(const PlaceholderKind& own, const PlaceholderKind& other, bool onMaster)
{
    const std::string kind = kindOnMaster(own.type);
    if (onMaster || kind != "body")
        return kind == kindOnMaster(other.type);
    return (own.idx.empty() ? "0" : own.idx) == (other.idx.empty() ? "0" : other.idx);
}

bool hasCounterpart(const PlaceholderKind& own, const std::vector<pugi::xml_node>& inherited)
{
    for (pugi::xml_node part : inherited) {
        const bool onMaster = Xml::localName(part.name()) == "sldMaster";
        bool found = false;
        Xml::forEachElement(part, [&](pugi::xml_node element) {
            if (found)
                return false;
            if (!Xml::is(element, ns::presentationML, "sp"))
                return true;
            if (const auto other = placeholderKind(element))
                found = matches(own, *other, onMaster);
            return false;
        });
        if (found)
            return true;
    }
    return false;
}

} // namespace

void SlideScaler::pinPlaceholderInsets(pugi::xml_node root, const std::vector<pugi::xml_node>& inherited,
                                       const SlideTransform& transform)
{
    if (transform.scale == 1.0 || !root)
        return;
    std::vector<pugi::xml_node> bodies;
    Xml::forEachElement(root, [&](pugi::xml_node element) {
        if (!Xml::is(element, ns::presentationML, "sp"))
            return true;
        const auto kind = placeholderKind(element);
        const pugi::xml_node body = Xml::child(Xml::child(element, ns::presentationML, "txBody"), ns::drawingML, "bodyPr");
        if (kind && body && !hasCounterpart(*kind, inherited))
            bodies.push_back(body);
        return false;
    });
    const Rules& insets = *rulesFor("bodyPr");
    for (pugi::xml_node body : bodies) {
        for (const Rule& rule : insets) {
            if (rule.attribute == "spcCol" || body.attribute(std::string(rule.attribute).c_str()))
                continue;
            const bool side = rule.attribute == "lIns" || rule.attribute == "rIns";
            body.append_attribute(std::string(rule.attribute).c_str()).set_value(static_cast<long long>(side ? defaultSideInset : defaultTopInset));
            scaleAttribute(body, rule, transform.scale);
        }
    }
}

void SlideScaler::pinStyleLineWidths(pugi::xml_node root, pugi::xml_node lineStyles, const SlideTransform& transform)
{
    if (transform.isIdentity() || !root || !lineStyles)
        return;
    struct Pin {
        pugi::xml_node shapeProperties;
        double width;
    };
    std::vector<Pin> pins;
    Xml::forEachElement(root, [&](pugi::xml_node element) {
        if (Xml::localName(element.name()) != "style")
            return true;
        const pugi::xml_node shape = element.parent();
        const auto shapeLocal = Xml::localName(shape.name());
        if (shapeLocal != "sp" && shapeLocal != "cxnSp" && shapeLocal != "pic")
            return false;
        const pugi::xml_node style = themeLineStyle(Xml::child(element, ns::drawingML, "lnRef"), lineStyles);
        if (!style)
            return false;
        const auto width = parseLength(style.attribute("w").value(), emuPerPoint);
        if (!width || *width <= 0)
            return false; // a hairline stays a hairline
        pugi::xml_node shapeProperties;
        for (pugi::xml_node child : shape.children()) {
            if (Xml::localName(child.name()) == "spPr")
                shapeProperties = child;
        }
        if (!shapeProperties || Xml::child(shapeProperties, ns::drawingML, "ln").attribute("w"))
            return false;
        pins.push_back({shapeProperties, *width});
        return false;
    });
    const Rule width{"w", Unit::Emu, 0, 20116800};
    for (Pin& pin : pins) {
        pugi::xml_node line = Xml::child(pin.shapeProperties, ns::drawingML, "ln");
        if (!line) {
            pugi::xml_node before;
            for (pugi::xml_node child : pin.shapeProperties.children()) {
                const auto local = Xml::localName(child.name());
                if (local == "effectLst" || local == "effectDag" || local == "scene3d" || local == "sp3d" || local == "extLst") {
                    before = child;
                    break;
                }
            }
            const std::string name = Xml::qualify(pin.shapeProperties, ns::drawingML, "ln", "a");
            line = before ? pin.shapeProperties.insert_child_before(name.c_str(), before) : pin.shapeProperties.append_child(name.c_str());
        }
        line.prepend_attribute("w").set_value(static_cast<long long>(std::llround(pin.width)));
        scaleAttribute(line, width, transform.scale);
    }
}

namespace {

// The part of a table a style part applies to: rows first..last, columns left..right.
struct Region {
    int top, bottom, left, right;
};

// Gives a line copied from a theme's line style the colour of the reference
// that named it, in place of the style's placeholder colour (phClr).
// The line is in the output already, so the placeholder's changes are in
// its namespaces.
void colourThemedLine(pugi::xml_node line, pugi::xml_node reference)
{
    pugi::xml_node colour;
    for (pugi::xml_node child : reference.children()) {
        if (child.type() == pugi::node_element) {
            colour = child;
            break;
        }
    }
    for (pugi::xml_node placeholder : Xml::descendants(line, ns::drawingML, "schemeClr")) {
        if (std::string_view(placeholder.attribute("val").value()) != "phClr")
            continue;
        if (colour) {
            // The style's changes to the placeholder colour (a shade, say) apply to the one given.
            pugi::xml_node given = Xml::importNode(placeholder.parent(), colour, placeholder);
            for (pugi::xml_node change : placeholder.children())
                given.append_copy(change);
        }
        placeholder.parent().remove_child(placeholder);
    }
}

// The line a style part gives one edge of a cell in `region`: the region's
// own edge, or the inside line between its cells.
pugi::xml_node styleEdge(pugi::xml_node stylePart, const Region& region, int row, int column, char edge)
{
    const pugi::xml_node borders = Xml::child(Xml::child(stylePart, ns::drawingML, "tcStyle"), ns::drawingML, "tcBdr");
    const char* name = nullptr;
    switch (edge) {
    case 'L':
        name = column == region.left ? "left" : "insideV";
        break;
    case 'R':
        name = column == region.right ? "right" : "insideV";
        break;
    case 'T':
        name = row == region.top ? "top" : "insideH";
        break;
    default:
        name = row == region.bottom ? "bottom" : "insideH";
        break;
    }
    return Xml::child(borders, ns::drawingML, name);
}

// The element a:lnX goes before in a:tcPr, keeping the schema's order.
pugi::xml_node cellLineSuccessor(pugi::xml_node properties, char edge)
{
    static constexpr std::string_view order = "LRTB";
    for (pugi::xml_node child : properties.children()) {
        const auto local = Xml::localName(child.name());
        if (local.size() == 3 && local.substr(0, 2) == "ln" && order.find(local[2]) != std::string_view::npos) {
            if (order.find(local[2]) > order.find(edge))
                return child;
            continue;
        }
        return child; // diagonals, 3-D, fill, headers, extensions come after
    }
    return {};
}

} // namespace

void SlideScaler::pinTableStyleBorders(pugi::xml_node root, pugi::xml_node tableStyles, const SlideTransform& transform,
                                       pugi::xml_node lineStyles)
{
    if (transform.scale == 1.0 || !root || !tableStyles)
        return;
    const Rule width{"w", Unit::Emu, 0, 20116800};
    std::vector<pugi::xml_node> tables;
    Xml::forEachElement(root, [&](pugi::xml_node element) {
        if (!Xml::is(element, ns::drawingML, "tbl"))
            return true;
        tables.push_back(element);
        return false;
    });
    for (pugi::xml_node table : tables) {
        const pugi::xml_node properties = Xml::child(table, ns::drawingML, "tblPr");
        std::string id = Xml::child(properties, ns::drawingML, "tableStyleId").text().get();
        if (id.empty() && !Xml::child(properties, ns::drawingML, "tableStyle"))
            id = tableStyles.attribute("def").value();
        pugi::xml_node style = Xml::child(properties, ns::drawingML, "tableStyle");
        for (pugi::xml_node candidate : Xml::children(tableStyles, ns::drawingML, "tblStyle")) {
            if (!style && !id.empty() && id == candidate.attribute("styleId").value())
                style = candidate;
        }
        if (!style)
            continue;
        const std::vector<pugi::xml_node> rows = Xml::children(table, ns::drawingML, "tr");
        const int rowCount = int(rows.size());
        const int columnCount = int(Xml::children(Xml::child(table, ns::drawingML, "tblGrid"), ns::drawingML, "gridCol").size());
        if (rowCount == 0 || columnCount == 0)
            continue;
        const bool firstRow = properties.attribute("firstRow").as_bool();
        const bool lastRow = properties.attribute("lastRow").as_bool();
        const bool firstColumn = properties.attribute("firstCol").as_bool();
        const bool lastColumn = properties.attribute("lastCol").as_bool();
        const bool bandRows = properties.attribute("bandRow").as_bool();
        const bool bandColumns = properties.attribute("bandCol").as_bool();
        const auto part = [&](const char* name) { return Xml::child(style, ns::drawingML, name); };
        for (int row = 0; row < rowCount; ++row) {
            int column = 0;
            for (pugi::xml_node cell : Xml::children(rows[row], ns::drawingML, "tc")) {
                const int at = column++;
                if (at >= columnCount)
                    break;
                // The style parts that apply to this cell, weakest first.
                std::vector<std::pair<pugi::xml_node, Region>> parts;
                parts.push_back({part("wholeTbl"), {0, rowCount - 1, 0, columnCount - 1}});
                const bool specialRow = (firstRow && row == 0) || (lastRow && row == rowCount - 1);
                const bool specialColumn = (firstColumn && at == 0) || (lastColumn && at == columnCount - 1);
                if (bandRows && !specialRow)
                    parts.push_back({part((row - (firstRow ? 1 : 0)) % 2 == 0 ? "band1H" : "band2H"), {row, row, 0, columnCount - 1}});
                if (bandColumns && !specialColumn)
                    parts.push_back({part((at - (firstColumn ? 1 : 0)) % 2 == 0 ? "band1V" : "band2V"), {0, rowCount - 1, at, at}});
                if (lastColumn && at == columnCount - 1)
                    parts.push_back({part("lastCol"), {0, rowCount - 1, at, at}});
                if (firstColumn && at == 0)
                    parts.push_back({part("firstCol"), {0, rowCount - 1, 0, 0}});
                if (lastRow && row == rowCount - 1)
                    parts.push_back({part("lastRow"), {row, row, 0, columnCount - 1}});
                if (firstRow && row == 0)
                    parts.push_back({part("firstRow"), {0, 0, 0, columnCount - 1}});
                const Region corner{row, row, at, at};
                if (lastRow && lastColumn && row == rowCount - 1 && at == columnCount - 1)
                    parts.push_back({part("seCell"), corner});
                if (lastRow && firstColumn && row == rowCount - 1 && at == 0)
                    parts.push_back({part("swCell"), corner});
                if (firstRow && lastColumn && row == 0 && at == columnCount - 1)
                    parts.push_back({part("neCell"), corner});
                if (firstRow && firstColumn && row == 0 && at == 0)
                    parts.push_back({part("nwCell"), corner});

                for (const char edge : {'L', 'R', 'T', 'B'}) {
                    pugi::xml_node styled;
                    for (const auto& [stylePart, region] : parts) {
                        if (const pugi::xml_node line = styleEdge(stylePart, region, row, at, edge))
                            styled = line;
                    }
                    pugi::xml_node line = Xml::child(styled, ns::drawingML, "ln");
                    const pugi::xml_node reference = line ? pugi::xml_node() : Xml::child(styled, ns::drawingML, "lnRef");
                    if (reference)
                        line = themeLineStyle(reference, lineStyles);
                    if (!line || !line.attribute("w"))
                        continue; // no border, or one the theme gives without a width
                    pugi::xml_node cellProperties = cellPropertiesOf(cell);
                    const std::string lineName = std::string("ln") + edge;
                    if (Xml::child(cellProperties, ns::drawingML, lineName))
                        continue; // the cell's own line wins over the style
                    const std::string name = Xml::qualify(cellProperties, ns::drawingML, lineName, "a");
                    const pugi::xml_node before = cellLineSuccessor(cellProperties, edge);
                    pugi::xml_node pinned = Xml::importNode(cellProperties, line, before);
                    pinned.set_name(name.c_str());
                    if (reference)
                        colourThemedLine(pinned, reference);
                    scaleAttribute(pinned, width, transform.scale);
                }
            }
        }
    }
}

std::vector<pugi::xml_node> SlideScaler::freeTextBodies(pugi::xml_node root)
{
    std::vector<pugi::xml_node> bodies;
    std::vector<pugi::xml_node> emptyCells;
    Xml::forEachElement(root, [&](pugi::xml_node element) {
        if (Xml::is(element, ns::drawingML, "tc") && !Xml::child(element, ns::drawingML, "txBody"))
            emptyCells.push_back(element);
        if (Xml::localName(element.name()) != "txBody")
            return true;
        if (!insidePlaceholder(element))
            bodies.push_back(element);
        return false;
    });
    for (pugi::xml_node cell : emptyCells) {
        pugi::xml_node body = cell.prepend_child(Xml::qualify(cell, ns::drawingML, "txBody", "a").c_str());
        body.append_child(Xml::qualify(cell, ns::drawingML, "bodyPr", "a").c_str());
        body.append_child(Xml::qualify(cell, ns::drawingML, "p", "a").c_str());
        bodies.push_back(body);
    }
    return bodies;
}

namespace {

constexpr int maxTabStops = 32; // CT_TextTabStopList

bool hasTab(pugi::xml_node paragraph)
{
    for (pugi::xml_node run : Xml::children(paragraph, ns::drawingML, "r")) {
        if (std::string_view(Xml::child(run, ns::drawingML, "t").text().get()).find('\t') != std::string_view::npos)
            return true;
    }
    return false;
}

// The default tab stops of a paragraph with tabs, written out as tab stops:
// renderers that keep one default tab size for the whole presentation
// (LibreOffice 7.4) ignore a text's own, and the output's is another deck's.
// Stops follow the paragraph's own, up to the width of its shape.
void pinDefaultTabStops(pugi::xml_node body, pugi::xml_node list)
{
    const pugi::xml_node shapeProperties = Xml::child(body.parent(), ns::presentationML, "spPr");
    const auto width = SlideScaler::parseLength(
        Xml::child(Xml::child(shapeProperties, ns::drawingML, "xfrm"), ns::drawingML, "ext").attribute("cx").value(), emuPerPoint);
    for (pugi::xml_node paragraph : Xml::children(body, ns::drawingML, "p")) {
        pugi::xml_node properties = Xml::child(paragraph, ns::drawingML, "pPr");
        if (!hasTab(paragraph) || properties.attribute("defTabSz"))
            continue;
        const std::string levelName = "lvl" + std::to_string(std::clamp(properties.attribute("lvl").as_int(), 0, 8) + 1) + "pPr";
        const auto step = SlideScaler::parseLength(Xml::child(list, ns::drawingML, levelName).attribute("defTabSz").value(), emuPerPoint);
        if (!step || *step < 1.0)
            continue;
        if (!properties)
            properties = paragraph.prepend_child(Xml::qualify(paragraph, ns::drawingML, "pPr", "a").c_str());
        pugi::xml_node stops = Xml::child(properties, ns::drawingML, "tabLst");
        if (!stops) {
            pugi::xml_node before;
            for (pugi::xml_node child : properties.children()) {
                const auto local = Xml::localName(child.name());
                if (local == "defRPr" || local == "extLst") {
                    before = child;
                    break;
                }
            }
            const std::string name = Xml::qualify(properties, ns::drawingML, "tabLst", "a");
            stops = before ? properties.insert_child_before(name.c_str(), before) : properties.append_child(name.c_str());
        }
        double last = 0.0;
        int count = 0;
        for (pugi::xml_node stop : Xml::children(stops, ns::drawingML, "tab")) {
            last = std::max(last, SlideScaler::parseLength(stop.attribute("pos").value(), emuPerPoint).value_or(0.0));
            ++count;
        }
        const double end = width && *width > 0 ? *width : *step * maxTabStops;
        for (double at = (std::floor(last / *step) + 1.0) * *step; at <= end && count < maxTabStops; at += *step, ++count) {
            pugi::xml_node stop = stops.append_child(Xml::qualify(stops, ns::drawingML, "tab", "a").c_str());
            stop.append_attribute("pos").set_value(std::llround(at));
            stop.append_attribute("algn").set_value("l");
        }
    }
}

} // namespace

void SlideScaler::pinTextDefaults(pugi::xml_node root, pugi::xml_node defaultTextStyle, const SlideTransform& transform)
{
    if (transform.isIdentity() || !root)
        return;
    const std::vector<pugi::xml_node> bodies = freeTextBodies(root);
    for (pugi::xml_node body : bodies) {
        // The levels the body's paragraphs use (lvl 0 is the first level).
        std::set<int> levels;
        for (pugi::xml_node paragraph : Xml::children(body, ns::drawingML, "p"))
            levels.insert(std::clamp(Xml::child(paragraph, ns::drawingML, "pPr").attribute("lvl").as_int(), 0, 8) + 1);
        pugi::xml_node list = Xml::child(body, ns::drawingML, "lstStyle");
        for (const int level : levels) {
            const std::string levelName = "lvl" + std::to_string(level) + "pPr";
            pugi::xml_node present = Xml::child(list, ns::drawingML, levelName);
            const bool hasSize = bool(Xml::child(present, ns::drawingML, "defRPr").attribute("sz"));
            if (hasSize && present.attribute("defTabSz"))
                continue;
            if (!list) {
                const pugi::xml_node bodyProperties = Xml::child(body, ns::drawingML, "bodyPr");
                const std::string name = Xml::qualify(body, ns::drawingML, "lstStyle", "a");
                list = bodyProperties ? body.insert_child_after(name.c_str(), bodyProperties) : body.prepend_child(name.c_str());
            }
            if (!present) {
                pugi::xml_node before;
                for (pugi::xml_node child : list.children()) {
                    const auto childLocal = Xml::localName(child.name());
                    if (childLocal == "extLst" || levelOf(childLocal) > level) {
                        before = child;
                        break;
                    }
                }
                const std::string name = Xml::qualify(list, ns::drawingML, levelName, "a");
                present = before ? list.insert_child_before(name.c_str(), before) : list.append_child(name.c_str());
            }
            if (!present.attribute("defTabSz")) {
                const Rule tabSize{"defTabSz", Unit::Emu, -int32Max, int32Max};
                present.append_attribute("defTabSz").set_value(std::llround(defaultTabSizeOf(defaultTextStyle, levelName)));
                scaleAttribute(present, tabSize, transform.scale);
            }
            if (hasSize)
                continue;
            pugi::xml_node characters = Xml::child(present, ns::drawingML, "defRPr");
            if (!characters) {
                const std::string name = Xml::qualify(present, ns::drawingML, "defRPr", "a");
                if (pugi::xml_node extensions = Xml::child(present, ns::drawingML, "extLst"))
                    characters = present.insert_child_before(name.c_str(), extensions);
                else
                    characters = present.append_child(name.c_str());
            }
            characters.append_attribute("sz").set_value(defaultTextSize(defaultTextStyle, levelName));
            scaleAttribute(characters, textSize, transform.scale);
        }
        pinDefaultTabStops(body, list);
    }
}

void SlideScaler::pinChartTextSize(pugi::xml_node chartSpace, const SlideTransform& transform)
{
    if (transform.isIdentity() || !Xml::is(chartSpace, ns::chart, "chartSpace"))
        return;
    constexpr long long implicitChartTextSize = 1000;
    // c:txPr comes after c:chart and c:spPr, before what follows them.
    pugi::xml_node text = Xml::child(chartSpace, ns::chart, "txPr");
    if (!text) {
        pugi::xml_node after = Xml::child(chartSpace, ns::chart, "spPr");
        if (!after)
            after = Xml::child(chartSpace, ns::chart, "chart");
        if (!after)
            return;
        text = chartSpace.insert_child_after(Xml::qualify(chartSpace, ns::chart, "txPr", "c").c_str(), after);
        text.append_child(Xml::qualify(text, ns::drawingML, "bodyPr", "a").c_str());
        text.append_child(Xml::qualify(text, ns::drawingML, "lstStyle", "a").c_str());
    }
    pugi::xml_node paragraph = Xml::child(text, ns::drawingML, "p");
    if (!paragraph)
        paragraph = text.append_child(Xml::qualify(text, ns::drawingML, "p", "a").c_str());
    pugi::xml_node properties = Xml::child(paragraph, ns::drawingML, "pPr");
    if (!properties)
        properties = paragraph.prepend_child(Xml::qualify(paragraph, ns::drawingML, "pPr", "a").c_str());
    pugi::xml_node characters = Xml::child(properties, ns::drawingML, "defRPr");
    if (!characters) {
        const std::string name = Xml::qualify(properties, ns::drawingML, "defRPr", "a");
        const pugi::xml_node extensions = Xml::child(properties, ns::drawingML, "extLst");
        characters = extensions ? properties.insert_child_before(name.c_str(), extensions) : properties.append_child(name.c_str());
    }
    if (characters.attribute("sz"))
        return;
    characters.append_attribute("sz").set_value(implicitChartTextSize);
    scaleAttribute(characters, textSize, transform.scale);
}

} // namespace tavisk
