/*
 * Checks ShapeIds::makeUnique, which renumbers shapes whose cNvPr id repeats an earlier one in the
 * same part. The test slide's tree root already holds id 1, and fresh ids continue from the part's
 * highest id. Timing and connector references are not rewritten, so they keep pointing at the
 * first holder. A Fallback shape takes the same id as its Choice. The last test merges decks known
 * to carry repeated ids, in both formatting modes, and checks that the package is valid.
 */
#include "EngineTestSupport.h"
#include "MergeDriver.h"
#include "PackageFixtures.h"

#include "merge/native/ShapeIds.h"
#include "merge/package/Namespaces.h"
#include "merge/package/Xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavisk {
namespace {

using fixtures::TempFolder;

// The group root's own cNvPr has id 1, so a shape with id 1 clashes with it. Timing markup goes
// after cSld, where a slide keeps it.
pugi::xml_document slide(const std::string& tree, const std::string& timing = {})
{
    const std::string text = R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
                             R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
                             R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">)"
                             R"(<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)"
        + tree + "</p:spTree></p:cSld>" + timing + "</p:sld>";
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(text.c_str())) << text;
    return doc;
}

std::string shape(const std::string& id, const std::string& name)
{
    // A shape that carries only an id and a name.
    return R"(<p:sp><p:nvSpPr><p:cNvPr id=")" + id + R"(" name=")" + name + R"("/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>)";
}

// name -> id of every shape, Fallback shapes marked.
std::vector<std::string> ids(const pugi::xml_document& doc)
{
    std::vector<std::string> list;
    for (pugi::xml_node props : Xml::descendants(doc.document_element(), ns::presentationML, "cNvPr")) {
        // Entries are name=id, so the root group appears as "=1".
        std::string entry = std::string(props.attribute("name").value()) + "=" + props.attribute("id").value();
        // Walks every ancestor, so a shape under a Fallback is marked however deeply it is nested.
        for (pugi::xml_node up = props.parent(); up; up = up.parent()) {
            if (Xml::is(up, ns::markupCompatibility, "Fallback"))
                entry += " (fallback)";
        }
        list.push_back(entry);
    }
    return list;
}

TEST(ShapeIdsTest, LaterHoldersOfAnIdGetFreshOnesAndReferencesStay)
{
    const std::string connector = R"(<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="7" name="Line"/><p:cNvCxnSpPr>)"
                                  R"(<a:stCxn id="4" idx="0"/><a:endCxn id="2" idx="0"/></p:cNvCxnSpPr><p:nvPr/></p:nvCxnSpPr><p:spPr/></p:cxnSp>)";
    const std::string timing = R"(<p:timing><p:tnLst><p:par><p:cTn id="1"><p:childTnLst><p:set><p:cBhvr><p:cTn id="2"/>)"
                               R"(<p:tgtEl><p:spTgt spid="4"/></p:tgtEl></p:cBhvr></p:set></p:childTnLst></p:cTn></p:par></p:tnLst>)"
                               R"(<p:bldLst><p:bldP spid="4" grpId="0"/></p:bldLst></p:timing>)";
    // Shape ids in order are 1 for the root, then 4, 2, 4, 4, 1 and the connector's 7, so the
    // highest is 7. Picture gets 8 and Caption gets 9. Text's 1 repeats the root's, so it gets 10.
    // Line's 7 is unique and stays.
    pugi::xml_document doc = slide(shape("4", "Table") + shape("2", "Title") + shape("4", "Picture") + shape("4", "Caption")
                                       + shape("1", "Text") + connector,
                                   timing);
    // Returns true when any id changed.
    ASSERT_TRUE(ShapeIds::makeUnique(doc.document_element()));
    // Fresh ids follow the highest id of the part, in document order.
    EXPECT_EQ(ids(doc), (std::vector<std::string>{"=1", "Table=4", "Title=2", "Picture=8", "Caption=9", "Text=10", "Line=7"}));
    // References keep naming the first holder.
    const pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(Xml::descendant(root, ns::presentationML, "spTgt").attribute("spid").value(), "4");
    EXPECT_STREQ(Xml::descendant(root, ns::presentationML, "bldP").attribute("spid").value(), "4");
    EXPECT_STREQ(Xml::descendant(root, ns::drawingML, "stCxn").attribute("id").value(), "4");

    // A part without duplicates is left alone.
    const std::string once = Xml::serialize(doc);
    // A second pass finds no duplicates and returns false. The serialized text shows the part was
    // not touched.
    EXPECT_FALSE(ShapeIds::makeUnique(doc.document_element()));
    EXPECT_EQ(Xml::serialize(doc), once);
}

TEST(ShapeIdsTest, FallbackShapesRepeatTheirChoiceAndFollowIt)
{
    auto alternative = [](const std::string& id) {
        // The same id is used in Choice and Fallback, as an AlternateContent writes one shape
        // twice.
        return R"(<mc:AlternateContent><mc:Choice Requires="p14">)" + shape(id, "Chart") + R"(</mc:Choice><mc:Fallback>)"
            + shape(id, "Chart picture") + "</mc:Fallback></mc:AlternateContent>";
    };
    // The Fallback's copy of shape 5 is no duplicate.
    pugi::xml_document apart = slide(shape("2", "Title") + alternative("5"));
    EXPECT_FALSE(ShapeIds::makeUnique(apart.document_element()));

    // A Choice shape that repeats an earlier id is renumbered with its Fallback.
    pugi::xml_document clash = slide(shape("2", "Title") + alternative("2") + shape("3", "Body"));
    ASSERT_TRUE(ShapeIds::makeUnique(clash.document_element()));
    EXPECT_EQ(ids(clash), (std::vector<std::string>{"=1", "Title=2", "Chart=4", "Chart picture=4 (fallback)", "Body=3"}));
}

TEST(ShapeIdsTest, DecksWithRepeatedShapeIdsMergeIntoAValidPresentation)
{
    // PptxGenJS and pandoc write one id twice on a slide, LibreOffice on its masters.
    const std::vector<std::filesystem::path> sources{
        fixtures::deckFile("pptxgenjs-generated-16x9.pptx"),
        fixtures::deckFile("pandoc-slide-bg-image-notes.pptx"),
        fixtures::deckFile("libreoffice-53-table.pptx"),
    };
    // Runs each deck set once with destination formatting and once keeping source formatting.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep source formatting" : "destination formatting");
        TempFolder folder;
        fixtures::Engine engine(folder);
        const auto output = folder / "Combined.pptx";
        fixtures::mergeThroughSurface(engine.backend, sources, output, keep);
        EXPECT_TRUE(fixtures::validPackage(output));
    }
}

} // namespace
} // namespace tavisk
