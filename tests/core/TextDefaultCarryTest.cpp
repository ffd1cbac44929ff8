#include "merge/native/TextDefaultCarry.h"

#include "EngineTestSupport.h"
#include "MergeDriver.h"
#include "PackageFixtures.h"

#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/Xml.h"

#include <gtest/gtest.h>

#include <string>

namespace tavisk {
namespace {

constexpr const char* namespaces = R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
                                   R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";

pugi::xml_document parse(const std::string& text)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(text.c_str())) << text;
    return doc;
}

pugi::xml_document defaultTextStyle(const std::string& levels)
{
    return parse(std::string("<p:defaultTextStyle ") + namespaces + R"(><a:defPPr><a:defRPr lang="en-US"/></a:defPPr>)" + levels
                 + "</p:defaultTextStyle>");
}

pugi::xml_document slide(const std::string& shapes)
{
    return parse(std::string("<p:sld ") + namespaces + "><p:cSld><p:spTree>" + shapes + "</p:spTree></p:cSld></p:sld>");
}

std::string textShape(const std::string& style, const std::string& list = "<a:lstStyle/>", const std::string& placeholder = {})
{
    return R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="s"/><p:cNvSpPr/><p:nvPr>)" + placeholder + "</p:nvPr></p:nvSpPr><p:spPr/>" + style
        + "<p:txBody><a:bodyPr/>" + list + "<a:p><a:r><a:t>x</a:t></a:r></a:p></p:txBody></p:sp>";
}

std::string table(const std::string& properties, int rows)
{
    std::string xml = R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="3" name="t"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>)"
                      R"(<p:xfrm/><a:graphic><a:graphicData><a:tbl>)" + properties + R"(<a:tblGrid><a:gridCol w="1"/><a:gridCol w="1"/></a:tblGrid>)";
    for (int r = 0; r < rows; ++r) {
        xml += R"(<a:tr h="1">)";
        for (int c = 0; c < 2; ++c)
            xml += R"(<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>c</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>)";
        xml += "</a:tr>";
    }
    return xml + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

pugi::xml_node at(const pugi::xml_document& doc, const std::string& path)
{
    return doc.select_node(path.c_str()).node();
}

// Italic, red, Georgia 20 pt, right-aligned with a margin: every property a
// text box can inherit, unlike the output's defaults.
const std::string sourceLevels
    = R"(<a:lvl1pPr marL="100" algn="r"><a:spcBef><a:spcPts val="600"/></a:spcBef><a:defRPr sz="2000" i="1" b="1">)"
      R"(<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:latin typeface="Georgia"/><a:cs typeface="Georgia"/></a:defRPr></a:lvl1pPr>)";
const std::string outputLevels
    = R"(<a:lvl1pPr marL="0" algn="l" defTabSz="914400"><a:defRPr sz="1800"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill>)"
      R"(<a:latin typeface="+mn-lt"/></a:defRPr></a:lvl1pPr>)"
      R"(<a:lvl2pPr marL="457200"><a:buChar char="-"/><a:defRPr sz="1600"/></a:lvl2pPr>)";

TEST(TextDefaultCarryTest, ShapeStylesKeepTheFontsAndColourTheyGive)
{
    const auto defaults = defaultTextStyle(sourceLevels);
    const auto target = defaultTextStyle(outputLevels);
    auto doc = slide(textShape("") + textShape(R"(<p:style><a:fontRef idx="minor"><a:schemeClr val="lt1"/></a:fontRef></p:style>)")
                     + textShape(R"(<p:style><a:fontRef idx="none"/></p:style>)"));
    const TextDefaultCarry carry(defaults.document_element(), target.document_element(), {}, SlideTransform{});
    ASSERT_TRUE(carry.apply(doc.document_element()));

    // A plain text box takes everything.
    const pugi::xml_node plain = at(doc, "//p:sp[1]//a:lstStyle/a:lvl1pPr/a:defRPr");
    EXPECT_STREQ(plain.attribute("sz").value(), "2000");
    EXPECT_STREQ(plain.attribute("i").value(), "1");
    EXPECT_TRUE(plain.child("a:solidFill"));
    EXPECT_STREQ(plain.child("a:latin").attribute("typeface").value(), "Georgia");
    // A styled shape: its style's font and colour outrank the defaults, so they are not written over it.
    const pugi::xml_node styled = at(doc, "//p:sp[2]//a:lstStyle/a:lvl1pPr/a:defRPr");
    EXPECT_STREQ(styled.attribute("sz").value(), "2000");
    EXPECT_STREQ(styled.attribute("i").value(), "1");
    EXPECT_FALSE(styled.child("a:solidFill"));
    EXPECT_FALSE(styled.child("a:latin"));
    EXPECT_FALSE(styled.child("a:cs"));
    EXPECT_STREQ(at(doc, "//p:sp[2]//a:lstStyle/a:lvl1pPr").attribute("algn").value(), "r");
    // A style without a font gives neither font nor colour.
    const pugi::xml_node unstyled = at(doc, "//p:sp[3]//a:lstStyle/a:lvl1pPr/a:defRPr");
    EXPECT_TRUE(unstyled.child("a:solidFill"));
    EXPECT_TRUE(unstyled.child("a:latin"));
}

TEST(TextDefaultCarryTest, TableStylesKeepWhatTheirCellPartsGive)
{
    const auto defaults = defaultTextStyle(sourceLevels);
    const auto target = defaultTextStyle(outputLevels);
    const auto styles = parse(std::string("<a:tblStyleLst ") + namespaces + R"( def="{D}">)"
        + R"(<a:tblStyle styleId="{S}" styleName="s"><a:wholeTbl><a:tcTxStyle><a:fontRef idx="minor"/><a:schemeClr val="dk1"/></a:tcTxStyle></a:wholeTbl>)"
          R"(<a:firstRow><a:tcTxStyle b="on"/></a:firstRow><a:lastCol><a:tcTxStyle i="off"/></a:lastCol></a:tblStyle>)"
          R"(<a:tblStyle styleId="{D}" styleName="d"><a:wholeTbl><a:tcTxStyle><a:font><a:latin typeface="Arial"/></a:font></a:tcTxStyle></a:wholeTbl></a:tblStyle>)"
          "</a:tblStyleLst>");
    auto doc = slide(table(R"(<a:tblPr firstRow="1" lastCol="1"><a:tableStyleId>{S}</a:tableStyleId></a:tblPr>)", 2)
                     + table("<a:tblPr/>", 1)
                     + table(R"(<a:tblPr><a:tableStyleId>{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId></a:tblPr>)", 1)
                     + R"(<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tblGrid><a:gridCol w="1"/></a:tblGrid>)"
                       R"(<a:tr h="1"><a:tc><a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>)");
    const TextDefaultCarry carry(defaults.document_element(), target.document_element(), styles.document_element(), SlideTransform{});
    ASSERT_TRUE(carry.apply(doc.document_element()));

    auto cell = [&](int frame, int row, int column) {
        return at(doc, "//p:graphicFrame[" + std::to_string(frame) + "]//a:tr[" + std::to_string(row) + "]/a:tc["
                           + std::to_string(column) + "]//a:lstStyle/a:lvl1pPr/a:defRPr");
    };
    struct Expected {
        int frame, row, column;
        bool bold, italic, fill, font;
    };
    const Expected table[] = {
        {1, 1, 1, false, true, false, false}, // first row: bold from the style
        {1, 1, 2, false, false, false, false}, // first row, last column: italic off from the style too
        {1, 2, 1, true, true, false, false},   // body cell: only font and colour from the style
        {1, 2, 2, true, false, false, false},
        {2, 1, 1, true, true, true, false},    // no style named: the list's default style, a font only
        {3, 1, 1, true, true, false, false},   // a built-in style the source does not list
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(std::to_string(e.frame) + "/" + std::to_string(e.row) + "/" + std::to_string(e.column));
        const pugi::xml_node properties = cell(e.frame, e.row, e.column);
        ASSERT_TRUE(properties);
        EXPECT_EQ(bool(properties.attribute("b")), e.bold);
        EXPECT_EQ(bool(properties.attribute("i")), e.italic);
        EXPECT_EQ(bool(properties.child("a:solidFill")), e.fill);
        EXPECT_EQ(bool(properties.child("a:latin")), e.font);
        EXPECT_STREQ(properties.attribute("sz").value(), "2000");
    }
    // A cell without text sets the least height of its row with an empty paragraph of the default size:
    // it gets a paragraph and its own deck's size.
    const pugi::xml_node empty = at(doc, "//p:graphicFrame[4]//a:tc");
    EXPECT_STREQ(empty.first_child().name(), "a:txBody");
    EXPECT_STREQ(empty.first_child().next_sibling().name(), "a:tcPr");
    EXPECT_TRUE(at(doc, "//p:graphicFrame[4]//a:tc/a:txBody/a:p"));
    EXPECT_STREQ(at(doc, "//p:graphicFrame[4]//a:tc/a:txBody/a:lstStyle/a:lvl1pPr/a:defRPr").attribute("sz").value(), "2000");
}

TEST(TextDefaultCarryTest, LevelsTheTextSetsAreFilledInNotSkipped)
{
    const auto defaults = defaultTextStyle(sourceLevels);
    const auto target = defaultTextStyle(outputLevels);
    auto doc = slide(textShape("", R"(<a:lstStyle><a:lvl1pPr algn="ctr"><a:buNone/><a:defRPr sz="1000"><a:latin typeface="Arial"/></a:defRPr>)"
                                   R"(<a:extLst/></a:lvl1pPr><a:extLst/></a:lstStyle>)")
                     + textShape("", "<a:lstStyle/>", R"(<p:ph type="body" idx="1"/>)"));
    const TextDefaultCarry carry(defaults.document_element(), target.document_element(), {}, SlideTransform{});
    ASSERT_TRUE(carry.apply(doc.document_element()));

    const pugi::xml_node level = at(doc, "//p:sp[1]//a:lstStyle/a:lvl1pPr");
    // What the body sets stays; the rest comes from its own presentation's defaults, in schema order.
    EXPECT_STREQ(level.attribute("algn").value(), "ctr");
    EXPECT_STREQ(level.attribute("marL").value(), "100");
    EXPECT_STREQ(level.first_child().name(), "a:spcBef");
    EXPECT_STREQ(level.first_child().next_sibling().name(), "a:buNone");
    const pugi::xml_node characters = level.child("a:defRPr");
    EXPECT_STREQ(characters.attribute("sz").value(), "1000");
    EXPECT_STREQ(characters.attribute("i").value(), "1");
    EXPECT_STREQ(characters.first_child().name(), "a:solidFill");
    EXPECT_STREQ(characters.child("a:latin").attribute("typeface").value(), "Arial");
    EXPECT_STREQ(characters.child("a:latin").next_sibling().name(), "a:cs");
    EXPECT_STREQ(characters.next_sibling().name(), "a:extLst");
    // The second level the output's defaults set and the source's do not.
    const pugi::xml_node second = level.next_sibling();
    EXPECT_STREQ(second.name(), "a:lvl2pPr");
    EXPECT_STREQ(second.next_sibling().name(), "a:extLst");
    // Placeholders follow their layout, which came along with the slide.
    EXPECT_FALSE(at(doc, "//p:sp[2]//a:lstStyle").first_child());
}

TEST(TextDefaultCarryTest, WhatTheSourceLeavesOpenGetsTheBuiltInValues)
{
    const auto target = defaultTextStyle(outputLevels);
    // A source with defaults that give no size, and one with no defaults at all.
    const auto sizeless = defaultTextStyle(R"(<a:lvl1pPr algn="r"><a:defRPr kern="0"/></a:lvl1pPr>)");
    for (const pugi::xml_node defaults : {sizeless.document_element(), pugi::xml_node()}) {
        auto doc = slide(textShape(""));
        const TextDefaultCarry carry(defaults, target.document_element(), {}, SlideTransform{0.5, 0, 0});
        ASSERT_TRUE(carry.apply(doc.document_element()));
        const pugi::xml_node first = at(doc, "//a:lstStyle/a:lvl1pPr");
        EXPECT_STREQ(first.attribute("marL").value(), "0");
        EXPECT_STREQ(first.attribute("algn").value(), defaults ? "r" : "l");
        EXPECT_FALSE(first.attribute("defTabSz")); // the same either way
        const pugi::xml_node characters = first.child("a:defRPr");
        EXPECT_STREQ(characters.attribute("sz").value(), "900"); // 18 pt, fitted to the half-size slide
        EXPECT_STREQ(characters.child("a:solidFill").child("a:schemeClr").attribute("val").value(), "tx1");
        EXPECT_STREQ(characters.child("a:latin").attribute("typeface").value(), "+mn-lt");
        const pugi::xml_node second = at(doc, "//a:lstStyle/a:lvl2pPr");
        EXPECT_STREQ(second.attribute("marL").value(), "228600"); // half an inch in, on the half-size slide
        EXPECT_TRUE(second.child("a:buNone"));
        EXPECT_STREQ(second.child("a:defRPr").attribute("sz").value(), "900");
    }
    // Nothing to carry when neither side sets anything.
    const auto empty = defaultTextStyle("");
    auto doc = slide(textShape(""));
    EXPECT_FALSE(TextDefaultCarry(empty.document_element(), empty.document_element(), {}, SlideTransform{}).apply(doc.document_element()));
}

// A one-slide deck with a text box, with `defaults` as its presentation's text defaults.
std::filesystem::path deck(const fixtures::TempFolder& folder, const std::string& name, const std::string& defaults)
{
    auto entries = fixtures::minimalPresentation();
    std::string& presentation = entries["ppt/presentation.xml"];
    presentation.insert(presentation.find("</p:presentation>"), defaults);
    const auto path = folder / name;
    fixtures::writeZip(path, fixtures::items(entries));
    return path;
}

// The text box's list style on each slide of a merged deck, and the deck's own defaults.
struct Merged {
    std::vector<pugi::xml_document> slides;
    bool hasDefaults = false;
};

Merged mergeKeeping(const fixtures::TempFolder& folder, const std::vector<std::filesystem::path>& sources)
{
    fixtures::Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    fixtures::mergeThroughSurface(engine.backend, sources, output, true);
    const auto package = Package::open(SourceFile::capture(output), std::make_shared<ArchiveCache>());
    Merged merged;
    const pugi::xml_document presentation = package->readXml(package->mainPartName());
    merged.hasDefaults = bool(Xml::child(presentation.document_element(), ns::presentationML, "defaultTextStyle"));
    for (pugi::xml_node entry : Xml::descendants(presentation.document_element(), ns::presentationML, "sldId"))
        merged.slides.push_back(package->readXml(
            package->rels(package->mainPartName()).byId(Xml::attribute(entry, ns::officeRels, "id").value())->target));
    return merged;
}

TEST(TextDefaultCarryTest, ADeckWithoutDefaultsKeepsTheBuiltInOnesEitherWay)
{
    fixtures::TempFolder folder;
    const auto plain = deck(folder, "plain.pptx", "");
    const auto styled = deck(folder, "styled.pptx",
                             R"(<p:defaultTextStyle><a:defPPr><a:defRPr lang="fr-FR"/></a:defPPr><a:lvl1pPr marL="0" algn="ctr">)"
                             R"(<a:defRPr sz="2400" i="1"/></a:lvl1pPr></p:defaultTextStyle>)");
    const auto sameLevels = deck(folder, "same.pptx",
                                 R"(<p:defaultTextStyle><a:defPPr><a:defRPr lang="de-DE"/></a:defPPr><a:lvl1pPr marL="0" algn="ctr">)"
                                 R"(<a:defRPr sz="2400" i="1"/></a:lvl1pPr></p:defaultTextStyle>)");
    {
        SCOPED_TRACE("plain first");
        const Merged merged = mergeKeeping(folder, {plain, styled});
        ASSERT_EQ(merged.slides.size(), 2u);
        // The output takes no defaults from our template: the plain deck's text keeps the built-in ones.
        EXPECT_FALSE(merged.hasDefaults);
        EXPECT_FALSE(at(merged.slides[0], "//a:lstStyle/a:lvl1pPr"));
        const pugi::xml_node level = at(merged.slides[1], "//a:lstStyle/a:lvl1pPr");
        EXPECT_STREQ(level.attribute("algn").value(), "ctr");
        EXPECT_STREQ(level.child("a:defRPr").attribute("sz").value(), "2400");
    }
    {
        SCOPED_TRACE("styled first");
        const Merged merged = mergeKeeping(folder, {styled, plain, sameLevels});
        ASSERT_EQ(merged.slides.size(), 3u);
        EXPECT_TRUE(merged.hasDefaults);
        // The plain deck's text gets the values applications use without defaults, not the styled deck's.
        const pugi::xml_node level = at(merged.slides[1], "//a:lstStyle/a:lvl1pPr");
        EXPECT_STREQ(level.attribute("algn").value(), "l");
        EXPECT_STREQ(level.child("a:defRPr").attribute("sz").value(), "1800");
        EXPECT_STREQ(level.child("a:defRPr").attribute("i").value(), "0");
        // Defaults that differ in the language of new text only are the same defaults.
        EXPECT_FALSE(at(merged.slides[2], "//a:lstStyle/a:lvl1pPr"));
    }
}

} // namespace
} // namespace tavisk
