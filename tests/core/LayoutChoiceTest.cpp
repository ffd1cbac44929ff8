/*
 * Tests chooseLayout, which picks one of the destination design's layouts for a slide whose own
 * layout is wanted. The choice goes first by layout type, then by name ignoring case, then by the
 * closest set of placeholders, and the function returns an index into the candidates. An
 * end-to-end case merges one deck through the engine and follows the output's first slide to its
 * layout, which must be of type "obj".
 */
#include "EngineTestSupport.h"
#include "MergeDriver.h"
#include "PackageFixtures.h"

#include "merge/native/SlideParts.h"
#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/Xml.h"

#include <gtest/gtest.h>

namespace tavisk {
namespace {

using Placeholders = std::vector<std::pair<std::string, std::string>>;

// The part name is formed from the layout name. Placeholders are pairs of placeholder type and
// index, with "" for no index.
LayoutInfo layout(const std::string& type, const std::string& name, Placeholders placeholders)
{
    LayoutInfo info;
    info.part = "/ppt/slideLayouts/" + name + ".xml";
    info.type = type;
    info.name = name;
    info.placeholders = std::move(placeholders);
    return info;
}

// The layouts of a design like ours, in its order.
std::vector<LayoutInfo> ourLayouts()
{
    // Title Slide comes before Title and Content. The title-and-body case shows the placeholder
    // match still prefers Title and Content over it.
    return {
        layout("title", "Title Slide", {{"ctrTitle", ""}, {"subTitle", "1"}}),
        layout("obj", "Title and Content", {{"title", ""}, {"body", "1"}}),
        layout("secHead", "Section Header", {{"title", ""}, {"body", "1"}}),
        layout("twoObj", "Two Content", {{"title", ""}, {"body", "1"}, {"body", "2"}}),
        layout("titleOnly", "Title Only", {{"title", ""}}),
        layout("blank", "Blank", {}),
        layout("picTx", "Picture with Caption", {{"title", ""}, {"pic", "1"}, {"body", "2"}}),
    };
}

struct Case {
    const char* what;
    LayoutInfo wanted;
    Placeholders slide;
    const char* expected;
};

TEST(LayoutChoiceTest, TypeThenNameThenTheClosestPlaceholders)
{
    // Each wanted layout has type "cust" or an unmatched type and an unmatched name, so only the
    // placeholders decide. The exceptions are the first two cases, decided by type and by name. A
    // title with a body of index 2 still goes to Title and Content, and a slide with no
    // placeholders lands there too, not on Blank.
    const Case cases[] = {
        {"same type", layout("secHead", "Abschnitt", {{"title", ""}, {"body", "1"}}), {{"title", ""}, {"body", "1"}}, "Section Header"},
        {"same name, any case", layout("cust", "title only", {{"title", ""}}), {{"title", ""}}, "Title Only"},
        // A title and a body are Title and Content, though Title Slide offers a title and a text too.
        {"title and body", layout("cust", "Kontakt", {{"title", ""}, {"body", "1"}}), {{"title", ""}, {"body", "1"}},
         "Title and Content"},
        {"title and body of another index", layout("clipArtAndTx", "Titel, ClipArt und Text", {}), {{"title", ""}, {"body", "2"}},
         "Title and Content"},
        {"centred title and subtitle", layout("cust", "Deckblatt", {}), {{"ctrTitle", ""}, {"subTitle", "1"}}, "Title Slide"},
        {"title and two bodies", layout("cust", "Zweispaltig", {}), {{"title", ""}, {"body", "1"}, {"body", "2"}}, "Two Content"},
        {"picture and caption", layout("cust", "Bild", {}), {{"title", ""}, {"pic", "1"}, {"body", "2"}}, "Picture with Caption"},
        {"no placeholders", layout("cust", "Leer", {}), {}, "Title and Content"},
    };
    const auto candidates = ourLayouts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto chosen = chooseLayout(candidates, c.wanted, c.slide);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(candidates[*chosen].name, c.expected);
    }
}

// End to end: a slide on a custom layout with a title and a body, pasted with
// destination formatting.
TEST(LayoutChoiceTest, ATitleAndABodyOnACustomLayoutGoToTitleAndContent)
{
    fixtures::TempFolder folder;
    auto entries = fixtures::minimalPresentation();
    // Builds a placeholder shape whose name and single text run are both the given text.
    auto ph = [](int id, const std::string& ph, const std::string& text) {
        return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + text + "\"/><p:cNvSpPr/><p:nvPr>" + ph
            + "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:t>" + text + "</a:t></a:r></a:p></p:txBody></p:sp>";
    };
    const std::string shapes = ph(2, "<p:ph type=\"title\"/>", "Contact") + ph(3, "<p:ph idx=\"1\"/>", "Address");
    std::string& layoutXml = entries["ppt/slideLayouts/slideLayout1.xml"];
    // Removing ` type="blank"` (13 characters) and naming the layout Kontakt turn the fixture's
    // layout into a custom one that no candidate matches by type or name.
    layoutXml.replace(layoutXml.find(" type=\"blank\""), 13, "");
    layoutXml.replace(layoutXml.find("<p:cSld>"), 8, "<p:cSld name=\"Kontakt\">");
    layoutXml.insert(layoutXml.find("</p:spTree>"), shapes);
    std::string& slideXml = entries["ppt/slides/slide1.xml"];
    // Replaces every shape from the first <p:sp> up to </p:spTree> with the same title and idx 1
    // body that the layout now holds.
    slideXml.replace(slideXml.find("<p:sp>"), slideXml.find("</p:spTree>") - slideXml.find("<p:sp>"), shapes);
    fixtures::writeZip(folder / "contact.pptx", fixtures::items(entries));

    fixtures::Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    fixtures::mergeThroughSurface(engine.backend, {folder / "contact.pptx"}, output, false);
    ASSERT_TRUE(fixtures::validPackage(output));
    // Follows the first sldId of the merged presentation to its slide part, then that slide's
    // layout relationship, and reads the layout's type.
    const auto package = Package::open(SourceFile::capture(output), std::make_shared<ArchiveCache>());
    const pugi::xml_document presentation = package->readXml(package->mainPartName());
    const pugi::xml_node entry = Xml::descendant(presentation.document_element(), ns::presentationML, "sldId");
    const std::string slide = package->rels(package->mainPartName()).byId(Xml::attribute(entry, ns::officeRels, "id").value())->target;
    const pugi::xml_document layout = package->readXml(package->rels(slide).firstOfType(reltype::slideLayout)->target);
    EXPECT_STREQ(layout.document_element().attribute("type").value(), "obj");
}

} // namespace
} // namespace tavisk
