/*
 * Carries paragraph-level text defaults (lvl1pPr to lvl9pPr) from one set of list styles into the
 * list style of each text body that is not in a placeholder. The constructor builds the carried
 * levels once. Each level is copied from `defaults` and given built-in values for whatever
 * `target` sets but the copy does not. It is then scaled by the fit's scale. apply() visits the
 * free text bodies of a part, and carryInto() merges the levels into each body, keeping what the
 * body already sets and dropping bold, italic, font and fill where the shape's style or its table
 * style supplies them; all merging keeps DrawingML schema order through the group tables below.
 */
#include "merge/native/TextDefaultCarry.h"

#include "merge/package/Namespaces.h"
#include "merge/package/Xml.h"

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tavisk {

namespace {

using Groups = std::vector<std::vector<std::string_view>>;

// Children of a paragraph-properties element in schema order; elements of one
// group exclude each other.
const Groups& paragraphGroups()
{
    // The table is built once and shared by every call; groupOf sends unknown names to the last
    // index, so extLst has to stay the final group.
    static const Groups groups{{"lnSpc"},
                               {"spcBef"},
                               {"spcAft"},
                               {"buClrTx", "buClr"},
                               {"buSzTx", "buSzPct", "buSzPts"},
                               {"buFontTx", "buFont"},
                               {"buNone", "buAutoNum", "buChar", "buBlip"},
                               {"tabLst"},
                               {"defRPr"},
                               {"extLst"}};
    return groups;
}

// Fill choices of run properties, shared by characterGroups, where they form one exclusive group,
// and by withoutSupplied, which drops any of them when a style supplies the text colour.
constexpr std::array<std::string_view, 6> fillElements{"noFill", "solidFill", "gradFill", "blipFill", "pattFill", "grpFill"};

// Children of a run-properties element in schema order.
const Groups& characterGroups()
{
    static const Groups groups{{"ln"},
                               {fillElements.begin(), fillElements.end()},
                               {"effectLst", "effectDag"},
                               {"highlight"},
                               {"uLnTx", "uLn"},
                               {"uFillTx", "uFill"},
                               {"latin"},
                               {"ea"},
                               {"cs"},
                               {"sym"},
                               {"hlinkClick"},
                               {"hlinkMouseOver"},
                               {"rtl"},
                               {"extLst"}};
    return groups;
}

// Position of an element in its parent's schema order; unknown elements go
// last but before extLst.
std::size_t groupOf(const Groups& groups, std::string_view local)
{
    // A linear search over names; e.g. "buChar" in paragraphGroups gives 6, its bullet-type group.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        for (std::string_view name : groups[i]) {
            if (name == local)
                return i;
        }
    }
    // A name in no group gets the index of the last group, the one holding extLst; e.g. "spcPts"
    // in paragraphGroups gives 9.
    return groups.size() - 1;
}

bool isDrawing(pugi::xml_node element)
{
    // Only DrawingML children take part in group matching; childInGroup, firstAfterGroup and
    // fillIn pass over elements of other namespaces.
    return Xml::namespaceOf(element) == ns::drawingML;
}

pugi::xml_node childInGroup(pugi::xml_node parent, const Groups& groups, std::size_t group)
{
    // Returns the first element of the group, so a caller can see that the group is taken,
    // whichever of its exclusive alternatives is used.
    for (pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && isDrawing(child) && groupOf(groups, Xml::localName(child.name())) == group)
            return child;
    }
    return {};
}

pugi::xml_node firstAfterGroup(pugi::xml_node parent, const Groups& groups, std::size_t group)
{
    // The first element of a later group is the insertion point that keeps schema order; a null
    // result means the new element goes at the end.
    for (pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && isDrawing(child) && groupOf(groups, Xml::localName(child.name())) > group)
            return child;
    }
    return {};
}

// Gives `present` every attribute and child group of `wanted` it lacks;
// what `present` sets stays. Default run properties are filled the same way.
void fillIn(pugi::xml_node present, pugi::xml_node wanted, const Groups& groups)
{
    // Attributes are copied only when absent, tested by presence, so a present attribute keeps its
    // value even when it is empty.
    for (pugi::xml_attribute attribute : wanted.attributes()) {
        if (!present.attribute(attribute.name()))
            present.append_attribute(attribute.name()).set_value(attribute.value());
    }
    for (pugi::xml_node child : wanted.children()) {
        if (child.type() != pugi::node_element || !isDrawing(child))
            continue;
        const auto local = Xml::localName(child.name());
        // Extension lists are never carried over.
        if (local == "extLst")
            continue;
        const std::size_t group = groupOf(groups, local);
        // An occupied group blocks the wanted element, so e.g. a present buChar keeps a wanted
        // buNone out; only two defRPr elements are merged, attribute by attribute and run child by
        // run child.
        if (pugi::xml_node existing = childInGroup(present, groups, group)) {
            if (local == "defRPr" && Xml::localName(existing.name()) == "defRPr")
                fillIn(existing, child, characterGroups());
            continue;
        }
        // The copy goes before the first element of a later group, or at the end when there is
        // none, so the result stays in schema order.
        Xml::importNode(present, child, firstAfterGroup(present, groups, group));
    }
}

std::string levelName(int level)
{
    // E.g. level 3 gives "lvl3pPr".
    return "lvl" + std::to_string(level) + "pPr";
}

bool sets(pugi::xml_node properties, std::string_view attribute)
{
    // Tests presence only: marL="0" counts as set.
    return bool(properties.attribute(std::string(attribute).c_str()));
}

// The value applications use for a paragraph level when the presentation's
// defaults give none, for the properties text commonly inherits.
void addBuiltIn(pugi::xml_node level, pugi::xml_node target)
{
    // Each level is indented half an inch further than the one above it; no hanging indent.
    const std::string_view levelLocal = Xml::localName(level.name());
    // Only names of the form lvlNpPr give a depth, N minus one; e.g. "lvl3pPr" gives 2 and so marL
    // 914400, while "lvl1pPr" or any other name gives 0.
    const int depth = levelLocal.size() == 7 && levelLocal[3] >= '1' && levelLocal[3] <= '9' ? levelLocal[3] - '1' : 0;
    // A built-in value is added only where the target level sets the property and the carried
    // level does not, so the target's value cannot take the place of the built-in one.
    if (sets(target, "marL") && !sets(level, "marL"))
        level.append_attribute("marL").set_value(457200LL * depth);
    if (sets(target, "indent") && !sets(level, "indent"))
        level.append_attribute("indent").set_value("0");
    if (sets(target, "algn") && !sets(level, "algn"))
        level.append_attribute("algn").set_value("l");
    if (sets(target, "rtl") && !sets(level, "rtl"))
        level.append_attribute("rtl").set_value("0");
    const Groups& paragraph = paragraphGroups();
    // True when the target has some element of the group and the level has none of its
    // alternatives.
    auto lacks = [&](pugi::xml_node node, const Groups& groups, std::string_view local) {
        const std::size_t group = groupOf(groups, local);
        return childInGroup(target, groups, group) && !childInGroup(node, groups, group);
    };
    // Inserts a new DrawingML element before the first later group and returns it, so calls can
    // nest, as with spcBef holding spcPts.
    auto add = [&](pugi::xml_node node, const Groups& groups, std::string_view local) {
        const std::size_t group = groupOf(groups, local);
        const std::string name = Xml::qualify(node, ns::drawingML, local, "a");
        pugi::xml_node before = firstAfterGroup(node, groups, group);
        return before ? node.insert_child_before(name.c_str(), before) : node.append_child(name.c_str());
    };
    for (std::string_view spacing : {"spcBef", "spcAft"}) {
        if (lacks(level, paragraph, spacing))
            add(add(level, paragraph, spacing), paragraph, "spcPts").append_attribute("val").set_value("0");
    }
    if (lacks(level, paragraph, "lnSpc"))
        add(add(level, paragraph, "lnSpc"), paragraph, "spcPct").append_attribute("val").set_value("100000");
    // A target bullet of any kind is answered with no bullet.
    if (lacks(level, paragraph, "buNone"))
        add(level, paragraph, "buNone");

    // Without run defaults in the target level, no character value needs pinning.
    const pugi::xml_node targetCharacters = Xml::child(target, ns::drawingML, "defRPr");
    if (!targetCharacters)
        return;
    pugi::xml_node characters = Xml::child(level, ns::drawingML, "defRPr");
    if (!characters)
        characters = add(level, paragraph, "defRPr");
    // sz is in hundredths of a point: 1800 is 18 pt before the constructor scales it; a scale of
    // 0.5 gives 900.
    const std::initializer_list<std::pair<const char*, const char*>> attributes{
        {"sz", "1800"}, {"b", "0"}, {"i", "0"}, {"u", "none"}, {"strike", "noStrike"}, {"cap", "none"}, {"baseline", "0"}, {"spc", "0"}};
    for (const auto& [name, value] : attributes) {
        if (sets(targetCharacters, name) && !sets(characters, name))
            characters.append_attribute(name).set_value(value);
    }
    const Groups& character = characterGroups();
    auto lacksCharacter = [&](std::string_view local) {
        const std::size_t group = groupOf(character, local);
        return childInGroup(targetCharacters, character, group) && !childInGroup(characters, character, group);
    };
    // The theme text colour tx1 answers any fill the target sets.
    if (lacksCharacter("solidFill"))
        add(add(characters, character, "solidFill"), character, "schemeClr").append_attribute("val").set_value("tx1");
    // The theme's minor fonts for Latin, East Asian and complex-script text.
    for (const auto& [font, theme] : std::initializer_list<std::pair<std::string_view, const char*>>{
             {"latin", "+mn-lt"}, {"ea", "+mn-ea"}, {"cs", "+mn-cs"}}) {
        if (lacksCharacter(font))
            add(characters, character, font).append_attribute("typeface").set_value(theme);
    }
}

// Removes from a carried level what a shape or table style supplies.
void withoutSupplied(pugi::xml_node level, const TextDefaultCarry::Supplied& supplied)
{
    // Only run defaults are touched; spacing, indents and bullets are carried whatever the style
    // supplies.
    pugi::xml_node characters = Xml::child(level, ns::drawingML, "defRPr");
    if (!characters)
        return;
    if (supplied.bold)
        characters.remove_attribute("b");
    if (supplied.italic)
        characters.remove_attribute("i");
    // Nodes are collected first and removed afterwards, since removing a child while walking its
    // siblings would break the walk.
    std::vector<pugi::xml_node> drop;
    for (pugi::xml_node child : characters.children()) {
        const auto local = Xml::localName(child.name());
        const bool font = local == "latin" || local == "ea" || local == "cs";
        const bool fill = std::find(fillElements.begin(), fillElements.end(), local) != fillElements.end();
        if ((supplied.font && font) || (supplied.fill && fill))
            drop.push_back(child);
    }
    for (pugi::xml_node child : drop)
        characters.remove_child(child);
}

bool isColour(std::string_view local)
{
    return local == "scrgbClr" || local == "srgbClr" || local == "hslClr" || local == "sysClr" || local == "schemeClr"
        || local == "prstClr";
}

void addTextStyle(TextDefaultCarry::Supplied& supplied, pugi::xml_node textStyle)
{
    if (!textStyle)
        return;
    // Any value other than "def", "off" included, counts as supplied.
    auto on = [&](const char* name) {
        const std::string_view value = textStyle.attribute(name).value();
        return !value.empty() && value != "def";
    };
    supplied.bold = supplied.bold || on("b");
    supplied.italic = supplied.italic || on("i");
    // Flags only accumulate: a later style part can add a flag but never clear one an earlier part
    // set.
    for (pugi::xml_node child : textStyle.children()) {
        const auto local = Xml::localName(child.name());
        if (local == "font")
            supplied.font = true;
        else if (local == "fontRef") {
            // A fontRef with idx "none" names no font; any child of it is taken as a colour and so
            // as a supplied fill.
            supplied.font = supplied.font || std::string_view(child.attribute("idx").value()) != "none";
            supplied.fill = supplied.fill || bool(child.first_child());
        } else if (isColour(local))
            supplied.fill = true;
    }
}

bool flag(pugi::xml_node properties, const char* name)
{
    const std::string_view value = properties.attribute(name).value();
    // Only the two true spellings of an XML Schema boolean count; a missing attribute is false.
    return value == "1" || value == "true";
}

} // namespace

TextDefaultCarry::TextDefaultCarry(pugi::xml_node defaults, pugi::xml_node target, pugi::xml_node tableStyles,
                                   const SlideTransform& fit)
    : m_tableStyles(tableStyles)
    , m_fit(fit)
{
    // The copies live in a document of their own with the DrawingML prefix declared on its root,
    // so their "a:" names resolve to DrawingML while they are filled and scaled.
    pugi::xml_node list = m_levels.append_child("a:lstStyle");
    list.append_attribute("xmlns:a").set_value(std::string(ns::drawingML).c_str());
    for (int level = 1; level <= 9; ++level) {
        const std::string name = levelName(level);
        pugi::xml_node carried;
        // A level the defaults lack starts empty, so built-in values can still be pinned where the
        // target sets them.
        if (pugi::xml_node wanted = Xml::child(defaults, ns::drawingML, name))
            carried = Xml::importNode(list, wanted);
        else
            carried = list.append_child(("a:" + name).c_str());
        addBuiltIn(carried, Xml::child(target, ns::drawingML, name));
        // An empty level carries nothing and is dropped; the others are scaled as lengths only,
        // since list styles hold no positions: at scale 0.5 an lvl2pPr marL of 457200 becomes
        // 228600.
        if (!carried.first_child() && !carried.first_attribute())
            list.remove_child(carried);
        else
            SlideScaler::scalePart(carried, fit.withoutOffset());
    }
}

TextDefaultCarry::Supplied TextDefaultCarry::suppliedFor(pugi::xml_node body) const
{
    Supplied supplied;
    const pugi::xml_node owner = body.parent();
    // A body outside a table cell takes only its owner's p:style.
    if (!Xml::is(owner, ns::drawingML, "tc")) {
        addTextStyle(supplied, Xml::child(owner, ns::presentationML, "style"));
        return supplied;
    }
    const pugi::xml_node row = owner.parent();
    const pugi::xml_node table = row.parent();
    const pugi::xml_node properties = Xml::child(table, ns::drawingML, "tblPr");
    // An inline table style wins; otherwise the style is looked up by id in m_tableStyles, with
    // the list's def id used when the table names none.
    pugi::xml_node style = Xml::child(properties, ns::drawingML, "tableStyle");
    const bool inline_ = bool(style);
    std::string id = Xml::child(properties, ns::drawingML, "tableStyleId").text().get();
    if (!style) {
        if (id.empty())
            id = m_tableStyles.attribute("def").value();
        // With no break, the last style whose id matches is used.
        for (pugi::xml_node candidate : Xml::children(m_tableStyles, ns::drawingML, "tblStyle")) {
            if (id == candidate.attribute("styleId").value())
                style = candidate;
        }
    }
    const std::vector<pugi::xml_node> rows = Xml::children(table, ns::drawingML, "tr");
    const std::vector<pugi::xml_node> cells = Xml::children(row, ns::drawingML, "tc");
    const int rowCount = static_cast<int>(rows.size());
    // Columns are counted from the grid, not from this row's cells.
    const int columnCount = static_cast<int>(Xml::children(Xml::child(table, ns::drawingML, "tblGrid"), ns::drawingML, "gridCol").size());
    const int r = static_cast<int>(std::find(rows.begin(), rows.end(), row) - rows.begin());
    const int c = static_cast<int>(std::find(cells.begin(), cells.end(), owner) - cells.begin());
    const bool firstRow = flag(properties, "firstRow") && r == 0;
    const bool lastRow = flag(properties, "lastRow") && r == rowCount - 1;
    const bool firstCol = flag(properties, "firstCol") && c == 0;
    const bool lastCol = flag(properties, "lastCol") && c == columnCount - 1;
    std::vector<std::string_view> parts{"wholeTbl"};
    // Banding counts from the first data row: with firstRow on, row 1 gets band1H and row 2
    // band2H; with it off, row 0 gets band1H.
    if (flag(properties, "bandRow") && !firstRow && !lastRow)
        parts.push_back((r - (flag(properties, "firstRow") ? 1 : 0)) % 2 == 0 ? "band1H" : "band2H");
    if (flag(properties, "bandCol") && !firstCol && !lastCol)
        parts.push_back((c - (flag(properties, "firstCol") ? 1 : 0)) % 2 == 0 ? "band1V" : "band2V");
    if (firstRow)
        parts.push_back("firstRow");
    if (lastRow)
        parts.push_back("lastRow");
    if (firstCol)
        parts.push_back("firstCol");
    if (lastCol)
        parts.push_back("lastCol");
    // Corner parts apply only where both edge flags hold, on top of the row and column parts.
    if (firstRow && firstCol)
        parts.push_back("nwCell");
    if (firstRow && lastCol)
        parts.push_back("neCell");
    if (lastRow && firstCol)
        parts.push_back("swCell");
    if (lastRow && lastCol)
        parts.push_back("seCell");
    // An id that matches no listed style is taken as a built-in style; a table with no id and no
    // def id gets nothing supplied.
    if (!style) {
        // A built-in style the source does not list: those give the text the
        // theme's body font and a colour, and bold on the edge rows and columns.
        if (!id.empty() || inline_) {
            supplied.font = supplied.fill = true;
            supplied.bold = firstRow || lastRow || firstCol || lastCol;
        }
        return supplied;
    }
    // Every part that applies adds to the flags, wholeTbl first.
    for (std::string_view part : parts)
        addTextStyle(supplied, Xml::child(Xml::child(style, ns::drawingML, part), ns::drawingML, "tcTxStyle"));
    return supplied;
}

void TextDefaultCarry::carryInto(pugi::xml_node body) const
{
    // Nothing to merge when the constructor kept no level.
    const pugi::xml_node levels = m_levels.document_element();
    if (!levels.first_child())
        return;
    pugi::xml_node list = Xml::child(body, ns::drawingML, "lstStyle");
    if (!list) {
        pugi::xml_node bodyProperties = Xml::child(body, ns::drawingML, "bodyPr");
        const std::string name = Xml::qualify(body, ns::drawingML, "lstStyle", "a");
        // A new lstStyle goes right after bodyPr, or first when the body has none, as a text body
        // orders its children.
        list = bodyProperties ? body.insert_child_after(name.c_str(), bodyProperties) : body.prepend_child(name.c_str());
    }
    const Supplied supplied = suppliedFor(body);
    for (pugi::xml_node wanted : levels.children()) {
        const auto local = Xml::localName(wanted.name());
        pugi::xml_node carried = Xml::importNode(list, wanted);
        // Supplied run values are stripped from the copy before merging, so they never reach the
        // body.
        withoutSupplied(carried, supplied);
        // When the body already has this level, the copy's settings are merged into it by fillIn,
        // the body's own values winning, and the copy is removed.
        if (pugi::xml_node present = Xml::child(list, ns::drawingML, local); present && present != carried) {
            fillIn(present, carried, paragraphGroups());
            list.remove_child(carried);
            continue;
        }
        // Levels stand in order, before any extension list.
        for (pugi::xml_node child : list.children()) {
            const auto childLocal = Xml::localName(child.name());
            // Level names compare as text, which orders lvl1pPr to lvl9pPr and puts defPPr before
            // them; e.g. a copy of lvl2pPr moves before an existing lvl3pPr.
            if (child != carried && (childLocal == "extLst" || childLocal > local)) {
                list.insert_move_before(carried, child);
                break;
            }
        }
    }
}

bool TextDefaultCarry::apply(pugi::xml_node root) const
{
    // With no carried levels, no table cell is given a body.
    if (!m_levels.document_element().first_child())
        return false;
    // Empty table cells get a body of their own, which takes its deck's defaults too.
    const std::vector<pugi::xml_node> bodies = SlideScaler::freeTextBodies(root);
    for (pugi::xml_node body : bodies)
        carryInto(body);
    // The result tells whether the part had free text bodies, even if each already set every
    // carried value.
    return !bodies.empty();
}

} // namespace tavisk
