#include "EngineTestSupport.h"
#include "MergeDriver.h"
#include "PackageFixtures.h"

#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/Xml.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tavisk {
namespace {

struct Frame {
    long long x, y, cx, cy;
    bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& f)
{
    return out << "(" << f.x << ", " << f.y << " / " << f.cx << " x " << f.cy << ")";
}

// A merged file, read back for its geometry.
struct Merged {
    explicit Merged(const std::filesystem::path& path)
        : package(Package::open(SourceFile::capture(path), std::make_shared<ArchiveCache>()))
        , presentation(package->readXml(package->mainPartName()))
    {
    }

    std::string slide(std::size_t index) const // 1-based, in show order
    {
        const auto entries = Xml::descendants(presentation.document_element(), ns::presentationML, "sldId");
        const char* id = Xml::attribute(entries.at(index - 1), ns::officeRels, "id").value();
        return package->rels(package->mainPartName()).byId(id)->target;
    }

    std::string related(const std::string& part, std::string_view type) const
    {
        const Relationship* rel = package->rels(part).firstOfType(type);
        return rel ? rel->target : std::string();
    }

    long long size(const char* attribute) const
    {
        return Xml::child(presentation.document_element(), ns::presentationML, "sldSz").attribute(attribute).as_llong();
    }

    std::shared_ptr<Package> package;
    pugi::xml_document presentation;
};

// The frame of the shape in `part` whose non-visual name is `name`; nothing
// when the shape has none of its own.
std::optional<Frame> frameOf(const Package& package, const std::string& part, const std::string& name)
{
    const pugi::xml_document xml = package.readXml(part);
    for (pugi::xml_node properties : Xml::descendants(xml.document_element(), ns::presentationML, "cNvPr")) {
        if (name != properties.attribute("name").value())
            continue;
        const pugi::xml_node shape = properties.parent().parent();
        pugi::xml_node frame = Xml::child(shape, ns::presentationML, "xfrm");
        if (!frame)
            frame = Xml::child(Xml::child(shape, ns::presentationML, "spPr"), ns::drawingML, "xfrm");
        if (!frame)
            return std::nullopt;
        const pugi::xml_node off = Xml::child(frame, ns::drawingML, "off");
        const pugi::xml_node ext = Xml::child(frame, ns::drawingML, "ext");
        return Frame{off.attribute("x").as_llong(), off.attribute("y").as_llong(), ext.attribute("cx").as_llong(),
                     ext.attribute("cy").as_llong()};
    }
    ADD_FAILURE() << "no shape " << name << " in " << part;
    return std::nullopt;
}

std::vector<long long> numbers(const Package& package, const std::string& part, const char* element, const char* attribute)
{
    std::vector<long long> values;
    const pugi::xml_document xml = package.readXml(part);
    for (pugi::xml_node node : Xml::descendants(xml.document_element(), ns::drawingML, element)) {
        if (node.attribute(attribute))
            values.push_back(node.attribute(attribute).as_llong());
    }
    return values;
}

// A 16:9 deck of 10 inches first, then an A4 deck (9906000 x 6858000 EMU): the
// A4 slides are fitted by 0.75 and centred with 857250 EMU on either side.
TEST(SlideFittingTest, SlidesOfAnotherSizeAreScaledAndCentredInBothModes)
{
    const std::vector<std::filesystem::path> sources{fixtures::deckFile("pandoc-toc-slide-links.pptx"),
                                                     fixtures::deckFile("a4-size-notes-hyperlinks.pptx")};
    const std::size_t firstA4 = 6; // after the five 16:9 slides
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep source formatting" : "destination formatting");
        fixtures::TempFolder folder;
        fixtures::Engine engine(folder);
        const auto output = folder / "Combined.pptx";
        const fixtures::MergeRun run = fixtures::mergeThroughSurface(engine.backend, sources, output, keep);
        EXPECT_TRUE(run.errors.empty());
        EXPECT_TRUE(fixtures::validPackage(output));

        const Merged merged(output);
        EXPECT_EQ(merged.size("cx"), 9144000);
        EXPECT_EQ(merged.size("cy"), 5143500);
        // A4 slide 4: its body placeholder, and a title placeholder that
        // inherits its frame; slide 20: a table with explicit text sizes.
        const std::string bullets = merged.slide(firstA4 + 3);
        EXPECT_EQ(frameOf(*merged.package, bullets, "Content Placeholder 2"), (Frame{1196555, 910817, 6434162, 3713162}));
        EXPECT_EQ(frameOf(*merged.package, bullets, "Title 1"), std::nullopt);
        const std::string table = merged.slide(firstA4 + 19);
        EXPECT_EQ(frameOf(*merged.package, table, "Content Placeholder 4"), (Frame{1169622, 1113588, 6434138, 3573780}));
        EXPECT_EQ(numbers(*merged.package, table, "gridCol", "w"), (std::vector<long long>{1188132, 5246006}));
        EXPECT_EQ(numbers(*merged.package, table, "tr", "h").front(), 278130);
        for (const long long size : numbers(*merged.package, table, "rPr", "sz"))
            EXPECT_EQ(size, 1200); // 16 pt in the source
        // A4 slide 6: rounded rectangles and arrows outlined by the A4 theme's
        // second (2 pt) and first (0.75 pt) line style keep that width, scaled,
        // in both modes (the 16:9 theme's second style is 1.5 pt).
        const std::string diagram = merged.slide(firstA4 + 5);
        const pugi::xml_document diagramXml = merged.package->readXml(diagram);
        for (pugi::xml_node style : Xml::descendants(diagramXml.document_element(), ns::presentationML, "style")) {
            const int index = Xml::child(style, ns::drawingML, "lnRef").attribute("idx").as_int();
            const pugi::xml_node line = Xml::child(Xml::child(style.parent(), ns::presentationML, "spPr"), ns::drawingML, "ln");
            EXPECT_EQ(line.attribute("w").as_llong(), index == 2 ? 19050 : 7144) << "line style " << index;
        }
        EXPECT_EQ(Xml::descendants(diagramXml.document_element(), ns::drawingML, "tailEnd").size(), 4u);

        const std::string layout = merged.related(bullets, reltype::slideLayout);
        const std::string master = merged.related(layout, reltype::slideMaster);
        if (keep) {
            // The A4 design came with its slides, fitted once though 28 slides share it.
            EXPECT_EQ(frameOf(*merged.package, master, "Rectangle 2"), (Frame{1196555, 107139, 6434162, 694036}));
            EXPECT_EQ(frameOf(*merged.package, master, "Rectangle 3"), (Frame{1196555, 910817, 6434162, 3218271}));
            const pugi::xml_document masterXml = merged.package->readXml(master);
            const pugi::xml_node title = Xml::descendant(masterXml.document_element(), ns::presentationML, "titleStyle");
            EXPECT_EQ(Xml::descendant(title, ns::drawingML, "defRPr").attribute("sz").as_int(), 2400); // 32 pt in the source
            EXPECT_NE(merged.related(merged.related(merged.slide(1), reltype::slideLayout), reltype::slideMaster), master);
        } else {
            // The slide went onto the output's own design, which already fits.
            EXPECT_EQ(merged.related(merged.related(merged.slide(1), reltype::slideLayout), reltype::slideMaster), master);
        }
    }
}


// Every shape with a frame of its own in `part` lies on a page of `width` x `height`.
void expectOnPage(const Package& package, const std::string& part, long long width, long long height)
{
    const pugi::xml_document xml = package.readXml(part);
    for (pugi::xml_node frame : Xml::descendants(xml.document_element(), ns::drawingML, "xfrm")) {
        if (Xml::localName(frame.parent().name()) != "spPr")
            continue;
        const pugi::xml_node off = Xml::child(frame, ns::drawingML, "off");
        const pugi::xml_node ext = Xml::child(frame, ns::drawingML, "ext");
        const long long x = off.attribute("x").as_llong();
        const long long y = off.attribute("y").as_llong();
        EXPECT_TRUE(x >= 0 && y >= 0 && x + ext.attribute("cx").as_llong() <= width && y + ext.attribute("cy").as_llong() <= height)
            << part << ": a frame at " << x << ", " << y << " runs off the " << width << " x " << height << " page";
    }
}

// The widescreen deck's notes pages (6797675 x 9874250) are taller than the
// usual 6858000 x 9144000 ones: fitted by 9144000 / 9874250 and centred with
// 281523 EMU on either side. The output keeps the notes size of its first
// source, and its notes pages, its notes master and its handout master (which
// handouts print on the notes page) are all fitted to it, whichever source
// they come from.
TEST(SlideFittingTest, NotesPagesNotesMasterAndHandoutMasterFitTheOutputsNotesSize)
{
    const auto widescreen = fixtures::deckFile("widescreen-16x9-sections-hidden-smartart.pptx");
    const struct {
        const char* name;
        std::filesystem::path first;
    } cases[] = {
        {"notes master from the first source", fixtures::deckFile("a4-size-notes-hyperlinks.pptx")},
        {"notes master from the widescreen deck", fixtures::deckFile("pandoc-toc-slide-links.pptx")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempFolder folder;
        fixtures::Engine engine(folder);
        const auto output = folder / "Combined.pptx";
        const fixtures::MergeRun run = fixtures::mergeThroughSurface(engine.backend, {c.first, widescreen}, output, true);
        EXPECT_TRUE(run.errors.empty());
        EXPECT_TRUE(fixtures::validPackage(output));

        const Merged merged(output);
        const pugi::xml_node notesSize = Xml::child(merged.presentation.document_element(), ns::presentationML, "notesSz");
        EXPECT_EQ(notesSize.attribute("cx").as_llong(), 6858000);
        EXPECT_EQ(notesSize.attribute("cy").as_llong(), 9144000);
        std::size_t notesParts = 0;
        for (const Part* part : merged.package->parts()) {
            if (part->contentType == ctype::notesSlide || part->contentType == ctype::notesMaster
                || part->name.starts_with("/ppt/handoutMasters/")) {
                ++notesParts;
                expectOnPage(*merged.package, part->name, 6858000, 9144000);
            }
        }
        EXPECT_GT(notesParts, 2u);
        // The handout master's footer sits at (0, 9378406), 2946400 x 494265 in the source.
        const std::string handouts = merged.related(merged.package->mainPartName(), reltype::handoutMaster);
        ASSERT_FALSE(handouts.empty());
        EXPECT_EQ(frameOf(*merged.package, handouts, "Footer Placeholder 3"), (Frame{281523, 8684826, 2728499, 457712}));
    }
}

// A diagram's drawing outlines its shapes with the theme's second line style
// (1 pt in the tiny deck's theme) and no width of its own. Fitted by
// 6858000 / 1079500 after a 16:9 deck, the outline keeps that width, scaled,
// in both modes (the output's theme has other widths).
TEST(SlideFittingTest, DiagramShapesOutlinedByTheThemeKeepTheirLineWidthScaled)
{
    fixtures::TempFolder folder;
    std::map<std::string, std::string> entries = fixtures::readZip(fixtures::deckFile("custom-size-tiny-smartart.pptx"));
    std::string& drawing = entries.at("ppt/diagrams/drawing1.xml");
    const std::string ownWidth = "<a:ln w=\"12700\"";
    for (std::size_t at; (at = drawing.find(ownWidth)) != std::string::npos;)
        drawing.replace(at, ownWidth.size(), "<a:ln");
    const auto themed = folder / "themed-lines.pptx";
    fixtures::writeZip(themed, fixtures::items(entries));

    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep source formatting" : "destination formatting");
        fixtures::TempFolder work;
        fixtures::Engine engine(work);
        const auto output = work / "Combined.pptx";
        const fixtures::MergeRun run
            = fixtures::mergeThroughSurface(engine.backend, {fixtures::deckFile("video-mp4.pptx"), themed}, output, keep);
        ASSERT_TRUE(run.errors.empty()) << run.errors.front();

        const Merged merged(output);
        const std::string diagram = merged.related(merged.slide(2), "http://schemas.microsoft.com/office/2007/relationships/diagramDrawing");
        ASSERT_FALSE(diagram.empty());
        const pugi::xml_document xml = merged.package->readXml(diagram);
        std::size_t outlined = 0;
        for (pugi::xml_node line : Xml::descendants(xml.document_element(), ns::drawingML, "ln")) {
            if (Xml::localName(line.parent().name()) != "spPr")
                continue;
            EXPECT_EQ(line.attribute("w").as_llong(), 80682);
            ++outlined;
        }
        EXPECT_NE(outlined, 0u);
    }
}

// A 4:3 slide after a 16:9 deck is fitted, and the outlines its theme's line
// styles give are pinned to that theme's widths. When the way to that theme
// (the layout's relationships) or the theme itself is not well-formed XML,
// there are no widths to pin: the slide still comes in, fitted, and the output
// stays whole in both modes.
TEST(SlideFittingTest, ASlideWhoseThemeCannotBeReadIsFittedWithoutIt)
{
    const struct {
        const char* name;
        const char* entry;
    } cases[] = {
        {"theme", "ppt/theme/theme1.xml"},
        {"layout's relationships", "ppt/slideLayouts/_rels/slideLayout1.xml.rels"},
    };
    fixtures::TempFolder folder;
    const auto wide = folder / "wide.pptx";
    fixtures::writeZip(wide, fixtures::items(fixtures::minimalPresentation()));
    for (const auto& c : cases) {
        std::map<std::string, std::string> entries = fixtures::minimalPresentation();
        std::string& presentation = entries.at("ppt/presentation.xml");
        const std::string wideSize = "<p:sldSz cx=\"12192000\"";
        presentation.replace(presentation.find(wideSize), wideSize.size(), "<p:sldSz cx=\"9144000\"");
        std::string& broken = entries.at(c.entry);
        broken.erase(broken.rfind("</")); // the end tag of the root goes
        const auto standard = folder / "standard.pptx";
        fixtures::writeZip(standard, fixtures::items(entries));

        for (const bool keep : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (keep ? ", keep source formatting" : ", destination formatting"));
            fixtures::TempFolder work;
            fixtures::Engine engine(work);
            const auto output = work / "Combined.pptx";
            fixtures::mergeThroughSurface(engine.backend, {wide, standard}, output, keep);
            EXPECT_TRUE(fixtures::validPackage(output));
            const Merged merged(output);
            EXPECT_EQ(Xml::descendants(merged.presentation.document_element(), ns::presentationML, "sldId").size(), 2u);
        }
    }
}

// A 4:3 deck after a one-slide 16:9 deck of the same height: the ActiveX
// controls of its slides 15 and 26 (Flash, Windows Media Player), placed by
// the CSS of the slide's VML drawing, move 120 pt to the right with the rest
// of the slide.
TEST(SlideFittingTest, ActiveXControlsMoveWithTheirSlide)
{
    fixtures::TempFolder work;
    fixtures::Engine engine(work);
    const auto output = work / "Combined.pptx";
    const fixtures::MergeRun run = fixtures::mergeThroughSurface(
        engine.backend, {fixtures::deckFile("video-mp4.pptx"), fixtures::deckFile("pptx-with-vba-part-slidejump.pptx")}, output, true);
    EXPECT_TRUE(run.errors.empty());
    const Merged merged(output);
    const struct {
        std::size_t slide;
        const char* style;
    } controls[] = {
        {1 + 15, "position:absolute;left:429pt;top:156.625pt;width:289.125pt;height:266.5pt"},
        {1 + 26, "position:absolute;left:412.25pt;top:145.125pt;width:339.75pt;height:300.75pt"},
    };
    for (const auto& control : controls) {
        SCOPED_TRACE(control.slide);
        const std::string vml = merged.related(merged.slide(control.slide), "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing");
        ASSERT_FALSE(vml.empty());
        EXPECT_NE(merged.package->readBytes(vml).find(control.style), std::string::npos) << merged.package->readBytes(vml);
    }
}

} // namespace
} // namespace tavisk
