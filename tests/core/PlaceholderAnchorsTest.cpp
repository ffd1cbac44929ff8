#include "EngineTestSupport.h"
#include "MergeDriver.h"
#include "PackageFixtures.h"

#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/Xml.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <set>

namespace tavisk {
namespace {

using fixtures::Engine;
using fixtures::TempFolder;

std::string frame(long x, long y, long cx, long cy)
{
    return "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" + std::to_string(cx)
        + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm>";
}

std::string placeholder(int id, const std::string& ph, const std::string& spPr, const std::string& text,
                        const std::string& bodyPr = "<a:bodyPr/>")
{
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + text + "\"/><p:cNvSpPr/><p:nvPr>" + ph
        + "</p:nvPr></p:nvSpPr><p:spPr>" + spPr + "</p:spPr><p:txBody>" + bodyPr + "<a:p><a:r><a:t>" + text
        + "</a:t></a:r></a:p></p:txBody></p:sp>";
}

std::string tree(const std::string& shapes, const std::string& name = {})
{
    return "<p:cSld name=\"" + name + "\"><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" + shapes
        + "</p:spTree></p:cSld>";
}

// A deck whose custom layout numbers its placeholders its own way: a body with
// index 12 (the index our layouts give the slide number) with a frame of its
// own, and a body with index 13 that takes its frame from the master.
std::map<std::string, std::string> oddlyNumberedEntries()
{
    auto entries = fixtures::minimalPresentation();
    const std::string pNs = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                            "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
    std::string& master = entries["ppt/slideMasters/slideMaster1.xml"];
    master.insert(master.find("</p:spTree>"), placeholder(2, "<p:ph type=\"title\"/>", frame(600000, 300000, 11000000, 1200000), "Master title")
                               + placeholder(3, "<p:ph type=\"body\" idx=\"1\"/>", frame(700000, 1500000, 10000000, 4000000), "Master text"));
    entries["ppt/slideLayouts/slideLayout1.xml"] =
        "<p:sldLayout " + pNs + " type=\"cust\" preserve=\"1\">"
        + tree(placeholder(2, "<p:ph type=\"title\"/>", "", "Layout title")
               + placeholder(3, "<p:ph idx=\"12\"/>", frame(1000000, 2000000, 5000000, 3000000), "Layout numbered")
               + placeholder(4, "<p:ph type=\"body\" idx=\"13\"/>", "", "Layout inherited"),
               "Odd Numbering")
        + "</p:sldLayout>";
    entries["ppt/slides/slide1.xml"] = "<p:sld " + pNs + ">"
        + tree(placeholder(2, "<p:ph type=\"title\"/>", "", "Title")
               + placeholder(3, "<p:ph idx=\"12\"/>", "", "Numbered body")
               + placeholder(4, "<p:ph type=\"body\" idx=\"13\"/>", "", "Inherited body",
                             "<a:bodyPr><a:noAutofit/></a:bodyPr>"))
        + "</p:sld>";
    return entries;
}

std::filesystem::path oddlyNumberedDeck(const TempFolder& folder)
{
    const auto path = folder / "odd.pptx";
    fixtures::writeZip(path, fixtures::items(oddlyNumberedEntries()));
    return path;
}

struct Placed {
    std::string idx;
    std::string autofit; // the shape's own choice, if any
    std::optional<std::array<long long, 4>> frame;
};

// The placeholders of the output's first slide by name, and the indexes its layout uses.
std::map<std::string, Placed> placedShapes(const std::filesystem::path& output, std::set<std::string>& layoutIndexes)
{
    const auto package = Package::open(SourceFile::capture(output), std::make_shared<ArchiveCache>());
    const pugi::xml_document presentation = package->readXml(package->mainPartName());
    const pugi::xml_node entry = Xml::descendant(presentation.document_element(), ns::presentationML, "sldId");
    const std::string slide = package->rels(package->mainPartName()).byId(Xml::attribute(entry, ns::officeRels, "id").value())->target;
    const pugi::xml_document layout = package->readXml(package->rels(slide).firstOfType(reltype::slideLayout)->target);
    for (pugi::xml_node ph : Xml::descendants(layout.document_element(), ns::presentationML, "ph"))
        layoutIndexes.insert(ph.attribute("idx").value());
    std::map<std::string, Placed> placed;
    const pugi::xml_document xml = package->readXml(slide);
    for (pugi::xml_node sp : Xml::descendants(xml.document_element(), ns::presentationML, "sp")) {
        Placed shape;
        shape.idx = Xml::descendant(sp, ns::presentationML, "ph").attribute("idx").value();
        if (pugi::xml_node xfrm = Xml::child(Xml::child(sp, ns::presentationML, "spPr"), ns::drawingML, "xfrm")) {
            const pugi::xml_node off = Xml::child(xfrm, ns::drawingML, "off");
            const pugi::xml_node ext = Xml::child(xfrm, ns::drawingML, "ext");
            shape.frame = std::array<long long, 4>{off.attribute("x").as_llong(), off.attribute("y").as_llong(),
                                                   ext.attribute("cx").as_llong(), ext.attribute("cy").as_llong()};
        }
        for (pugi::xml_node choice : Xml::child(Xml::descendant(sp, ns::presentationML, "txBody"), ns::drawingML, "bodyPr").children())
            shape.autofit = Xml::localName(choice.name());
        placed[Xml::descendant(sp, ns::presentationML, "cNvPr").attribute("name").value()] = shape;
    }
    return placed;
}

TEST(PlaceholderAnchorsTest, OnOurDesignPlaceholdersKeepTheirSourcePositionAndShrinkTextAsItSays)
{
    TempFolder folder;
    const auto source = oddlyNumberedDeck(folder);
    Engine engine(folder);
    using Frame = std::array<long long, 4>;
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep source formatting" : "destination formatting");
        const auto output = folder / (keep ? "Keep.pptx" : "Dest.pptx");
        fixtures::mergeThroughSurface(engine.backend, {source}, output, keep);
        ASSERT_TRUE(fixtures::validPackage(output));
        std::set<std::string> layoutIndexes;
        auto placed = placedShapes(output, layoutIndexes);
        ASSERT_EQ(placed.size(), 3u);
        EXPECT_FALSE(placed["Title"].frame); // our layouts have a title: it takes their position
        EXPECT_EQ(placed["Inherited body"].autofit, "noAutofit");
        if (keep) {
            // Back on the source's own layout, everything inherits as in the source.
            EXPECT_EQ(placed["Numbered body"].idx, "12");
            EXPECT_EQ(placed["Inherited body"].idx, "13");
            EXPECT_FALSE(placed["Numbered body"].frame);
            EXPECT_FALSE(placed["Inherited body"].frame);
            EXPECT_EQ(placed["Numbered body"].autofit, "");
        } else {
            // Our design shrinks text on overflow; the slide says so itself, unless it chose otherwise.
            EXPECT_EQ(placed["Title"].autofit, "normAutofit");
            EXPECT_EQ(placed["Numbered body"].autofit, "normAutofit");
            EXPECT_EQ(placed["Numbered body"].frame, std::optional<Frame>(Frame{1000000, 2000000, 5000000, 3000000}));
            EXPECT_EQ(placed["Inherited body"].frame, std::optional<Frame>(Frame{700000, 1500000, 10000000, 4000000}));
            // Index 12 is our slide number's: the body moves to an index of its own.
            EXPECT_EQ(layoutIndexes.count(placed["Numbered body"].idx), 0u) << placed["Numbered body"].idx;
            EXPECT_NE(placed["Numbered body"].idx, placed["Inherited body"].idx);
        }
    }
}

// The frames come from the source's layout and master, which stay behind in
// the source. When the master, or the layout's way to it, is not well-formed
// XML, there is no frame to take: the slide still comes in, its placeholders
// as they are, and the output stays whole.
TEST(PlaceholderAnchorsTest, ASourceDesignThatCannotBeReadGivesNoFrames)
{
    const struct {
        const char* name;
        const char* entry;
    } cases[] = {
        {"master", "ppt/slideMasters/slideMaster1.xml"},
        {"layout's relationships", "ppt/slideLayouts/_rels/slideLayout1.xml.rels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        auto entries = oddlyNumberedEntries();
        std::string& broken = entries.at(c.entry);
        broken.erase(broken.rfind("</")); // the end tag of the root goes
        const auto source = folder / "broken-design.pptx";
        fixtures::writeZip(source, fixtures::items(entries));
        Engine engine(folder);
        const auto output = folder / "Combined.pptx";
        const fixtures::MergeRun run = fixtures::mergeThroughSurface(engine.backend, {source}, output, false);
        EXPECT_EQ(run.slides, 1);
        ASSERT_TRUE(fixtures::validPackage(output));
        std::set<std::string> layoutIndexes;
        auto placed = placedShapes(output, layoutIndexes);
        EXPECT_EQ(placed.size(), 3u);
        EXPECT_FALSE(placed["Inherited body"].frame);
    }
}

} // namespace
} // namespace tavisk
