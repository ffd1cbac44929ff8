#include "EngineTestSupport.h"
#include "MergeDriver.h"
#include "PackageFixtures.h"

#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/Xml.h"

#include <gtest/gtest.h>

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
    const std::vector<std::filesystem::path> sources{fixtures::corpusFile("pandoc-toc-slide-links.pptx"),
                                                     fixtures::corpusFile("a4-size-notes-hyperlinks.pptx")};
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

} // namespace
} // namespace tavisk
