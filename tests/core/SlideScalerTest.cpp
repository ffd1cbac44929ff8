/*
 * Tests the slide-fitting transform and how applying it rewrites presentation XML. Each test
 * builds a slide, layout, master, diagram, chart or style fragment from strings and runs one
 * SlideScaler entry point. That is fit to get a transform, scalePart to apply it to lengths and
 * frames, or a pin step that writes inherited values onto the part, scaled, from side documents
 * such as table styles, theme line lists, default text styles or inherited placeholders. Results
 * are read back by XPath and compared with numbers derived by hand. The helpers at the top build
 * the XML and read numbers and placed rectangles out of it.
 */
#include "merge/native/SlideScaler.h"

#include "merge/package/Namespaces.h"
#include "merge/package/Xml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavisk {
namespace {

// pugixml's XPath matches element names as written, prefix included, so every built document
// declares these same prefixes and the queries below use them; p14 and dsp serve the content-part
// and diagram tests.
constexpr const char* namespaces = R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
                                   R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
                                   R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
                                   R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" )"
                                   R"(xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main" )"
                                   R"(xmlns:dsp="http://schemas.microsoft.com/office/drawing/2008/diagram")";

// A part with `tree` as the shapes of its shape tree. `root` is sld, sldLayout or sldMaster.
pugi::xml_document part(const std::string& tree, const std::string& root = "sld", const std::string& extra = {})
{
    // Every shape tree is wrapped with its group properties and an all-zero frame, which the
    // frames test reads back to check that the tree's own frame is left alone; `extra` lands after
    // cSld, where masters keep their text styles.
    const std::string text = "<p:" + root + " " + namespaces + "><p:cSld><p:spTree>"
        + R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>)"
        + R"(<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>)"
        + tree + "</p:spTree></p:cSld>" + extra + "</p:" + root + ">";
    pugi::xml_document doc;
    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void; on a parse failure the test goes on with an empty document and reports further
    // failures.
    EXPECT_TRUE(doc.load_string(text.c_str())) << text;
    return doc;
}

pugi::xml_document fragment(const std::string& text)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(text.c_str())) << text;
    return doc;
}

pugi::xml_node at(const pugi::xml_document& doc, const std::string& path)
{
    // A missing node is recorded as a failure and returned as a null handle, whose attributes
    // pugixml reads as empty, so one bad path shows up as failures in the checks that follow.
    pugi::xml_node node = doc.select_node(path.c_str()).node();
    EXPECT_TRUE(node) << path;
    return node;
}

long long number(const pugi::xml_document& doc, const std::string& path, const char* attribute)
{
    pugi::xml_attribute found = at(doc, path).attribute(attribute);
    EXPECT_TRUE(found) << path << "/@" << attribute;
    // as_llong gives 0 for a missing or unreadable attribute, so the check above is what tells a
    // missing attribute apart from a real zero.
    return found.as_llong();
}

std::string shape(const std::string& id, long long x, long long y, long long cx, long long cy, const std::string& body = {})
{
    // The rotation and the adjust guide are not lengths: the frames test relies on them coming
    // through any transform unchanged.
    return R"(<p:sp><p:nvSpPr><p:cNvPr id=")" + id + R"(" name="s"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm rot="5400000">)"
        + R"(<a:off x=")" + std::to_string(x) + R"(" y=")" + std::to_string(y) + R"("/><a:ext cx=")" + std::to_string(cx)
        + R"(" cy=")" + std::to_string(cy) + R"("/></a:xfrm><a:prstGeom prst="rect"><a:avLst><a:gd name="adj" fmla="val 16667"/></a:avLst></a:prstGeom></p:spPr>)"
        + body + "</p:sp>";
}

// Doubles, because mapping through a group's child space multiplies by ext/chExt ratios that need
// not be whole numbers.
struct Rect {
    double x, y, cx, cy;
};

// Where a shape lands on the slide: its frame mapped through the child
// spaces of the groups around it, innermost first.
Rect placed(pugi::xml_node shape)
{
    // Shapes keep their frame in spPr and groups keep theirs in grpSpPr; looking in spPr first
    // lets one lambda serve the shape and every group above it.
    const auto frameOf = [](pugi::xml_node owner) {
        pugi::xml_node properties = Xml::child(owner, ns::presentationML, "spPr");
        if (!properties)
            properties = Xml::child(owner, ns::presentationML, "grpSpPr");
        return Xml::child(properties, ns::drawingML, "xfrm");
    };
    const pugi::xml_node frame = frameOf(shape);
    Rect rect{frame.child("a:off").attribute("x").as_double(), frame.child("a:off").attribute("y").as_double(),
              frame.child("a:ext").attribute("cx").as_double(), frame.child("a:ext").attribute("cy").as_double()};
    // Walks outward until the parent is no longer a group; spTree stops the walk, so its all-zero
    // child extents are never divided by. Example from the groups test: shape 5 at x 600000 in the
    // inner group (off 1000000, ext/chExt 0.5, chOff 0) lands at 1000000 + 600000 × 0.5 = 1300000
    // in the outer group's space, then at 1000000 + (1300000 − 200000) × 2 = 3200000 on the slide.
    for (pugi::xml_node group = shape.parent(); Xml::localName(group.name()) == "grpSp"; group = group.parent()) {
        const pugi::xml_node g = frameOf(group);
        // Scale of this group's child space: extent over child extent, taken per axis because a
        // group may stretch unevenly.
        const double sx = g.child("a:ext").attribute("cx").as_double() / g.child("a:chExt").attribute("cx").as_double();
        const double sy = g.child("a:ext").attribute("cy").as_double() / g.child("a:chExt").attribute("cy").as_double();
        rect = {g.child("a:off").attribute("x").as_double() + (rect.x - g.child("a:chOff").attribute("x").as_double()) * sx,
                g.child("a:off").attribute("y").as_double() + (rect.y - g.child("a:chOff").attribute("y").as_double()) * sy,
                rect.cx * sx, rect.cy * sy};
    }
    return rect;
}

TEST(SlideScalerTest, FitScalesUniformlyAndCentres)
{
    // Each row gives source and output sizes in EMU, and the expected uniform scale and centring
    // offsets.
    struct Case {
        const char* name;
        SlideSize from, to;
        double scale;
        std::int64_t dx, dy;
    };
    // Letterbox takes min(9144000/12192000, 6858000/6858000) = 0.75, so the height becomes 5143500
    // and dy = (6858000 − 5143500) / 2 = 857250. The tiny size takes the height ratio
    // 5143500/1079500 ≈ 4.765, which gives a width of about 8577542 and dx ≈ (9144000 − 8577542) /
    // 2 ≈ 283229. A zero or negative size yields scale 1 and no offset.
    const Case cases[] = {
        {"same size", {9144000, 6858000}, {9144000, 6858000}, 1.0, 0, 0},
        {"4:3 into 16:9 of the same height: pillarbox", {9144000, 6858000}, {12192000, 6858000}, 1.0, 1524000, 0},
        {"wide 16:9 into 4:3: letterbox", {12192000, 6858000}, {9144000, 6858000}, 0.75, 0, 857250},
        {"16:9 at 13.33 in into 16:9 at 10 in", {12192000, 6858000}, {9144000, 5143500}, 0.75, 0, 0},
        {"tiny custom size grows", {1800225, 1079500}, {9144000, 5143500}, 5143500.0 / 1079500.0, 283229, 0},
        {"empty source size", {0, 6858000}, {9144000, 5143500}, 1.0, 0, 0},
        {"negative output size", {9144000, 6858000}, {-1, 5143500}, 1.0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SlideTransform transform = SlideScaler::fit(c.from, c.to);
        EXPECT_DOUBLE_EQ(transform.scale, c.scale);
        // Offsets are whole EMU, so a tolerance of 1 covers rounding of the halved margin.
        EXPECT_NEAR(transform.dx, c.dx, 1);
        EXPECT_NEAR(transform.dy, c.dy, 1);
        // Skipped for rows with scale 1 and no offset, which include the degenerate sizes, where
        // this geometry would not hold.
        if (c.scale != 1.0 || c.dx || c.dy) {
            // The fitted slide touches two opposite edges and stays inside the output.
            const double width = c.from.cx * transform.scale;
            const double height = c.from.cy * transform.scale;
            // With uniform fitting, one axis fills the output to within 2 EMU of rounding, while
            // the other is at most as large.
            EXPECT_TRUE(std::abs(width - c.to.cx) < 2 || std::abs(height - c.to.cy) < 2);
            // The margins are equal on both sides, so the width plus twice the offset may not pass
            // the output width; for the pillarbox, 9144000 + 2 × 1524000 = 12192000.
            EXPECT_LE(width + 2.0 * transform.dx, c.to.cx + 2.0);
            EXPECT_LE(height + 2.0 * transform.dy, c.to.cy + 2.0);
        }
    }
    EXPECT_TRUE(SlideScaler::fit({9144000, 6858000}, {9144000, 6858000}).isIdentity());
}

TEST(SlideScalerTest, FramesOfEveryShapeKindAreScaledAndMoved)
{
    // Every length is halved and then shifted by 1000 in x and 2000 in y, so the frame at (100000,
    // 200000) ends at (51000, 102000).
    const SlideTransform transform{0.5, 1000, 2000};
    pugi::xml_document doc = part(
        shape("2", 100000, 200000, 300000, 400000)
        + R"(<p:pic><p:nvPicPr><p:cNvPr id="3" name="p"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="rId2"/>)"
          R"(<a:srcRect l="10000" t="20000"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>)"
          R"(<p:spPr><a:xfrm><a:off x="10" y="20"/><a:ext cx="30" cy="40"/></a:xfrm><a:prstGeom prst="rect"/></p:spPr></p:pic>)"
          R"(<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="4" name="c"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr>)"
          R"(<p:spPr><a:xfrm flipH="1"><a:off x="-400" y="600"/><a:ext cx="800" cy="0"/></a:xfrm></p:spPr></p:cxnSp>)"
          R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="5" name="g"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>)"
          R"(<p:xfrm><a:off x="1000" y="1000"/><a:ext cx="5000" cy="3000"/></p:xfrm>)"
          R"(<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart"/></a:graphic></p:graphicFrame>)"
          R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="7" name="o"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>)"
          R"(<p:xfrm><a:off x="3000" y="1000"/><a:ext cx="5000" cy="3000"/></p:xfrm><a:graphic><a:graphicData uri="ole">)"
          R"(<mc:AlternateContent><mc:Choice Requires="v"><p:oleObj r:id="rId4"/></mc:Choice><mc:Fallback><p:oleObj r:id="rId4">)"
          R"(<p:embed/><p:pic><p:nvPicPr><p:cNvPr id="0" name=""/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill/>)"
          R"(<p:spPr><a:xfrm><a:off x="3000" y="1000"/><a:ext cx="5000" cy="3000"/></a:xfrm></p:spPr></p:pic></p:oleObj>)"
          R"(</mc:Fallback></mc:AlternateContent></a:graphicData></a:graphic></p:graphicFrame>)"
          R"(<mc:AlternateContent><mc:Choice Requires="p14"><p:contentPart r:id="rId3"><p14:xfrm><a:off x="2000" y="4000"/><a:ext cx="600" cy="800"/></p14:xfrm></p:contentPart></mc:Choice>)"
          R"(<mc:Fallback><p:pic><p:nvPicPr><p:cNvPr id="6" name="f"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill/>)"
          R"(<p:spPr><a:xfrm><a:off x="2000" y="4000"/><a:ext cx="600" cy="800"/></a:xfrm></p:spPr></p:pic></mc:Fallback></mc:AlternateContent>)");
    SlideScaler::scalePart(doc.document_element(), transform);

    struct Expected {
        const char* frame;
        long long x, y, cx, cy;
    };
    // The picture's 10, 20, 30, 40 becomes 1005, 2010, 15, 20, and the connector's −400 becomes
    // 800 while its zero height stays 0. Both graphic frames keep their frame under p:xfrm, not
    // a:xfrm, and are checked there. The content part and its fallback picture are expected with
    // the same numbers, so whichever branch a reader picks lands in one place.
    const Expected expected[] = {
        {"//p:sp/p:spPr/a:xfrm", 51000, 102000, 150000, 200000},
        {"//p:pic/p:spPr/a:xfrm", 1005, 2010, 15, 20},
        {"//p:cxnSp/p:spPr/a:xfrm", 800, 2300, 400, 0},
        {"//p:graphicFrame/p:xfrm", 1500, 2500, 2500, 1500},
        {"//p:graphicFrame[2]/p:xfrm", 2500, 2500, 2500, 1500},
        {"//p:oleObj/p:pic/p:spPr/a:xfrm", 2500, 2500, 2500, 1500}, // the OLE picture stays on its frame
        {"//p:contentPart/p14:xfrm", 2000, 4000, 300, 400},
        {"//mc:Fallback/p:pic/p:spPr/a:xfrm", 2000, 4000, 300, 400},
    };
    // Each listed frame is checked for both offset and extent, with the frame path in the trace so
    // that a miss names it.
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.frame);
        EXPECT_EQ(number(doc, std::string(e.frame) + "/a:off", "x"), e.x);
        EXPECT_EQ(number(doc, std::string(e.frame) + "/a:off", "y"), e.y);
        EXPECT_EQ(number(doc, std::string(e.frame) + "/a:ext", "cx"), e.cx);
        EXPECT_EQ(number(doc, std::string(e.frame) + "/a:ext", "cy"), e.cy);
    }
    // What is not a length stays: rotation, flips, crop, adjust values, the shape tree's own frame.
    EXPECT_EQ(number(doc, "//p:sp/p:spPr/a:xfrm", "rot"), 5400000);
    // flipH is a flag and the crop is a fraction of the picture, so neither may change with the
    // scale.
    EXPECT_EQ(number(doc, "//p:cxnSp/p:spPr/a:xfrm", "flipH"), 1);
    EXPECT_EQ(number(doc, "//a:srcRect", "l"), 10000);
    EXPECT_STREQ(at(doc, "//a:gd").attribute("fmla").value(), "val 16667");
    // The spTree's own frame stays at 0; shifted, it would read 1000.
    EXPECT_EQ(number(doc, "/p:sld/p:cSld/p:spTree/p:grpSpPr/a:xfrm/a:off", "x"), 0);
}

TEST(SlideScalerTest, ThePictureOfAnActiveXControlIsMovedWithTheSlide)
{
    // Controls sit outside the shape tree, under p:controls, and only their fallback picture
    // carries a frame; the test expects scalePart to reach it there.
    pugi::xml_document doc = fragment(
        std::string("<p:sld ") + namespaces + "><p:cSld><p:spTree/><p:controls><mc:AlternateContent>"
        R"(<mc:Choice Requires="v"><p:control spid="2053" name="ShockwaveFlash1" r:id="rId2" imgW="1828571" imgH="1828571"/></mc:Choice>)"
        R"(<mc:Fallback><p:control name="ShockwaveFlash1" r:id="rId2" imgW="1828571" imgH="1828571"><p:pic>)"
        R"(<p:nvPicPr><p:cNvPr id="2" name="ShockwaveFlash1"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill/>)"
        R"(<p:spPr><a:xfrm><a:off x="3924300" y="1989138"/><a:ext cx="3671888" cy="3384550"/></a:xfrm></p:spPr>)"
        "</p:pic></p:control></mc:Fallback></mc:AlternateContent></p:controls></p:cSld></p:sld>");
    SlideScaler::scalePart(doc.document_element(), SlideTransform{0.5, 1000, 2000});
    // 3924300 × 0.5 + 1000 = 1963150; 1989138 × 0.5 + 2000 = 996569; 3671888 × 0.5 = 1835944.
    EXPECT_EQ(number(doc, "//p:control/p:pic/p:spPr/a:xfrm/a:off", "x"), 1963150);
    EXPECT_EQ(number(doc, "//p:control/p:pic/p:spPr/a:xfrm/a:off", "y"), 996569);
    EXPECT_EQ(number(doc, "//p:control/p:pic/p:spPr/a:xfrm/a:ext", "cx"), 1835944);
}

// A style with thin lines all round and inside, and a thick line under the
// header row; the cells of a 2 x 2 table with a header row get them, scaled,
// where they set none of their own.
TEST(SlideScalerTest, TableStyleBordersArePinnedOntoTheCellsScaled)
{
    // A 12700 EMU border in a scheme colour; at scale 0.5 it should be pinned as 6350.
    const std::string line = R"(<a:ln w="12700"><a:solidFill><a:schemeClr val="lt1"/></a:solidFill></a:ln>)";
    // The whole table gets thin lines on every outer and inner edge and the first row a 38100
    // bottom line. band1H has an empty border set, which must not clear the whole-table lines from
    // row 2.
    const pugi::xml_document styles = fragment(
        std::string("<a:tblStyleLst ") + namespaces + R"( def="{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}">)"
        R"(<a:tblStyle styleId="{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}" styleName="Medium Style 2"><a:wholeTbl><a:tcStyle><a:tcBdr>)"
        + "<a:left>" + line + "</a:left><a:right>" + line + "</a:right><a:top>" + line + "</a:top><a:bottom>" + line
        + "</a:bottom><a:insideH>" + line + "</a:insideH><a:insideV>" + line + "</a:insideV>"
        + R"(</a:tcBdr></a:tcStyle></a:wholeTbl><a:band1H><a:tcStyle><a:tcBdr/></a:tcStyle></a:band1H>)"
          R"(<a:firstRow><a:tcStyle><a:tcBdr><a:bottom><a:ln w="38100"><a:solidFill><a:schemeClr val="lt1"/></a:solidFill></a:ln></a:bottom>)"
          R"(</a:tcBdr></a:tcStyle></a:firstRow></a:tblStyle></a:tblStyleLst>)");
    // A cell with text and no properties, so pinning has to create its tcPr.
    const std::string cell = "<a:tc><a:txBody><a:bodyPr/><a:p/></a:txBody></a:tc>";
    // Builds the 2 × 2 table; its first cell already sets a left line of width 999 and a red fill,
    // to check that pinning only fills gaps.
    const auto table = [&](const std::string& styleId) {
        return R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="2" name="t"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>)"
               R"(<p:xfrm><a:off x="0" y="0"/><a:ext cx="2000" cy="1000"/></p:xfrm><a:graphic><a:graphicData uri="table"><a:tbl>)"
               R"(<a:tblPr firstRow="1" bandRow="1">)" + styleId + R"(</a:tblPr><a:tblGrid><a:gridCol w="1000"/><a:gridCol w="1000"/></a:tblGrid>)"
               R"(<a:tr h="500"><a:tc><a:txBody><a:bodyPr/><a:p/></a:txBody><a:tcPr><a:lnL w="999"/><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:tcPr></a:tc>)"
            + cell + R"(</a:tr><a:tr h="500">)" + cell + cell + "</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
    };
    // Runs once with the style named in tblPr and once with no id, when the list's def attribute
    // picks the same style.
    for (const std::string& styleId : {std::string("<a:tableStyleId>{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId>"), std::string()}) {
        SCOPED_TRACE(styleId.empty() ? "the presentation's default style" : "a style named by id");
        pugi::xml_document doc = part(table(styleId));
        // Only the style's borders are scaled as they are written; the cell's own width of 999 is
        // expected back unchanged.
        SlideScaler::pinTableStyleBorders(doc.document_element(), styles.document_element(), SlideTransform{0.5, 0, 0});
        // Widths in lnL lnR lnT lnB order: 12700 × 0.5 = 6350 for the whole-table lines, and 38100
        // × 0.5 = 19050 for row 1's bottom, where the header's line wins over insideH.
        const struct {
            const char* cell;
            const char* lines; // lnL lnR lnT lnB widths
        } expected[] = {
            {"//a:tr[1]/a:tc[1]", "999 6350 6350 19050"}, // its own left line stays, the header's bottom line
            {"//a:tr[1]/a:tc[2]", "6350 6350 6350 19050"},
            {"//a:tr[2]/a:tc[1]", "6350 6350 6350 6350"},
            {"//a:tr[2]/a:tc[2]", "6350 6350 6350 6350"},
        };
        for (const auto& e : expected) {
            SCOPED_TRACE(e.cell);
            std::string widths;
            std::string order;
            // Collects the names of all tcPr children, and the widths of those named ln*, in
            // document order.
            for (pugi::xml_node child : at(doc, std::string(e.cell) + "/a:tcPr").children()) {
                order += std::string(Xml::localName(child.name())) + " ";
                if (Xml::localName(child.name()).substr(0, 2) == "ln")
                    widths += (widths.empty() ? "" : " ") + std::string(child.attribute("w").value());
            }
            EXPECT_EQ(widths, e.lines);
            // The four lines come first and in schema order whatever else the cell holds; the
            // first 16 characters are exactly those four names.
            EXPECT_EQ(order.substr(0, 16), "lnL lnR lnT lnB ");
        }
        // The whole line is carried, colour included, and the cell keeps its fill after the lines.
        EXPECT_STREQ(at(doc, "//a:tr[2]/a:tc[2]/a:tcPr/a:lnB/a:solidFill/a:schemeClr").attribute("val").value(), "lt1");
        // The first cell's red fill must still be there, now after the inserted lines.
        EXPECT_STREQ(at(doc, "//a:tr[1]/a:tc[1]/a:tcPr/a:solidFill/a:srgbClr").attribute("val").value(), "FF0000");
    }
}

// Borders a table style takes from the theme (lnRef) are written out from
// the theme's line style, in the reference's colour, and scaled.
TEST(SlideScalerTest, ThemedTableStyleBordersAreWrittenOutScaled)
{
    // lnRef points into the theme's line style list by 1-based index: idx 1 is its first line,
    // 9525 wide, while idx 3 is past the end of a two-entry list.
    const pugi::xml_document styles = fragment(
        std::string("<a:tblStyleLst ") + namespaces + R"( def="{X}"><a:tblStyle styleId="{X}" styleName="Light Style 2"><a:wholeTbl><a:tcStyle><a:tcBdr>)"
        R"(<a:left><a:lnRef idx="1"><a:schemeClr val="accent2"/></a:lnRef></a:left><a:top><a:lnRef idx="3"><a:schemeClr val="accent2"/></a:lnRef></a:top>)"
        R"(</a:tcBdr></a:tcStyle></a:wholeTbl></a:tblStyle></a:tblStyleLst>)");
    // The theme uses another prefix, t, for the same namespace, so the copied line must come out
    // under a: in the part.
    const pugi::xml_document theme = fragment(
        R"(<t:lnStyleLst xmlns:t="http://schemas.openxmlformats.org/drawingml/2006/main">)"
        R"(<t:ln w="9525" cap="flat"><t:solidFill><t:schemeClr val="phClr"><t:shade val="95000"/></t:schemeClr></t:solidFill><t:prstDash val="solid"/></t:ln>)"
        R"(<t:ln w="25400"><t:solidFill><t:schemeClr val="phClr"/></t:solidFill></t:ln></t:lnStyleLst>)");
    pugi::xml_document doc = part(
        R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="2" name="t"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>)"
        R"(<p:xfrm><a:off x="0" y="0"/><a:ext cx="1000" cy="500"/></p:xfrm><a:graphic><a:graphicData uri="table"><a:tbl>)"
        R"(<a:tblPr/><a:tblGrid><a:gridCol w="1000"/></a:tblGrid><a:tr h="500"><a:tc><a:txBody><a:bodyPr/><a:p/></a:txBody></a:tc></a:tr>)"
        R"(</a:tbl></a:graphicData></a:graphic></p:graphicFrame>)");
    // Scale 2 doubles the theme's 9525 to 19050; the theme's line list is the extra argument.
    SlideScaler::pinTableStyleBorders(doc.document_element(), styles.document_element(), SlideTransform{2.0, 0, 0},
                                      theme.document_element());
    const pugi::xml_node left = at(doc, "//a:tcPr/a:lnL");
    EXPECT_EQ(left.attribute("w").as_llong(), 19050);
    // Attributes other than the width, such as cap, are carried over unchanged.
    EXPECT_STREQ(left.attribute("cap").value(), "flat");
    EXPECT_STREQ(at(doc, "//a:tcPr/a:lnL/a:solidFill/a:schemeClr").attribute("val").value(), "accent2");
    // phClr is replaced by the reference's accent2, but children such as the shade survive.
    EXPECT_EQ(number(doc, "//a:tcPr/a:lnL/a:solidFill/a:schemeClr/a:shade", "val"), 95000);
    EXPECT_TRUE(at(doc, "//a:tcPr/a:lnL/a:prstDash"));
    EXPECT_FALSE(doc.select_node("//a:tcPr/a:lnT")) << "the theme has no third line style";
    // No phClr may be left anywhere in the part.
    EXPECT_FALSE(doc.select_node("//*[@val='phClr']"));
}

TEST(SlideScalerTest, GroupsKeepTheirChildrenInPlaceRelativeToTheFittedSlide)
{
    // A group whose child space differs from its frame, holding a shape and a
    // nested group with another shape.
    pugi::xml_document doc = part(
        R"(<p:grpSp><p:nvGrpSpPr><p:cNvPr id="2" name="g"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>)"
        R"(<p:grpSpPr><a:xfrm><a:off x="1000000" y="500000"/><a:ext cx="4000000" cy="2000000"/>)"
        R"(<a:chOff x="200000" y="100000"/><a:chExt cx="2000000" cy="1000000"/></a:xfrm></p:grpSpPr>)"
        + shape("3", 300000, 200000, 500000, 250000)
        + R"(<p:grpSp><p:nvGrpSpPr><p:cNvPr id="4" name="h"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>)"
          R"(<p:grpSpPr><a:xfrm><a:off x="1000000" y="600000"/><a:ext cx="600000" cy="300000"/>)"
          R"(<a:chOff x="0" y="0"/><a:chExt cx="1200000" cy="600000"/></a:xfrm></p:grpSpPr>)"
        + shape("5", 600000, 300000, 600000, 300000) + "</p:grpSp></p:grpSp>");
    // 16:9 into 4:3 of the same height: scale 0.75 and dy 857250.
    const SlideTransform transform = SlideScaler::fit({12192000, 6858000}, {9144000, 6858000});

    // Slide positions before scaling, through both groups: shape 3 lands at 1000000 + (300000 −
    // 200000) × 2 = 1200000 by 700000, with a size of 1000000 by 500000.
    std::vector<Rect> before;
    for (const char* id : {"3", "5"})
        before.push_back(placed(at(doc, std::string("//p:sp[p:nvSpPr/p:cNvPr/@id='") + id + "']")));
    SlideScaler::scalePart(doc.document_element(), transform);

    // After scaling, each shape's slide position must be the old one mapped by the transform,
    // within 2 EMU of rounding through the group levels.
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        const Rect after = placed(at(doc, std::string("//p:sp[p:nvSpPr/p:cNvPr/@id='") + (i ? "5" : "3") + "']"));
        EXPECT_NEAR(after.x, before[i].x * transform.scale + transform.dx, 2);
        EXPECT_NEAR(after.y, before[i].y * transform.scale + transform.dy, 2);
        EXPECT_NEAR(after.cx, before[i].cx * transform.scale, 2);
        EXPECT_NEAR(after.cy, before[i].cy * transform.scale, 2);
    }
    // Child space is in the same units as the shapes in it, so a shape's own
    // text and lines stay consistent with its frame.
    EXPECT_EQ(number(doc, "/p:sld/p:cSld/p:spTree/p:grpSp/p:grpSpPr/a:xfrm/a:chExt", "cx"), 1500000);
    // chExt goes from 2000000 to 1500000 and the shape's cx from 500000 to 375000; both scale by
    // 0.75, so the group's ext/chExt ratio of 2 is kept.
    EXPECT_EQ(number(doc, "/p:sld/p:cSld/p:spTree/p:grpSp/p:sp/p:spPr/a:xfrm/a:ext", "cx"), 375000);
}

TEST(SlideScalerTest, TablesScaleTheirGridRowsMarginsAndBorders)
{
    pugi::xml_document doc = part(
        R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="2" name="t"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>)"
        R"(<p:xfrm><a:off x="0" y="0"/><a:ext cx="4000000" cy="740000"/></p:xfrm><a:graphic>)"
        R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl><a:tblPr firstRow="1"/>)"
        R"(<a:tblGrid><a:gridCol w="3000000"/><a:gridCol w="1000000"/></a:tblGrid>)"
        R"(<a:tr h="370000"><a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="1400"/><a:t>x</a:t></a:r></a:p></a:txBody>)"
        R"(<a:tcPr marL="180000" marT="0"><a:lnL w="12700"/><a:extLst/></a:tcPr></a:tc>)"
        R"(<a:tc><a:txBody><a:bodyPr/><a:p/></a:txBody><a:extLst/></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>)");
    // Scale 0.5 and no offset, so every length here is simply halved.
    SlideScaler::scalePart(doc.document_element(), {0.5, 0, 0});

    // Column widths and row heights are lengths too: 3000000 → 1500000, 1000000 → 500000 and
    // 370000 → 185000.
    EXPECT_EQ(number(doc, "//a:gridCol[1]", "w"), 1500000);
    EXPECT_EQ(number(doc, "//a:gridCol[2]", "w"), 500000);
    EXPECT_EQ(number(doc, "//a:tr", "h"), 185000);
    EXPECT_EQ(number(doc, "//a:tc[1]//a:rPr", "sz"), 700);
    EXPECT_EQ(number(doc, "//a:tc[1]/a:tcPr/a:lnL", "w"), 6350);
    // Margins the cell sets are scaled; those it leaves to the default get the scaled default.
    EXPECT_EQ(number(doc, "//a:tc[1]/a:tcPr", "marL"), 90000);
    // A zero margin stays 0 and stays present.
    EXPECT_EQ(number(doc, "//a:tc[1]/a:tcPr", "marT"), 0);
    // marR was never set, so its default of 91440 is written as 45720; marB's default of 45720
    // becomes 22860 in the cell that had no tcPr at all.
    EXPECT_EQ(number(doc, "//a:tc[1]/a:tcPr", "marR"), 45720);
    EXPECT_EQ(number(doc, "//a:tc[2]/a:tcPr", "marB"), 22860);
    // A cell without properties gets them in schema order, before its extensions.
    EXPECT_STREQ(at(doc, "//a:tc[2]/a:tcPr").next_sibling().name(), "a:extLst");
}

// A texture fills a shape with tiles that shrink with it; the background fills
// the new slide as it is.
TEST(SlideScalerTest, ShapeTilesFollowTheScale)
{
    // A tile at offset 12700 with no scale attributes, which default to 100000.
    const std::string tile = R"(<a:blipFill><a:blip r:embed="rId2"/><a:tile tx="12700" ty="0" algn="tl"/></a:blipFill>)";
    pugi::xml_document doc = part(R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="s"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>)"
                                  R"(<a:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/></a:xfrm><a:prstGeom prst="rect"/>)"
                                  + tile + "</p:spPr></p:sp>");
    SlideScaler::scalePart(doc.document_element(), {0.5, 10, 20});
    // A shape's tiles are placed from the shape's corner: scaled, not moved.
    EXPECT_EQ(number(doc, "//p:sp//a:tile", "sx"), 50000);
    // sx, which was missing, is written as half of its 100000 default; tx goes from 12700 to 6350
    // with none of the (10, 20) move added, though the shape's frame does move.
    EXPECT_EQ(number(doc, "//p:sp//a:tile", "tx"), 6350);
}

// A background picture shows inside the fitted rectangle what it showed on
// its source page: 16:9 at 13.33 in letterboxed into 4:3 at 10 in (x0.75,
// 857250 EMU above and below), 4:3 pillarboxed into 16:9 of the same height.
TEST(SlideScalerTest, BackgroundPicturesFollowTheFit)
{
    // letterbox: scale 0.75 and dy 857250 inside 9144000 × 6858000. pillarbox: scale 1 and dx
    // 1524000 inside 12192000 × 6858000.
    const SlideTransform letterbox = SlideScaler::fit({12192000, 6858000}, {9144000, 6858000});
    const SlideTransform pillarbox = SlideScaler::fit({9144000, 6858000}, {12192000, 6858000});
    const SlideSize picture{3048000, 1714500}; // 320 x 180 pixels at 96 dpi
    // Each case is one background blip fill and what its tile or stretch should become, depending
    // on whether the picture's pixel size can be looked up.
    struct Case {
        const char* name;
        SlideTransform transform;
        std::string fill;                 // the a:blipFill's content after a:blip
        bool sizeKnown;                   // the picture's own size can be read
        std::map<std::string, long long> tile; // expected a:tile attributes; empty: none
        std::map<std::string, long long> fillRect; // expected a:fillRect insets; empty: no a:fillRect checked
    };
    // Stretched and letterboxed, the fitted rectangle is 9144000 × 5143500, three times the
    // picture each way, so one centred tile at 300000. Pillarboxed it is 9144000 × 6858000, so sy
    // = 6858000 / 1714500 = 400000. With fillRect l 50000 the picture covers the right half,
    // 4572000 wide, so sx is 150000 and its centre sits 6858000 − 4572000 = 2286000 right of the
    // page's centre.
    const Case cases[] = {
        {"stretched, size known: one tile of the fitted rectangle, centred", letterbox,
         "<a:stretch><a:fillRect/></a:stretch>", true, {{"tx", 0}, {"ty", 0}, {"sx", 300000}, {"sy", 300000}}, {}},
        {"stretched, pillarbox", pillarbox, "<a:srcRect/><a:stretch><a:fillRect/></a:stretch>", true,
         {{"tx", 0}, {"ty", 0}, {"sx", 300000}, {"sy", 400000}}, {}},
        {"stretched into a fill rectangle of its own: the rectangle is fitted, off centre", letterbox,
         R"(<a:stretch><a:fillRect l="50000"/></a:stretch>)", true, {{"tx", 2286000}, {"ty", 0}, {"sx", 150000}, {"sy", 300000}}, {}},
        {"size unknown: the fill rectangle moves into the fitted one", letterbox, "<a:stretch><a:fillRect/></a:stretch>", false,
         {}, {{"l", 0}, {"t", 12500}, {"r", 0}, {"b", 12500}}},
        {"cropped: the fill rectangle moves, composed with its own insets", pillarbox,
         R"(<a:srcRect l="10000"/><a:stretch><a:fillRect l="-10000" r="20000"/></a:stretch>)", true, {},
         {{"l", 5000}, {"t", 0}, {"r", 27500}, {"b", 0}}},
        {"tiles from the corner: scaled and moved with the content", letterbox,
         R"(<a:tile tx="12700" ty="0" algn="tl"/>)", false, {{"tx", 9525}, {"ty", 857250}, {"sx", 75000}, {"sy", 75000}}, {}},
        {"tiles from the middle: scaled only", pillarbox, R"(<a:tile tx="12700" ty="100" sx="50000" sy="50000" algn="ctr"/>)", false,
         {{"tx", 12700}, {"ty", 100}, {"sx", 50000}, {"sy", 50000}}, {}},
        {"tiles from the bottom right: moved the other way", letterbox, R"(<a:tile sx="200000" sy="200000" algn="br"/>)", false,
         {{"tx", 0}, {"ty", -857250}, {"sx", 150000}, {"sy", 150000}}, {}},
        {"tiles of a known size: the offset stays within one tile (857250 = 3 x 257175 + 85725)", letterbox,
         R"(<a:tile tx="0" ty="0" sx="20000" sy="20000" algn="tl"/>)", true, {{"tx", 0}, {"ty", 85725}, {"sx", 15000}, {"sy", 15000}}, {}},
    };
    // With the size unknown, the fillRect insets move into the fitted rectangle: letterbox adds
    // 857250 / 6858000 = 12.5% above and below. Cropped under the pillarbox, the page spans 12.5%
    // to 87.5% of the width, so l = 12.5 − 0.75 × 10 = 5% and r = 12.5 + 0.75 × 20 = 27.5%.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tile rows: top-left tiles scale 12700 to 9525 and gain the 857250 top margin, while
        // bottom-right ones move −857250 instead. A centred tile under the pillarbox has scale 1
        // and stays as it was. With a known size, tiles of 1714500 × 0.15 = 257175 repeat, so the
        // offset is reduced to 857250 − 3 × 257175 = 85725.
        pugi::xml_document doc = fragment(std::string("<p:sld ") + namespaces + R"(><p:cSld><p:bg><p:bgPr><a:blipFill><a:blip r:embed="rId7"/>)"
            + c.fill + "</a:blipFill><a:effectLst/></p:bgPr></p:bg><p:spTree>"
            + R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/></p:spTree></p:cSld></p:sld>)");
        std::vector<std::string> asked;
        // Records every relationship id it is asked for and answers with the picture's size, or
        // with nothing when the case says the size cannot be read.
        const SlideScaler::PictureSizes sizes = [&](std::string_view id) -> std::optional<SlideSize> {
            asked.emplace_back(id);
            return c.sizeKnown ? std::optional<SlideSize>(picture) : std::nullopt;
        };
        SlideScaler::scalePart(doc.document_element(), c.transform, sizes);
        // Any lookup must be for the background blip's own id; a case may make no lookup at all.
        for (const std::string& id : asked)
            EXPECT_EQ(id, "rId7");
        const pugi::xml_node fill = at(doc, "//p:bg//a:blipFill");
        const pugi::xml_node tile = fill.child("a:tile");
        // A tile must exist exactly when the case lists tile attributes, which are compared within
        // 1 for rounding.
        EXPECT_EQ(bool(tile), !c.tile.empty());
        for (const auto& [name, value] : c.tile)
            EXPECT_NEAR(tile.attribute(name.c_str()).as_llong(), value, 1) << name;
        for (const auto& [name, value] : c.fillRect)
            EXPECT_NEAR(fill.child("a:stretch").child("a:fillRect").attribute(name.c_str()).as_llong(), value, 1) << name;
        // A blip fill holds a tile or a stretch, never both, so turning a stretch into a tile must
        // remove the stretch.
        if (tile && fill.child("a:stretch")) {
            ADD_FAILURE() << "both a tile and a stretch";
        }
        // Every converted stretch becomes a centred, xy-flipped tile placed right after srcRect
        // when there is one, else right after the blip.
        if (std::string(c.name).starts_with("stretched")) {
            EXPECT_STREQ(tile.attribute("algn").value(), "ctr");
            EXPECT_STREQ(tile.attribute("flip").value(), "xy");
            EXPECT_STREQ(tile.previous_sibling().name(), std::string(c.fill).starts_with("<a:srcRect") ? "a:srcRect" : "a:blip");
        }
    }
    // Colours and gradients fill any page as they are.
    const std::string gradient = R"(<a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="000000"/></a:gs></a:gsLst><a:lin ang="5400000"/></a:gradFill>)";
    pugi::xml_document doc = fragment(std::string("<p:sld ") + namespaces + "><p:cSld><p:bg><p:bgPr>" + gradient
        + "</p:bgPr></p:bg><p:spTree/></p:cSld></p:sld>");
    // A gradient has no size to fit, so the serialized part must come out identical.
    const std::string before = Xml::serialize(doc);
    SlideScaler::scalePart(doc.document_element(), letterbox);
    EXPECT_EQ(Xml::serialize(doc), before);
}

TEST(SlideScalerTest, TextSizesSpacingInsetsLinesAndEffectsFollowTheScale)
{
    // Text and body properties that mix lengths (sizes, spacing, indents, insets, tab positions)
    // with percentages, counts and angles that must not change.
    const std::string body =
        R"(<p:txBody><a:bodyPr lIns="0" tIns="72000" numCol="2" spcCol="360000" rot="600000"><a:normAutofit fontScale="90000" lnSpcReduction="10000"/></a:bodyPr>)"
        R"(<a:lstStyle><a:lvl1pPr marL="342900" indent="-342900" defTabSz="914400"><a:lnSpc><a:spcPct val="90000"/></a:lnSpc>)"
        R"(<a:spcBef><a:spcPts val="1200"/></a:spcBef><a:buSzPts val="2000"/><a:defRPr sz="2000" kern="1200"/></a:lvl1pPr></a:lstStyle>)"
        R"(<a:p><a:pPr><a:tabLst><a:tab pos="1828800" algn="l"/></a:tabLst></a:pPr><a:r><a:rPr lang="en-US" sz="3200" spc="-150" baseline="30000">)"
        R"(<a:ln w="9525"/></a:rPr><a:t>Title</a:t></a:r><a:fld id="{1}" type="slidenum"><a:rPr sz="1000"/><a:t>1</a:t></a:fld>)"
        R"(<a:endParaRPr lang="en-US" sz="2400"/></a:p></p:txBody>)";
    pugi::xml_document doc = part(
        R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="t"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr>)"
        R"(<a:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/></a:xfrm><a:prstGeom prst="rect"/><a:ln w="38100"/>)"
        R"(<a:effectLst><a:outerShdw blurRad="50800" dist="38100" dir="2700000"/><a:glow rad="63500"/><a:softEdge rad="12700"/></a:effectLst>)"
        R"(<a:sp3d extrusionH="76200"><a:bevelT w="25400" h="12700"/></a:sp3d></p:spPr>)"
        + body + "</p:sp>");
    // Scale 0.5 with an offset of (7, 9); none of the values checked is a position, so the offset
    // never shows.
    SlideScaler::scalePart(doc.document_element(), {0.5, 7, 9});

    struct Expected {
        const char* path;
        const char* attribute;
        long long value;
    };
    // Sizes in hundredths of a point halve (3200 → 1600, spc −150 → −75), and EMU lengths halve
    // too, 9525 giving 4762.5, written as 4763. baseline, spcPct, fontScale, numCol, rot and dir
    // are percentages, counts or angles and stay. rIns and bIns were never set: their defaults
    // 91440 and 45720 are written halved.
    const Expected expected[] = {
        {"//a:r/a:rPr", "sz", 1600},        {"//a:r/a:rPr", "spc", -75},         {"//a:r/a:rPr", "baseline", 30000},
        {"//a:r/a:rPr/a:ln", "w", 4763},    {"//a:fld/a:rPr", "sz", 500},        {"//a:endParaRPr", "sz", 1200},
        {"//a:lvl1pPr", "marL", 171450},    {"//a:lvl1pPr", "indent", -171450},  {"//a:lvl1pPr", "defTabSz", 457200},
        {"//a:lvl1pPr/a:defRPr", "sz", 1000}, {"//a:lvl1pPr/a:defRPr", "kern", 600},
        {"//a:spcBef/a:spcPts", "val", 600}, {"//a:lnSpc/a:spcPct", "val", 90000}, {"//a:buSzPts", "val", 1000},
        {"//a:tab", "pos", 914400},         {"//a:bodyPr", "lIns", 0},           {"//a:bodyPr", "tIns", 36000},
        {"//a:bodyPr", "rIns", 45720},      {"//a:bodyPr", "bIns", 22860},       {"//a:bodyPr", "spcCol", 180000},
        {"//a:bodyPr", "numCol", 2},        {"//a:bodyPr", "rot", 600000},       {"//a:normAutofit", "fontScale", 90000},
        {"//p:spPr/a:ln", "w", 19050},      {"//a:outerShdw", "blurRad", 25400}, {"//a:outerShdw", "dist", 19050},
        {"//a:outerShdw", "dir", 2700000},  {"//a:glow", "rad", 31750},          {"//a:softEdge", "rad", 6350},
        {"//a:sp3d", "extrusionH", 38100},  {"//a:bevelT", "w", 12700},          {"//a:bevelT", "h", 6350},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(std::string(e.path) + "/@" + e.attribute);
        EXPECT_EQ(number(doc, e.path, e.attribute), e.value);
    }
}

// Shapes whose outline comes from the theme through their style get the
// theme's width, scaled, as their own; what sets its own width, or draws no
// line or a hairline, is left as it is.
TEST(SlideScalerTest, ThemedLineWidthsBecomeExplicitAndScaled)
{
    // Three theme line styles: the first is 9525 wide, the second 25400, and the third has no
    // width and no fill.
    const pugi::xml_document theme = fragment(
        R"(<a:lnStyleLst xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)"
        R"(<a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>)"
        R"(<a:ln w="25400"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln><a:noFill/></a:ln></a:lnStyleLst>)");
    // Builds a shape or connector whose style refers to theme line lineIndex, with `properties`
    // inserted into spPr after the geometry.
    auto styled = [](const std::string& id, const std::string& kind, const std::string& properties, int lineIndex) {
        return "<p:" + kind + "><p:nv" + (kind == "sp" ? "SpPr" : "CxnSpPr") + R"(><p:cNvPr id=")" + id + R"(" name="s)" + id
            + R"("/><p:cNv)" + (kind == "sp" ? "SpPr" : "CxnSpPr") + "/><p:nvPr/></p:nv" + (kind == "sp" ? "SpPr" : "CxnSpPr") + ">"
            + R"(<p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/></a:xfrm><a:prstGeom prst="rect"/>)" + properties
            + R"(</p:spPr><p:style><a:lnRef idx=")" + std::to_string(lineIndex) + R"("><a:schemeClr val="accent1"/></a:lnRef>)"
            + R"(<a:fillRef idx="1"><a:schemeClr val="accent1"/></a:fillRef><a:effectRef idx="0"><a:schemeClr val="accent1"/></a:effectRef>)"
            + R"(<a:fontRef idx="minor"><a:schemeClr val="lt1"/></a:fontRef></p:style></p:)" + kind + ">";
    };
    // Cases: idx 2 with no line of its own, idx 1 with its own colour but no width, an own width,
    // idx 0, the widthless idx 3, and an idx past the end of the list.
    pugi::xml_document doc = part(styled("2", "sp", R"(<a:effectLst/>)", 2)                                   // theme line 2
                                  + styled("3", "cxnSp", R"(<a:ln><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:ln>)", 1) // own colour, theme width
                                  + styled("4", "sp", R"(<a:ln w="12700"/>)", 2)                            // own width
                                  + styled("5", "sp", "", 0)                                                // no line
                                  + styled("6", "sp", "", 3)                                                // theme hairline
                                  + styled("7", "sp", "", 9));                                              // no such style
    const SlideTransform transform{0.5, 7, 9};
    SlideScaler::scalePart(doc.document_element(), transform);
    // scalePart runs first and the pin second; shape 4's own 12700 is expected as 6350, so it is
    // halved exactly once.
    SlideScaler::pinStyleLineWidths(doc.document_element(), theme.document_element(), transform);

    EXPECT_EQ(number(doc, "//p:sp[p:nvSpPr/p:cNvPr/@id='2']/p:spPr/a:ln", "w"), 12700);
    // In schema order: after the geometry and fill, before the effects.
    EXPECT_STREQ(at(doc, "//p:sp[p:nvSpPr/p:cNvPr/@id='2']/p:spPr/a:ln").next_sibling().name(), "a:effectLst");
    // 9525 × 0.5 = 4762.5, written as 4763; the width goes onto the connector's existing line,
    // whose fill stays.
    EXPECT_EQ(number(doc, "//p:cxnSp/p:spPr/a:ln", "w"), 4763);
    EXPECT_TRUE(at(doc, "//p:cxnSp/p:spPr/a:ln/a:solidFill"));
    EXPECT_EQ(number(doc, "//p:sp[p:nvSpPr/p:cNvPr/@id='4']/p:spPr/a:ln", "w"), 6350); // scaled once, by scalePart
    // None of these may gain a line element: idx 0 asks for no line, idx 3 has no width to pin,
    // and idx 9 matches no style.
    for (const char* id : {"5", "6", "7"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(doc.select_node(("//p:sp[p:nvSpPr/p:cNvPr/@id='" + std::string(id) + "']/p:spPr/a:ln").c_str()));
    }
}

TEST(SlideScalerTest, SizesStayWithinWhatTheFormatAllows)
{
    // Runs at both ends of the range DrawingML allows for sz, 100 to 400000 hundredths of a point.
    pugi::xml_document doc = part(shape("2", 0, 0, 10, 10,
                                        R"(<p:txBody><a:bodyPr/><a:p><a:r><a:rPr sz="300000"/><a:t>big</a:t></a:r>)"
                                        R"(<a:r><a:rPr sz="100"/><a:t>small</a:t></a:r></a:p></p:txBody>)"));
    SlideScaler::scalePart(doc.document_element(), {2.0, 0, 0});
    // 300000 × 2 = 600000, which is clamped to the 400000 ceiling.
    EXPECT_EQ(number(doc, "//a:r[1]/a:rPr", "sz"), 400000);
    SlideScaler::scalePart(doc.document_element(), {0.25, 0, 0});
    // The small run went from 100 to 200 in the first pass, then 200 × 0.25 = 50, which is raised
    // to the 100 floor.
    EXPECT_EQ(number(doc, "//a:r[2]/a:rPr", "sz"), 100);
}

TEST(SlideScalerTest, PlaceholdersWithoutAFrameKeepInheritingIt)
{
    // A title placeholder with an empty spPr inherits its frame, so scaling must not write one.
    const std::string placeholder =
        R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="Title"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr>)"
        R"(<p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="4400"/><a:t>T</a:t></a:r></a:p></p:txBody></p:sp>)";
    const std::string textBox = shape("3", 0, 0, 100, 100, R"(<p:txBody><a:bodyPr/><a:p/></p:txBody>)");
    // The same checks on a slide, a layout and a master, which differ only in where inset
    // inheritance ends.
    for (const char* root : {"sld", "sldLayout", "sldMaster"}) {
        SCOPED_TRACE(root);
        pugi::xml_document doc = part(placeholder + textBox, root);
        SlideScaler::scalePart(doc.document_element(), {0.5, 100, 100});
        const pugi::xml_node properties = at(doc, "//p:sp[1]/p:spPr");
        EXPECT_FALSE(properties.first_child()) << "a frame was invented";
        // 4400 × 0.5 = 2200: the placeholder's own run size is still scaled.
        EXPECT_EQ(number(doc, "//p:sp[1]//a:rPr", "sz"), 2200);
        // Insets a placeholder inherits stay inherited; where inheritance ends
        // (a master) and in a text box, the default becomes explicit and scaled.
        const bool master = std::string(root) == "sldMaster";
        EXPECT_EQ(bool(at(doc, "//p:sp[1]//a:bodyPr").attribute("lIns")), master);
        // A text box inherits nothing: 91440 × 0.5 = 45720.
        EXPECT_EQ(number(doc, "//p:sp[2]//a:bodyPr", "lIns"), 45720);
    }
}

TEST(SlideScalerTest, MastersScaleTheirTextStyles)
{
    // A master with an empty shape tree and its text styles after cSld, passed as `extra`.
    pugi::xml_document doc = part(
        "", "sldMaster",
        R"(<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz="4400"/></a:lvl1pPr></p:titleStyle>)"
        R"(<p:bodyStyle><a:lvl2pPr marL="742950" indent="-285750" defTabSz="457200"><a:spcBef><a:spcPts val="1000"/></a:spcBef><a:defRPr sz="2400"/></a:lvl2pPr></p:bodyStyle>)"
        R"(<p:otherStyle><a:defPPr><a:defRPr lang="en-US"/></a:defPPr></p:otherStyle></p:txStyles>)");
    // Scale 1.5: 4400 → 6600, 742950 → 1114425, −285750 → −428625 and 1000 → 1500.
    SlideScaler::scalePart(doc.document_element(), {1.5, 0, 0});
    EXPECT_EQ(number(doc, "//p:titleStyle/a:lvl1pPr/a:defRPr", "sz"), 6600);
    EXPECT_EQ(number(doc, "//p:bodyStyle/a:lvl2pPr", "marL"), 1114425);
    EXPECT_EQ(number(doc, "//p:bodyStyle/a:lvl2pPr", "indent"), -428625);
    EXPECT_EQ(number(doc, "//p:bodyStyle//a:spcPts", "val"), 1500);
    // otherStyle's defRPr has no size and must not be given one.
    EXPECT_FALSE(at(doc, "//p:otherStyle/a:defPPr/a:defRPr").attribute("sz"));
    // The default tab size ends there too: 1 in where none is set, scaled either way.
    EXPECT_EQ(number(doc, "//p:titleStyle/a:lvl1pPr", "defTabSz"), 1371600);
    // 457200 × 1.5 = 685800 here, and 914400 × 1.5 = 1371600 on the title level, which set none.
    EXPECT_EQ(number(doc, "//p:bodyStyle/a:lvl2pPr", "defTabSz"), 685800);
}

// Text outside placeholders takes its default tab size from the presentation's
// defaults, which are the output's: it gets its own deck's, scaled, and a
// paragraph with tabs gets the default stops written out up to its shape's width.
TEST(SlideScalerTest, TextThatTakesItsTabSizeFromThePresentationGetsItScaled)
{
    // Each case sets the output's default text style and, optionally, the tabbed paragraph's pPr,
    // and gives the expected list-style tab size and the stops written into the first paragraph.
    struct Case {
        const char* name;
        std::string defaults;   // the content of p:defaultTextStyle
        std::string paragraph;  // the a:pPr of the tabbed paragraph, if any
        long long tabSize;      // expected defTabSz of the list style's first level
        std::vector<long long> stops; // expected tab stops of the tabbed paragraph
    };
    // At scale 0.5, 914400 → 457200 with stops every 457200 up to 2743200, the last one below the
    // 3000000 shape width; 1828800 → 914400 gives three stops. An own stop at 1000000 is kept and
    // the default stops resume at the next multiple, 1371600. A paragraph with its own defTabSz
    // gets no stops written.
    const Case cases[] = {
        {"the level's own size", R"(<a:lvl1pPr defTabSz="914400"/>)", "", 457200,
         {457200, 914400, 1371600, 1828800, 2286000, 2743200}},
        {"the defaults' default", R"(<a:defPPr defTabSz="1828800"/><a:lvl1pPr/>)", "", 914400, {914400, 1828800, 2743200}},
        {"none set: 1 in", R"(<a:lvl1pPr marL="0"/>)", "", 457200, {457200, 914400, 1371600, 1828800, 2286000, 2743200}},
        {"after the paragraph's own stop", "", R"(<a:pPr><a:tabLst><a:tab pos="1000000" algn="l"/></a:tabLst><a:defRPr/></a:pPr>)",
         457200, {1000000, 1371600, 1828800, 2286000, 2743200}},
        {"the paragraph's own tab size", "", R"(<a:pPr defTabSz="300000"/>)", 457200, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document defaults = fragment(std::string("<p:defaultTextStyle ") + namespaces + ">" + c.defaults + "</p:defaultTextStyle>");
        // The first paragraph holds a literal tab character between its words; the second has
        // none.
        pugi::xml_document doc = part(shape("2", 0, 0, 3000000, 1000000,
                                            "<p:txBody><a:bodyPr/><a:p>" + c.paragraph + "<a:r><a:t>one	two</a:t></a:r></a:p>"
                                            + "<a:p><a:r><a:t>no tab</a:t></a:r></a:p></p:txBody>"));
        const SlideTransform transform{0.5, 0, 0};
        // The output's defaults come in as a separate document; the part has no list style before
        // this call.
        SlideScaler::pinTextDefaults(doc.document_element(), defaults.document_element(), transform);
        EXPECT_EQ(number(doc, "//a:lstStyle/a:lvl1pPr", "defTabSz"), c.tabSize);
        std::vector<long long> stops;
        // Collects the written stop positions in document order.
        for (pugi::xpath_node stop : doc.select_nodes("//a:p[1]/a:pPr/a:tabLst/a:tab"))
            stops.push_back(stop.node().attribute("pos").as_llong());
        EXPECT_EQ(stops, c.stops);
        EXPECT_FALSE(doc.select_node("//a:p[2]/a:pPr")) << "a paragraph without tabs needs no stops";
        // An existing defRPr must stay after the new tabLst; otherwise the list is the pPr's last
        // child and has no next sibling.
        if (pugi::xml_node list = doc.select_node("//a:p[1]/a:pPr/a:tabLst").node())
            EXPECT_STREQ(list.next_sibling().name(), c.paragraph.find("defRPr") != std::string::npos ? "a:defRPr" : "");
        // Pinning again finds everything in place.
        const std::string once = Xml::serialize(doc);
        // A second pin must change nothing, so it has to recognise the sizes and stops it already
        // wrote.
        SlideScaler::pinTextDefaults(doc.document_element(), defaults.document_element(), transform);
        EXPECT_EQ(Xml::serialize(doc), once);
    }
}

// A placeholder that nothing it inherits from matches takes the renderer's
// insets (0.1 in at the sides, 0.05 in above and below), which do not follow
// the scale unless written out.
TEST(SlideScalerTest, PlaceholderInsetsNothingInheritedSetsAreWrittenOutScaled)
{
    // Builds a placeholder from the given ph element and body properties, with an empty spPr and
    // one paragraph.
    const auto placeholder = [](const std::string& ph, const std::string& body = "<a:bodyPr/>") {
        return R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="p"/><p:cNvSpPr/><p:nvPr>)" + ph + R"(</p:nvPr></p:nvSpPr><p:spPr/>)"
            + "<p:txBody>" + body + "<a:p/></p:txBody></p:sp>";
    };
    struct Case {
        const char* name;
        std::string root;      // sld or sldLayout
        std::string shape;     // the placeholder of the part
        std::string layout;    // placeholders of the layout it inherits from ("" for a layout's own)
        std::string master;    // placeholders of the master
        std::map<std::string, long long> insets; // expected; empty: none written
    };
    // The fallback insets at scale 0.25: 91440 × 0.25 = 22860 at the sides and 45720 × 0.25 =
    // 11430 above and below.
    const std::map<std::string, long long> pinned{{"lIns", 22860}, {"rIns", 22860}, {"tIns", 11430}, {"bIns", 11430}};
    // As these cases expect, ctrTitle finds a title, a typeless idx 1 finds a body with idx 1, and
    // a slide body finds its layout's by idx 13. A footer finds the master's footer by type though
    // the indexes differ. The first case finds nothing and gets all four insets; the last keeps
    // its own lIns and gets the other three.
    const Case cases[] = {
        {"a layout's title, its master has none", "sldLayout", placeholder(R"(<p:ph type="title"/>)"), "",
         placeholder(R"(<p:ph type="body" idx="1"/>)"), pinned},
        {"a layout's centred title, its master has a title", "sldLayout", placeholder(R"(<p:ph type="ctrTitle"/>)"), "",
         placeholder(R"(<p:ph type="title"/>)"), {}},
        {"a layout's content placeholder inherits from the master's body", "sldLayout", placeholder(R"(<p:ph idx="1"/>)"), "",
         placeholder(R"(<p:ph type="body" idx="1"/>)"), {}},
        {"a slide's body matched on its layout by index", "sld", placeholder(R"(<p:ph type="body" idx="13"/>)"),
         placeholder(R"(<p:ph type="body" idx="13"/>)"), placeholder(R"(<p:ph type="title"/>)"), {}},
        {"a slide's footer found on its master", "sld", placeholder(R"(<p:ph type="ftr" sz="quarter" idx="11"/>)"),
         placeholder(R"(<p:ph type="title"/>)"), placeholder(R"(<p:ph type="ftr" sz="quarter" idx="3"/>)"), {}},
        {"an inset of its own is kept", "sld", placeholder(R"(<p:ph type="dt" idx="10"/>)", R"(<a:bodyPr lIns="5000"/>)"),
         placeholder(R"(<p:ph type="title"/>)"), placeholder(R"(<p:ph type="title"/>)"),
         {{"lIns", 5000}, {"rIns", 22860}, {"tIns", 11430}, {"bIns", 11430}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document doc = part(c.shape, c.root);
        pugi::xml_document layout = part(c.layout, "sldLayout");
        pugi::xml_document master = part(c.master, "sldMaster");
        // Nearest first: a slide looks at its layout and then the master, a layout only at the
        // master.
        std::vector<pugi::xml_node> inherited;
        if (c.root == "sld")
            inherited.push_back(layout.document_element());
        inherited.push_back(master.document_element());
        // Scale 0.25 with an offset of 100.
        SlideScaler::pinPlaceholderInsets(doc.document_element(), inherited, {0.25, 100, 100});
        const pugi::xml_node body = at(doc, "//a:bodyPr");
        for (const char* name : {"lIns", "rIns", "tIns", "bIns"}) {
            const auto expected = c.insets.find(name);
            // Each inset must be present exactly when expected; the own lIns of 5000 comes back as
            // it was, not scaled.
            EXPECT_EQ(bool(body.attribute(name)), expected != c.insets.end()) << name;
            if (expected != c.insets.end())
                EXPECT_EQ(body.attribute(name).as_llong(), expected->second) << name;
        }
        // Column spacing is never among the written values.
        EXPECT_FALSE(body.attribute("spcCol"));
    }
    // Only a change of size changes insets.
    pugi::xml_document moved = part(placeholder(R"(<p:ph type="title"/>)"), "sldLayout");
    // Scale 1, an offset only, and no inherited parts at all: the body must gain no attribute.
    SlideScaler::pinPlaceholderInsets(moved.document_element(), {}, {1.0, 100, 100});
    EXPECT_FALSE(at(moved, "//a:bodyPr").first_attribute());
}

TEST(SlideScalerTest, CustomGeometryFollowsItsShape)
{
    // Four paths in a 2000 × 1000 shape: one in its own 20 × 10 space, one in shape units without
    // a size, one drawn with guide names, and one in shape units with stroke off.
    const std::string geometry =
        R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="f"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="2000" cy="1000"/></a:xfrm>)"
        R"(<a:custGeom><a:pathLst><a:path w="20" h="10"><a:moveTo><a:pt x="0" y="0"/></a:moveTo><a:lnTo><a:pt x="20" y="10"/></a:lnTo></a:path>)"
        R"(<a:path><a:moveTo><a:pt x="0" y="1000"/></a:moveTo><a:lnTo><a:pt x="2000" y="0"/></a:lnTo></a:path>)"
        R"(<a:path fill="darken"><a:moveTo><a:pt x="l" y="t"/></a:moveTo><a:lnTo><a:pt x="r" y="0"/></a:lnTo>)"
        R"(<a:arcTo wR="wd2" hR="hd2" stAng="0" swAng="5400000"/><a:close/></a:path>)"
        R"(<a:path stroke="0"><a:moveTo><a:pt x="0" y="0"/></a:moveTo><a:lnTo><a:pt x="100" y="50"/></a:lnTo></a:path></a:pathLst></a:custGeom></p:spPr></p:sp>)";
    pugi::xml_document doc = part(geometry);
    // Halving the shape to 1000 × 500 must not halve what its paths draw relative to it.
    SlideScaler::scalePart(doc.document_element(), {0.5, 0, 0});
    // A path with a size of its own is in its own space.
    EXPECT_EQ(number(doc, "//a:path[1]", "w"), 20);
    // Path 1 keeps its w of 20 and its point at x 20.
    EXPECT_EQ(number(doc, "//a:path[1]//a:lnTo/a:pt", "x"), 20);
    // A path drawn in the shape's units keeps covering the (now smaller) shape.
    EXPECT_EQ(number(doc, "//a:path[2]", "w"), 2000);
    EXPECT_EQ(number(doc, "//a:path[2]", "h"), 1000);
    // Path 2 is given w 2000 and h 1000, the shape's old size, and keeps its points, so they now
    // map onto the 1000 × 500 frame.
    EXPECT_EQ(number(doc, "//a:path[2]//a:lnTo/a:pt", "x"), 2000);
    EXPECT_EQ(number(doc, "//p:sp//a:ext", "cx"), 1000);
    // A path drawn with guides follows the shape's size by itself: it keeps
    // having no size of its own, whatever else it sets.
    EXPECT_FALSE(at(doc, "//a:path[3]").attribute("w"));
    EXPECT_FALSE(at(doc, "//a:path[3]").attribute("h"));
    // The fill and stroke settings do not matter: the numeric path with stroke off gets w 2000
    // like path 2.
    EXPECT_EQ(number(doc, "//a:path[4]", "w"), 2000);
}

TEST(SlideScalerTest, UniversalMeasuresAreReadAndWrittenAsPlainNumbers)
{
    struct Case {
        const char* text;
        double unitsPerPoint;
        std::optional<double> value;
    };
    // unitsPerPoint converts a point into the attribute's unit: 12700 for EMU, 100 for hundredths
    // of a point. 2.5 cm is 2.5 / 2.54 in × 914400 = 900000, and 1 pc or pi is 12 pt. Unknown
    // units, a bare unit, an exponent and a space before the unit are rejected.
    const Case cases[] = {
        {"914400", 12700, 914400},   {"-12700", 12700, -12700}, {"1in", 12700, 914400}, {"2.5cm", 12700, 900000},
        {"-3mm", 12700, -108000},    {"12pt", 12700, 152400},   {"1pc", 12700, 152400}, {"1pi", 12700, 152400},
        {"+4pt", 12700, 50800},      {"12pt", 100, 1200},       {"", 12700, std::nullopt},
        {"cm", 12700, std::nullopt}, {"1.5em", 12700, std::nullopt}, {"1e3", 12700, std::nullopt},
        {"12 pt", 12700, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = SlideScaler::parseLength(c.text, c.unitsPerPoint);
        // ASSERT so that an unexpectedly empty result is never dereferenced below.
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value)
            EXPECT_NEAR(*value, *c.value, 1e-6);
    }

    pugi::xml_document doc = part(
        R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="s"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="1in" y="2.54cm"/><a:ext cx="72pt" cy="bogus"/></a:xfrm></p:spPr>)"
        R"(<p:txBody><a:bodyPr/><a:p><a:r><a:rPr spc="2pt"/><a:t>x</a:t></a:r></a:p></p:txBody></p:sp>)");
    // x of 1in = 914400 becomes 457200 + 100 = 457300, y of 2.54cm = 914400 becomes 457200, and cx
    // of 72pt becomes 457200. spc of 2pt in hundredths is 200, halved to 100. All are written back
    // as plain numbers.
    SlideScaler::scalePart(doc.document_element(), {0.5, 100, 0});
    EXPECT_STREQ(at(doc, "//p:sp//a:off").attribute("x").value(), "457300");
    EXPECT_STREQ(at(doc, "//p:sp//a:off").attribute("y").value(), "457200");
    EXPECT_STREQ(at(doc, "//p:sp//a:ext").attribute("cx").value(), "457200");
    EXPECT_STREQ(at(doc, "//p:sp//a:ext").attribute("cy").value(), "bogus"); // unreadable: left as it was
    EXPECT_STREQ(at(doc, "//a:rPr").attribute("spc").value(), "100");
}

TEST(SlideScalerTest, IdentityChangesNothingAndLeavesExtensionsAlone)
{
    // A shape with a run size, plus an extension list under the shape tree.
    const std::string tree = shape("2", 1, 2, 3, 4, R"(<p:txBody><a:bodyPr/><a:p><a:r><a:rPr sz="1800"/><a:t>x</a:t></a:r></a:p></p:txBody>)")
        + R"(<p:extLst><p:ext uri="{BB962C8B-B14F-4D97-AF65-F5344CB8AC3E}"><p14:creationId val="42"/></p:ext></p:extLst>)";
    pugi::xml_document doc = part(tree);
    const std::string before = Xml::serialize(doc);
    // fit of equal sizes gives the identity, which must leave the serialized part untouched.
    SlideScaler::scalePart(doc.document_element(), SlideScaler::fit({9144000, 6858000}, {9144000, 6858000}));
    EXPECT_EQ(Xml::serialize(doc), before);

    // A slide that is only moved (4:3 centred on 16:9 of the same height) keeps
    // its implicit insets implicit: readers differ on what they mean.
    pugi::xml_document moved = part(tree);
    SlideScaler::scalePart(moved.document_element(), SlideScaler::fit({9144000, 6858000}, {12192000, 6858000}));
    // Scale 1 and dx 1524000: the shape at x 1 moves to 1524001.
    EXPECT_EQ(number(moved, "//p:sp/p:spPr/a:xfrm/a:off", "x"), 1524001);
    EXPECT_FALSE(at(moved, "//a:bodyPr").attribute("lIns"));

    // a:ext elements of extension lists share the name of a frame's extent.
    pugi::xml_document withExtension = part(shape("2", 10, 10, 10, 10)
        + R"(<p:sp><p:nvSpPr><p:cNvPr id="3" name="e"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr>)"
          R"(<a:extLst><a:ext uri="{0}"/></a:extLst></a:bodyPr><a:p/></p:txBody></p:sp>)");
    // At scale 2 the frame's ext goes from 10 to 20, while the extension's ext must not gain a cx.
    SlideScaler::scalePart(withExtension.document_element(), {2.0, 0, 0});
    EXPECT_FALSE(at(withExtension, "//a:extLst/a:ext").attribute("cx"));
    EXPECT_EQ(number(withExtension, "//p:sp[1]//a:xfrm/a:ext", "cx"), 20);
}

TEST(SlideScalerTest, DiagramDrawingsScaleWithoutTheMove)
{
    // A diagram drawing uses dsp: shapes with a second frame, txXfrm, for the text.
    pugi::xml_document doc = fragment(std::string("<dsp:drawing ") + namespaces + "><dsp:spTree>"
        + R"(<dsp:nvGrpSpPr><dsp:cNvPr id="0" name=""/><dsp:cNvGrpSpPr/></dsp:nvGrpSpPr><dsp:grpSpPr/>)"
          R"(<dsp:sp modelId="{1}"><dsp:nvSpPr><dsp:cNvPr id="0" name=""/><dsp:cNvSpPr/></dsp:nvSpPr>)"
          R"(<dsp:spPr><a:xfrm><a:off x="1000" y="2000"/><a:ext cx="3000" cy="4000"/></a:xfrm></dsp:spPr>)"
          R"(<dsp:txBody><a:bodyPr lIns="4000"/><a:p><a:r><a:rPr sz="1200"/><a:t>x</a:t></a:r></a:p></dsp:txBody>)"
          R"(<dsp:txXfrm><a:off x="1100" y="2100"/><a:ext cx="2800" cy="3800"/></dsp:txXfrm></dsp:sp></dsp:spTree></dsp:drawing>)");
    const SlideTransform transform{2.0, 500, 700};
    // withoutOffset keeps scale 2 and drops the (500, 700) move; only scaled values are expected.
    SlideScaler::scalePart(doc.document_element(), transform.withoutOffset());
    // 1000 × 2 = 2000 with no 500 added; txXfrm's 2100 → 4200 and 2800 → 5600; lIns 4000 → 8000;
    // sz 1200 → 2400.
    EXPECT_EQ(number(doc, "//dsp:spPr/a:xfrm/a:off", "x"), 2000);
    EXPECT_EQ(number(doc, "//dsp:txXfrm/a:off", "y"), 4200);
    EXPECT_EQ(number(doc, "//dsp:txXfrm/a:ext", "cx"), 5600);
    EXPECT_EQ(number(doc, "//a:bodyPr", "lIns"), 8000);
    EXPECT_EQ(number(doc, "//a:rPr", "sz"), 2400);
}

// A chart's text without a size of its own is drawn at 10 pt by its reader;
// scaled with its frame, it gets that size scaled as the chart's own.
TEST(SlideScalerTest, ChartTextWithoutASizeGetsTheImplicitOneScaled)
{
    // A chart part uses its own namespace, so this chartSpace declares c and a itself instead of
    // using the shared list.
    const std::string chartSpace = R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
                                   R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)";
    const std::string legend = R"(<c:chart><c:legend><c:legendPos val="r"/></c:legend></c:chart>)";
    const std::string tail = R"(<c:externalData/></c:chartSpace>)";
    struct Case {
        const char* name;
        std::string xml;
        long long size;
    };
    // 10 pt is sz 1000, and 1000 × 4/3 = 1333.3, written as 1333; a size the chart already sets is
    // left at 1600.
    const Case cases[] = {
        {"no chart-wide text", chartSpace + legend + R"(<c:spPr/>)" + tail, 1333},
        {"chart-wide text without a size",
         chartSpace + legend + R"(<c:txPr><a:bodyPr/><a:p><a:pPr><a:lnSpc/><a:extLst/></a:pPr></a:p></c:txPr>)" + tail, 1333},
        {"a size of its own, already scaled",
         chartSpace + legend + R"(<c:txPr><a:bodyPr/><a:p><a:pPr><a:defRPr sz="1600"/></a:pPr></a:p></c:txPr>)" + tail, 1600},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        pugi::xml_document doc = fragment(row.xml);
        // Scale 4/3 with no offset.
        SlideScaler::pinChartTextSize(doc.document_element(), SlideTransform{4.0 / 3.0, 0, 0});
        const pugi::xml_node text = at(doc, "/c:chartSpace/c:txPr");
        // txPr, created or existing, must stand right before externalData.
        EXPECT_STREQ(text.next_sibling().name(), "c:externalData");
        EXPECT_EQ(number(doc, "//c:txPr/a:p/a:pPr/a:defRPr", "sz"), row.size);
        // Where pPr already holds an extension list, the new defRPr goes before it.
        if (pugi::xml_node extensions = doc.select_node("//a:pPr/a:extLst").node())
            EXPECT_STREQ(extensions.previous_sibling().name(), "a:defRPr");
    }
    pugi::xml_document same = fragment(cases[0].xml);
    // A default-constructed transform adds no txPr at all.
    SlideScaler::pinChartTextSize(same.document_element(), SlideTransform{});
    EXPECT_FALSE(same.select_node("//c:txPr").node());
}

TEST(SlideScalerTest, TextThatTakesItsSizeFromThePresentationGetsItScaled)
{
    // The output's default text style: level 1 sets 18 pt with kerning and a font, level 2 sets 16
    // pt, and level 3 sets no size.
    pugi::xml_document defaults = fragment(std::string("<p:defaultTextStyle ") + namespaces + ">"
        + R"(<a:defPPr><a:defRPr lang="en-US"/></a:defPPr>)"
          R"(<a:lvl1pPr marL="0" algn="l"><a:defRPr sz="1800" kern="1200"><a:latin typeface="Arial"/></a:defRPr></a:lvl1pPr>)"
          R"(<a:lvl2pPr marL="457200"><a:defRPr sz="1600"/></a:lvl2pPr>)"
          R"(<a:lvl3pPr marL="914400"><a:defRPr/></a:lvl3pPr></p:defaultTextStyle>)");
    // Three paragraphs that use levels 1, 2 and 3 through lvl 0, 1 and 2.
    const std::string levels = R"(<a:p><a:r><a:t>one</a:t></a:r></a:p><a:p><a:pPr lvl="1"/><a:r><a:t>two</a:t></a:r></a:p>)"
                               R"(<a:p><a:pPr lvl="2"/><a:r><a:t>three</a:t></a:r></a:p>)";
    pugi::xml_document doc = part(
        shape("2", 0, 0, 10, 10, "<p:txBody><a:bodyPr/>" + levels + "</p:txBody>")
        + shape("3", 0, 0, 10, 10,
                R"(<p:txBody><a:bodyPr/><a:lstStyle><a:lvl2pPr algn="ctr"><a:extLst/></a:lvl2pPr><a:lvl3pPr><a:defRPr sz="1000"/></a:lvl3pPr></a:lstStyle>)"
                + levels + "</p:txBody>")
        + R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="t"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm/>)"
          R"(<a:graphic><a:graphicData><a:tbl><a:tr h="1"><a:tc><a:txBody><a:bodyPr/><a:p/></a:txBody></a:tc><a:tc><a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>)"
          R"(<p:sp><p:nvSpPr><p:cNvPr id="5" name="Body"/><p:cNvSpPr/><p:nvPr><p:ph idx="1"/></p:nvPr></p:nvSpPr><p:spPr/>)"
          R"(<p:txBody><a:bodyPr/><a:p/></p:txBody></p:sp>)");
    const SlideTransform transform{0.5, 10, 10};
    // Scale 0.5: 1800 → 900 and 1600 → 800, and level 3 falls back to 18 pt, also 900.
    SlideScaler::pinTextDefaults(doc.document_element(), defaults.document_element(), transform);

    // Each level the text uses gets the defaults' size scaled, 18 pt where they give none; nothing else is copied.
    const pugi::xml_node list = at(doc, "//p:sp[1]/p:txBody/a:lstStyle");
    EXPECT_STREQ(list.previous_sibling().name(), "a:bodyPr");
    EXPECT_EQ(number(doc, "//p:sp[1]//a:lvl1pPr/a:defRPr", "sz"), 900);
    EXPECT_EQ(number(doc, "//p:sp[1]//a:lvl2pPr/a:defRPr", "sz"), 800);
    EXPECT_EQ(number(doc, "//p:sp[1]//a:lvl3pPr/a:defRPr", "sz"), 900);
    // The inserted levels keep schema order: level 2 is followed by level 3.
    EXPECT_STREQ(at(doc, "//p:sp[1]//a:lvl2pPr").next_sibling().name(), "a:lvl3pPr");
    EXPECT_FALSE(at(doc, "//p:sp[1]//a:lvl1pPr/a:defRPr").first_child());
    EXPECT_FALSE(at(doc, "//p:sp[1]//a:lvl2pPr").attribute("marL"));
    // Levels the text sets keep what they set and get only a missing size, in schema order.
    EXPECT_STREQ(at(doc, "//p:sp[2]//a:lvl1pPr").next_sibling().name(), "a:lvl2pPr");
    // The second shape's level 2 keeps its alignment and gets size 800 before its extLst. Its own
    // level 3 size of 1000 is kept, not scaled, and its missing level 1 is inserted before level
    // 2.
    EXPECT_STREQ(at(doc, "//p:sp[2]//a:lvl2pPr").attribute("algn").value(), "ctr");
    EXPECT_EQ(number(doc, "//p:sp[2]//a:lvl2pPr/a:defRPr", "sz"), 800);
    EXPECT_STREQ(at(doc, "//p:sp[2]//a:lvl2pPr/a:defRPr").next_sibling().name(), "a:extLst");
    EXPECT_EQ(number(doc, "//p:sp[2]//a:lvl3pPr/a:defRPr", "sz"), 1000);
    // Table cells too; placeholders take their sizes from their layout.
    EXPECT_EQ(number(doc, "//a:tc[1]//a:lvl1pPr/a:defRPr", "sz"), 900);
    // An empty cell's paragraph sets the least height of its row: it gets one, with the size.
    EXPECT_STREQ(at(doc, "//a:tc[2]").first_child().name(), "a:txBody");
    // The empty cell had only tcPr; a txBody carrying the size is put before it.
    EXPECT_EQ(number(doc, "//a:tc[2]/a:txBody/a:lstStyle/a:lvl1pPr/a:defRPr", "sz"), 900);
    EXPECT_STREQ(at(doc, "//a:tc[2]/a:txBody").next_sibling().name(), "a:tcPr");
    EXPECT_FALSE(at(doc, "//p:sp[3]/p:txBody").child("a:lstStyle"));

    // Pinning again finds every size in place; the same size needs nothing.
    const std::string once = Xml::serialize(doc);
    // The second run must change nothing, so it has to detect the sizes it wrote as already
    // present.
    SlideScaler::pinTextDefaults(doc.document_element(), defaults.document_element(), transform);
    EXPECT_EQ(Xml::serialize(doc), once);
    pugi::xml_document same = part(shape("2", 0, 0, 10, 10, "<p:txBody><a:bodyPr/>" + levels + "</p:txBody>"));
    const std::string unscaled = Xml::serialize(same);
    // With the default transform, no list style is added, even though the text has none.
    SlideScaler::pinTextDefaults(same.document_element(), defaults.document_element(), SlideTransform{});
    EXPECT_EQ(Xml::serialize(same), unscaled);
}

} // namespace
} // namespace tavisk
