/*
 * Detects packages written by Office 2007 and rewrites their chart parts so that values that
 * version leaves implicit become explicit. writtenByOffice2007 reads the extended-properties part,
 * which it finds through the package's root relationships, and tests its Application and
 * AppVersion texts. spellOutOffice2007 first gathers every chart-namespace element under the chart
 * space. For each one it gives bare boolean elements and dispBlanksAs a val, adds the missing
 * children listed in implicitElements, applies the series rules of spellOutSeries and fills in the
 * label flags. Every child it adds goes through ensure, which places it by the schema order tables
 * so that the parent keeps a valid child sequence.
 */
#include "merge/native/ChartDefaults.h"

#include "merge/automation/AutomationError.h"
#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/Xml.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

namespace tavisk {

namespace {

// Only elements in this namespace count; extension and DrawingML elements fail isChartElement and
// are passed over.
constexpr std::string_view chartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";

using Names = std::vector<std::string_view>;

// Boolean elements (CT_Boolean): Office 2007 reads a missing @val as false.
// <c:marker> is one only as a child of a line chart; in a series it holds a marker.
constexpr std::array<std::string_view, 34> booleanElements{
    "date1904",      "roundedCorners",   "autoTitleDeleted", "plotVisOnly",    "showDLblsOverMax", "rAngAx",
    "varyColors",    "wireframe",        "delete",           "overlay",        "showLegendKey",    "showVal",
    "showCatName",   "showSerName",      "showPercent",      "showBubbleSize", "showLeaderLines",  "invertIfNegative",
    "smooth",        "bubble3D",         "showNegBubbles",   "auto",           "noMultiLvlLbl",    "noEndCap",
    "dispRSqr",      "dispEq",           "applyToFront",     "applyToSides",   "applyToEnd",       "showHorzBorder",
    "showVertBorder", "showOutline",     "showKeys",         "autoUpdate",
};

// Child orders of the schema, merged across the element kinds that share a
// rule. Only the positions of the elements written here and of what may
// follow them matter.
const Names chartOrder{"title", "autoTitleDeleted", "pivotFmts", "view3D", "floor", "sideWall", "backWall",
                           "plotArea", "legend", "plotVisOnly", "dispBlanksAs", "showDLblsOverMax", "extLst"};
// Worked example: for an axis holding axId, scaling, axPos and crossAx, delete has rank 2 and
// axPos has rank 3, so ensure inserts delete just before axPos.
const Names axisOrder{"axId", "scaling", "delete", "axPos", "majorGridlines", "minorGridlines", "title", "numFmt",
                          "majorTickMark", "minorTickMark", "tickLblPos", "spPr", "txPr", "crossAx", "crosses",
                          "crossesAt", "crossBetween", "auto", "lblAlgn", "lblOffset", "baseTimeUnit", "majorUnit",
                          "majorTimeUnit", "minorUnit", "minorTimeUnit", "tickLblSkip", "tickMarkSkip",
                          "noMultiLvlLbl", "dispUnits", "extLst"};
// marker and smooth here are children of the type group itself, not the series children that
// seriesOrder ranks.
const Names groupOrder{"barDir", "grouping", "ofPieType", "radarStyle", "scatterStyle", "wireframe", "varyColors",
                           "ser", "bandFmts", "dLbls", "firstSliceAng", "holeSize", "gapWidth", "gapDepth", "overlap",
                           "serLines", "dropLines", "hiLowLines", "upDownBars", "marker", "smooth", "shape",
                           "bubble3D", "bubbleScale", "showNegBubbles", "sizeRepresents", "splitType", "splitPos",
                           "custSplit", "secondPieSize", "axId", "extLst"};
// spellOutSeries places invertIfNegative, bubble3D and smooth on c:ser by this order.
const Names seriesOrder{"idx", "order", "tx", "spPr", "invertIfNegative", "pictureOptions", "marker", "dPt",
                            "dLbls", "trendline", "errBars", "cat", "val", "xVal", "yVal", "smooth", "bubbleSize",
                            "bubble3D", "shape", "explosion", "extLst"};
// Only invertIfNegative is ever inserted into a c:dPt with this order.
const Names pointOrder{"idx", "invertIfNegative", "marker", "bubble3D", "explosion", "spPr", "pictureOptions", "extLst"};
// dLbl has rank 0, so the individual c:dLbl children of a c:dLbls always stay ahead of any flag
// added after them.
const Names labelOrder{"dLbl", "idx", "delete", "layout", "tx", "numFmt", "spPr", "txPr", "dLblPos",
                           "showLegendKey", "showVal", "showCatName", "showSerName", "showPercent", "showBubbleSize",
                           "separator", "showLeaderLines", "leaderLines", "extLst"};
// Only overlay is inserted here; legendPos, legendEntry and layout stay ahead of it, and spPr,
// txPr and extLst follow it.
const Names legendOrder{"legendPos", "legendEntry", "layout", "overlay", "spPr", "txPr", "extLst"};
// Ranks the three apply flags of c:pictureOptions ahead of its other children.
const Names pictureOrder{"applyToFront", "applyToSides", "applyToEnd", "pictureFormat", "pictureStackUnit"};
// Used only to place noEndCap inside c:errBars.
const Names errorBarOrder{"errDir", "errBarType", "errValType", "noEndCap", "plus", "minus", "val", "spPr", "extLst"};
// Used only to place dispRSqr and dispEq inside c:trendline.
const Names trendlineOrder{"name", "spPr", "trendlineType", "order", "period", "forward", "backward", "intercept",
                               "dispRSqr", "dispEq", "trendlineLbl", "extLst"};

// An element Office 2007 takes as present with `value` when it is absent.
struct Implicit {
    // Local names of the elements the rule applies to.
    Names parents;
    // Local name of the child to add when it is absent.
    std::string_view element;
    // The val the added child gets.
    std::string_view value;
    // Order table used to place the child; it points at one of the namespace-scope tables above.
    const Names* order;
};

// Every axis kind, and all of them share axisOrder.
const Names axes{"catAx", "valAx", "dateAx", "serAx"};
// Type groups that get grouping="standard" when it is absent.
const Names groupedCharts{"barChart", "bar3DChart", "lineChart", "line3DChart", "areaChart", "area3DChart"};
// Type groups that get varyColors="0" when it is absent.
const Names colouredCharts{"barChart",  "bar3DChart",  "lineChart",    "line3DChart", "areaChart",
                               "area3DChart", "pieChart",  "pie3DChart",   "doughnutChart", "ofPieChart",
                               "scatterChart", "radarChart", "bubbleChart"};
// The label collection and a single label; both get the flags below.
const Names labels{"dLbls", "dLbl"};
// The six show flags. Each one is added as 0 to a label element that has no c:delete child.
const Names labelFlags{"showLegendKey", "showVal", "showCatName", "showSerName", "showPercent", "showBubbleSize"};

// Series and data points have rules of their own (spellOutSeries): they
// depend on the chart a series belongs to.
const std::array<Implicit, 18> implicitElements{{
    {{"chart"}, "autoTitleDeleted", "0", &chartOrder},
    {axes, "delete", "0", &axisOrder},
    {axes, "majorTickMark", "out", &axisOrder},
    {axes, "minorTickMark", "none", &axisOrder},
    {groupedCharts, "grouping", "standard", &groupOrder},
    {colouredCharts, "varyColors", "0", &groupOrder},
    {{"lineChart"}, "marker", "0", &groupOrder},
    {{"lineChart"}, "smooth", "0", &groupOrder},
    {{"bubbleChart"}, "bubble3D", "0", &groupOrder},
    {{"bubbleChart"}, "showNegBubbles", "0", &groupOrder},
    {{"surfaceChart", "surface3DChart"}, "wireframe", "0", &groupOrder},
    {{"legend"}, "overlay", "0", &legendOrder},
    {{"pictureOptions"}, "applyToFront", "0", &pictureOrder},
    {{"pictureOptions"}, "applyToSides", "0", &pictureOrder},
    {{"pictureOptions"}, "applyToEnd", "0", &pictureOrder},
    {{"errBars"}, "noEndCap", "0", &errorBarOrder},
    {{"trendline"}, "dispRSqr", "0", &trendlineOrder},
    {{"trendline"}, "dispEq", "0", &trendlineOrder},
}};

// Linear search, which suits the short tables above.
bool contains(const Names& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Filters out text, comments and elements of other namespaces.
bool isChartElement(pugi::xml_node element)
{
    return element.type() == pugi::node_element && Xml::namespaceOf(element) == chartNs;
}

// Drops any prefix, so both c:ser and an unprefixed ser give ser.
std::string_view localOf(pugi::xml_node element)
{
    return Xml::localName(element.name());
}

// Case-insensitive prefix test. The unsigned char casts keep tolower defined for bytes above 127,
// so "microsoft Office" matches "Microsoft".
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// Strips only leading whitespace, because only a prefix test follows.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    return text;
}

// Adds <c:element val="value"/> to `parent` in schema order unless it is there.
bool ensure(pugi::xml_node parent, std::string_view element, std::string_view value, const Names& order)
{
    // A child that is already present is never touched, whatever its val, so values written in the
    // part always win.
    if (Xml::child(parent, chartNs, element))
        return false;
    // rank is the index in order. A name that is not listed gets order.size(), which places it
    // after every listed name.
    const auto rank = [&](std::string_view name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    const auto wanted = rank(element);
    // Becomes the first chart child ranked after the new element. Children that are not in order
    // are skipped, so they never decide the position.
    pugi::xml_node before;
    for (pugi::xml_node child : parent.children()) {
        if (!isChartElement(child) || !contains(order, localOf(child)))
            continue;
        if (rank(localOf(child)) > wanted) {
            before = child;
            break;
        }
    }
    // Qualifies the name from the parent's namespace scope, passing c as the preferred prefix.
    const std::string name = Xml::qualify(parent, chartNs, element, "c");
    // With no later-ranked child the element is appended. For a legend holding legendPos and spPr,
    // overlay (rank 3) goes before spPr (rank 4).
    pugi::xml_node added = before ? parent.insert_child_before(name.c_str(), before) : parent.append_child(name.c_str());
    added.append_attribute("val").set_value(std::string(value).c_str());
    // true reports to callers that the part changed.
    return true;
}

// chart is the local name of the series' parent type group; the rules below depend on it.
bool spellOutSeries(pugi::xml_node series, std::string_view chart)
{
    bool changed = false;
    // Bar and bubble series get invertIfNegative, and bubble series also get bubble3D.
    const bool bars = chart == "barChart" || chart == "bar3DChart";
    const bool bubbles = chart == "bubbleChart";
    if (bars || bubbles)
        changed |= ensure(series, "invertIfNegative", "0", seriesOrder);
    if (bubbles)
        changed |= ensure(series, "bubble3D", "0", seriesOrder);
    // smooth is added only to line and scatter series.
    if (chart == "lineChart" || chart == "scatterChart")
        changed |= ensure(series, "smooth", "0", seriesOrder);
    // The data points of bar and bubble series also get invertIfNegative, placed by pointOrder.
    if (bars || bubbles) {
        for (pugi::xml_node point : Xml::children(series, chartNs, "dPt"))
            changed |= ensure(point, "invertIfNegative", "0", pointOrder);
    }
    return changed;
}

} // namespace

// The producer is read from the extended-properties part named by the root relationships. A
// missing relationship, an external target or an absent part all give false.
bool ChartDefaults::writtenByOffice2007(const Package& package)
{
    const Relationship* rel = package.rels("/").firstOfType(reltype::extendedProperties);
    if (!rel || rel->external || !package.find(rel->target))
        return false;
    // Properties that cannot be read name no producer; the charts are copied as they are.
    pugi::xml_document app;
    // A part that fails to parse gives false instead of stopping the merge.
    try {
        app = package.readXml(rel->target);
    } catch (const AutomationError&) {
        return false;
    }
    const pugi::xml_node root = app.document_element();
    // A missing element gives empty text, which matches no prefix, so the result is false.
    const std::string_view application = trimmed(Xml::child(root, ns::extendedProperties, "Application").text().get());
    const std::string_view version = trimmed(Xml::child(root, ns::extendedProperties, "AppVersion").text().get());
    // Example: "Microsoft Office PowerPoint" with "12.0000" gives true, while the same application
    // with "14.0000" gives false.
    return startsWithNoCase(application, "Microsoft") && startsWithNoCase(version, "12.");
}

// Each element is checked against all the rules in turn; changed collects whether any rule added
// anything.
bool ChartDefaults::spellOutOffice2007(pugi::xml_node chartSpace)
{
    bool changed = false;
    // The elements are gathered before anything is inserted, so the walk never sees nodes that
    // ensure adds. Those added nodes already carry a val and need no rules.
    std::vector<pugi::xml_node> elements;
    Xml::forEachElement(chartSpace, [&](pugi::xml_node element) {
        if (isChartElement(element))
            elements.push_back(element);
        return true;
    });
    for (pugi::xml_node element : elements) {
        const std::string_view local = localOf(element);
        // parent stays empty at the root and under parents outside the chart namespace.
        const std::string_view parent = isChartElement(element.parent()) ? localOf(element.parent()) : std::string_view();
        // Only an element with no val attribute at all is filled; an empty val is left as it is.
        if (!element.attribute("val")) {
            const bool boolean = std::find(booleanElements.begin(), booleanElements.end(), local) != booleanElements.end()
                || (local == "marker" && parent == "lineChart");
            if (boolean) {
                element.append_attribute("val").set_value("0");
                changed = true;
            } else if (local == "dispBlanksAs") {
                element.append_attribute("val").set_value("gap");
                changed = true;
            }
        }
        // Every rule whose parent list names this element adds its child. An axis, for example,
        // gets delete, majorTickMark and minorTickMark this way.
        for (const Implicit& rule : implicitElements) {
            if (contains(rule.parents, local))
                changed |= ensure(element, rule.element, rule.value, *rule.order);
        }
        // Series rules need the enclosing type group, which is passed as parent.
        if (local == "ser")
            changed |= spellOutSeries(element, parent);
        // Labels show only what they name, unless they are deleted.
        if (contains(labels, local) && !Xml::child(element, chartNs, "delete")) {
            // Label elements without c:delete get all six flags as 0, so only the flags written as
            // true show.
            for (std::string_view flag : labelFlags)
                changed |= ensure(element, flag, "0", labelOrder);
            // showLeaderLines is added only to the collection, never to a single dLbl.
            if (local == "dLbls")
                changed |= ensure(element, "showLeaderLines", "0", labelOrder);
        }
    }
    // true when any element got a val or any child was inserted.
    return changed;
}

} // namespace tavisk
