/*
 * Checks the rewriting that fills in chart elements an Office 2007 part leaves out, and when that
 * rewriting is applied. A hand-written part is run through ChartDefaults::spellOutOffice2007, and
 * its values and child order are read back through small path helpers. A second run must report no
 * change and leave the text as it was. writtenByOffice2007 is given packages whose
 * docProps/app.xml names different producers. Two merges through the engine show that only charts
 * of an Office 2007 deck are rewritten, while other charts, and charts whose producer cannot be
 * read, are copied byte for byte.
 */
#include "EngineTestSupport.h"
#include "MergeDriver.h"
#include "PackageFixtures.h"

#include "merge/native/ChartDefaults.h"
#include "merge/package/Package.h"
#include "merge/package/Xml.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace tavisk {
namespace {

using fixtures::TempFolder;

// Lookups match this namespace URI, not a prefix, so the helpers find "c:" and "ch:" elements
// alike and skip children of any other namespace.
constexpr std::string_view chartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";

// What Office 2007 writes for a small chart: a bar chart of one series with
// value labels, a line chart with a smoothed series, axes that say nothing of
// deletion or tick marks, a legend without overlay, booleans without @val.
constexpr const char* office2007Chart =
    R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)"
    R"(<c:chart><c:autoTitleDeleted/><c:plotArea><c:layout/>)"
    R"(<c:barChart><c:barDir val="col"/><c:grouping val="clustered"/>)"
    R"(<c:ser><c:idx val="0"/><c:order val="0"/><c:dPt><c:idx val="1"/><c:spPr/></c:dPt>)"
    R"(<c:dLbls><c:dLbl><c:idx val="2"/><c:delete val="1"/></c:dLbl><c:txPr><a:bodyPr/><a:p/></c:txPr><c:showVal val="1"/></c:dLbls>)"
    R"(<c:val><c:numRef><c:f>Data!$B$2</c:f></c:numRef></c:val></c:ser>)"
    R"(<c:axId val="1"/><c:axId val="2"/></c:barChart>)"
    R"(<c:lineChart><c:grouping val="standard"/><c:ser><c:idx val="1"/><c:order val="1"/>)"
    R"(<c:val><c:numRef><c:f>Data!$C$2</c:f></c:numRef></c:val><c:smooth/></c:ser>)"
    R"(<c:marker val="1"/><c:axId val="1"/><c:axId val="2"/></c:lineChart>)"
    R"(<c:catAx><c:axId val="1"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:axPos val="b"/>)"
    R"(<c:numFmt formatCode="General" sourceLinked="1"/><c:tickLblPos val="nextTo"/><c:crossAx val="2"/><c:auto/></c:catAx>)"
    R"(<c:valAx><c:axId val="2"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="1"/><c:axPos val="l"/>)"
    R"(<c:majorTickMark val="cross"/><c:tickLblPos val="nextTo"/><c:crossAx val="1"/></c:valAx>)"
    R"(</c:plotArea><c:legend><c:legendPos val="r"/><c:layout/></c:legend><c:plotVisOnly val="1"/><c:dispBlanksAs/></c:chart>)"
    R"(</c:chartSpace>)";

// Parses with EXPECT rather than ASSERT: a part that does not load records a failure showing its
// text, and the test goes on with an empty document whose lookups then come back absent.
pugi::xml_document parsed(const std::string& text)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(text.c_str())) << text;
    return doc;
}

// The chart element at a path of local names ("chart/plotArea/catAx"); an
// index picks among equal siblings ("ser#1").
pugi::xml_node at(const pugi::xml_document& doc, const std::string& path)
{
    // Starts at chartSpace, so paths name what lies below it; an empty path returns chartSpace
    // itself.
    pugi::xml_node node = doc.document_element();
    std::size_t start = 0;
    while (node && start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string step = path.substr(start, end - start);
        std::size_t index = 0;
        // "ser#1" gives index 1 and step "ser", picking the second ser child; a step without '#'
        // takes the first.
        if (const auto hash = step.find('#'); hash != std::string::npos) {
            index = std::stoul(step.substr(hash + 1));
            step.erase(hash);
        }
        const auto found = Xml::children(node, chartNs, step);
        // A missing step or an index past the last sibling yields a null node, which ends the
        // loop, so deeper steps are never tried and the caller gets null.
        node = index < found.size() ? found[index] : pugi::xml_node();
        // After the last step, start passes the end of the path, which also ends the loop.
        start = end + 1;
    }
    return node;
}

std::string valueAt(const pugi::xml_document& doc, const std::string& path)
{
    const pugi::xml_node node = at(doc, path);
    // "(absent)" tells a missing element apart from one present without @val, whose value reads as
    // the empty string.
    return node ? node.attribute("val").value() : "(absent)";
}

// Local names of the chart children of an element, in document order.
std::vector<std::string> childNames(pugi::xml_node element)
{
    std::vector<std::string> names;
    // Every element child is listed whatever its namespace, with its prefix stripped, so the
    // expected lists below hold local names.
    for (pugi::xml_node child : element.children())
        names.emplace_back(Xml::localName(child.name()));
    return names;
}

TEST(ChartDefaultsTest, Office2007ValuesAreWrittenOutInSchemaOrder)
{
    pugi::xml_document doc = parsed(office2007Chart);
    // True here means the part was changed; the test stops if not, since every check below reads
    // what was added.
    ASSERT_TRUE(ChartDefaults::spellOutOffice2007(doc.document_element()));

    const struct {
        const char* path;
        const char* value;
    } cases[] = {
        // Booleans without @val read false.
        {"chart/autoTitleDeleted", "0"},
        {"chart/plotArea/lineChart/ser/smooth", "0"},
        {"chart/plotArea/catAx/auto", "0"},
        {"chart/dispBlanksAs", "gap"},
        // Axes are shown, with outside major and no minor tick marks, unless they say otherwise.
        {"chart/plotArea/catAx/delete", "0"},
        {"chart/plotArea/catAx/majorTickMark", "out"},
        {"chart/plotArea/catAx/minorTickMark", "none"},
        {"chart/plotArea/valAx/delete", "1"},
        {"chart/plotArea/valAx/majorTickMark", "cross"},
        {"chart/plotArea/valAx/minorTickMark", "none"},
        // One colour per series; bars do not invert when negative; lines keep their markers.
        {"chart/plotArea/barChart/varyColors", "0"},
        {"chart/plotArea/lineChart/varyColors", "0"},
        {"chart/plotArea/lineChart/marker", "1"},
        {"chart/plotArea/lineChart/smooth", "0"},
        {"chart/plotArea/barChart/ser/invertIfNegative", "0"},
        {"chart/plotArea/barChart/ser/dPt/invertIfNegative", "0"},
        // Labels show what they name and nothing else; a deleted label stays deleted.
        {"chart/plotArea/barChart/ser/dLbls/showVal", "1"},
        {"chart/plotArea/barChart/ser/dLbls/showLegendKey", "0"},
        {"chart/plotArea/barChart/ser/dLbls/showCatName", "0"},
        {"chart/plotArea/barChart/ser/dLbls/showSerName", "0"},
        {"chart/plotArea/barChart/ser/dLbls/showPercent", "0"},
        {"chart/plotArea/barChart/ser/dLbls/showBubbleSize", "0"},
        {"chart/plotArea/barChart/ser/dLbls/showLeaderLines", "0"},
        {"chart/plotArea/barChart/ser/dLbls/dLbl/showVal", "(absent)"},
        {"chart/legend/overlay", "0"},
    };
    // Each path is printed with a failure so the broken case is named.
    for (const auto& c : cases)
        EXPECT_EQ(valueAt(doc, c.path), c.value) << c.path;

    // Written where the schema has them, so strict readers accept the part.
    EXPECT_EQ(childNames(at(doc, "chart/plotArea/catAx")),
              (std::vector<std::string>{"axId", "scaling", "delete", "axPos", "numFmt", "majorTickMark", "minorTickMark",
                                        "tickLblPos", "crossAx", "auto"}));
    // showLegendKey must go in before the existing showVal and the other flags after it, while
    // dLbl and txPr stay in front.
    EXPECT_EQ(childNames(at(doc, "chart/plotArea/barChart/ser/dLbls")),
              (std::vector<std::string>{"dLbl", "txPr", "showLegendKey", "showVal", "showCatName", "showSerName",
                                        "showPercent", "showBubbleSize", "showLeaderLines"}));
    EXPECT_EQ(childNames(at(doc, "chart/plotArea/barChart")),
              (std::vector<std::string>{"barDir", "grouping", "varyColors", "ser", "axId", "axId"}));
    // varyColors follows grouping, and smooth goes in after marker and before the axis ids.
    EXPECT_EQ(childNames(at(doc, "chart/plotArea/lineChart")),
              (std::vector<std::string>{"grouping", "varyColors", "ser", "marker", "smooth", "axId", "axId"}));
    EXPECT_EQ(childNames(at(doc, "chart")),
              (std::vector<std::string>{"autoTitleDeleted", "plotArea", "legend", "plotVisOnly", "dispBlanksAs"}));
    EXPECT_EQ(childNames(at(doc, "chart/legend")), (std::vector<std::string>{"legendPos", "layout", "overlay"}));

    // A part that already says everything is left as it is.
    const std::string once = Xml::serialize(doc);
    // False means nothing was added, which is what lets a caller leave such a part alone.
    EXPECT_FALSE(ChartDefaults::spellOutOffice2007(doc.document_element()));
    EXPECT_EQ(Xml::serialize(doc), once);
}

TEST(ChartDefaultsTest, NewElementsUseThePartsOwnPrefix)
{
    pugi::xml_document doc = parsed(R"(<ch:chartSpace xmlns:ch="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
                                    R"(<ch:chart><ch:plotArea><ch:pieChart><ch:ser><ch:idx val="0"/><ch:order val="0"/></ch:ser>)"
                                    R"(</ch:pieChart></ch:plotArea></ch:chart></ch:chartSpace>)");
    // The part uses "ch" for the chart namespace and declares no "c" prefix at all.
    ASSERT_TRUE(ChartDefaults::spellOutOffice2007(doc.document_element()));
    EXPECT_EQ(valueAt(doc, "chart/plotArea/pieChart/varyColors"), "0");
    // The first child shows both that varyColors is placed before ser and that it carries the
    // part's own prefix.
    EXPECT_STREQ(at(doc, "chart/plotArea/pieChart").first_child().name(), "ch:varyColors");
}

TEST(ChartDefaultsTest, Office2007IsKnownByItsApplicationAndVersion)
{
    const struct {
        const char* application; // nullptr: no app.xml at all
        const char* version;
        bool office2007;
    } cases[] = {
        {"Microsoft Office PowerPoint", "12.0000", true},
        {"Microsoft Macintosh PowerPoint", "12.0001", true},
        {"Microsoft Office PowerPoint", "14.0000", false},
        {"Microsoft Office PowerPoint", "", false},
        {"LibreOffice/7.0", "12.0000", false},
        {nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        // Labels every check of one pass with the producer and version, or with "no app.xml".
        SCOPED_TRACE(c.application ? std::string(c.application) + " " + c.version : std::string("no app.xml"));
        TempFolder folder;
        // Each pass builds a fresh package in its own folder, so one case's app.xml never carries
        // into the next.
        auto entries = fixtures::minimalPresentation();
        if (c.application) {
            entries["docProps/app.xml"] = std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)")
                + R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)"
                + "<Application>" + c.application + "</Application><AppVersion>" + c.version + "</AppVersion></Properties>";
            // The package's root relationships are replaced so they point at app.xml as well as at
            // the presentation.
            entries["_rels/.rels"] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                     R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                                     R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="ppt/presentation.xml"/>)"
                                     R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
                                     R"(</Relationships>)";
            // app.xml also needs a content type; the override goes just before the closing
            // </Types> found by rfind.
            std::string& types = entries["[Content_Types].xml"];
            types.insert(types.rfind("</Types>"),
                         R"(<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)");
        }
        const auto path = folder / "deck.pptx";
        fixtures::writeZip(path, fixtures::items(entries));
        const auto package = Package::open(SourceFile::capture(path), std::make_shared<ArchiveCache>());
        // The cases show that Office and Macintosh PowerPoint with version 12 count, while version
        // 14, an empty version, another application with version 12, and no app.xml do not.
        EXPECT_EQ(ChartDefaults::writtenByOffice2007(*package), c.office2007);
    }
}

// Chart parts of the output, name -> XML.
std::map<std::string, std::string> chartParts(const std::filesystem::path& deck)
{
    std::map<std::string, std::string> charts;
    // rfind(prefix, 0) == 0 is a prefix test: "ppt/charts/chart1.xml" is kept and relationship
    // parts are left out. The map orders the parts by name.
    for (const auto& [name, data] : fixtures::readZip(deck)) {
        if (name.rfind("ppt/charts/chart", 0) == 0 && name.find("/_rels/") == std::string::npos)
            charts[name] = data;
    }
    return charts;
}

// The producer is read when a chart is copied, after the slide's parts have
// gone into the output. Properties that are not well-formed XML name no
// producer: the chart comes along as it is, and the output stays whole.
TEST(ChartDefaultsTest, AChartIsCopiedAsItIsWhenTheDocumentPropertiesCannotBeRead)
{
    TempFolder folder;
    const auto source = fixtures::deckFile("chart-external-data-link.pptx");
    auto entries = fixtures::readZip(source);
    std::string& app = entries.at("docProps/app.xml");
    // Erasing from the last "</" drops the root's closing tag, so app.xml no longer parses.
    app.erase(app.rfind("</"));
    const auto unreadable = folder / "unreadable-properties.pptx";
    fixtures::writeZip(unreadable, fixtures::items(entries));

    fixtures::Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    const fixtures::MergeRun run = fixtures::mergeThroughSurface(engine.backend, {unreadable}, output, false);
    EXPECT_EQ(run.slides, 1);
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_TRUE(fixtures::validPackage(output));
    const auto charts = chartParts(output);
    ASSERT_EQ(charts.size(), 1u);
    // The one chart in the output has the source's bytes unchanged, so no default was written into
    // it.
    EXPECT_EQ(charts.begin()->second, entries.at("ppt/charts/chart1.xml"));
}

TEST(ChartDefaultsTest, ChartsOfAnOffice2007DeckSayWhatTheyMeanAfterAMerge)
{
    TempFolder folder;
    fixtures::Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    const auto modern = fixtures::deckFile("charts-31-types-xlsx.pptx"); // PowerPoint 2010 for the Mac
    const auto office2007 = fixtures::deckFile("charts-8-ole-masters-6.pptx");
    // Both decks go into one output, so the copying of modern charts and the rewriting of Office
    // 2007 ones are checked side by side.
    fixtures::mergeThroughSurface(engine.backend, {modern, office2007}, output, true);
    EXPECT_TRUE(fixtures::validPackage(output));

    // Charts of later producers are copied as they are; every chart of the
    // Office 2007 deck says what its axes and labels show.
    const auto sourceCharts = chartParts(modern);
    auto charts = chartParts(output);
    // Each chart of the modern deck must appear in the output under its own name with identical
    // bytes; it is then removed, so what is left came from the Office 2007 deck.
    for (const auto& [name, xml] : sourceCharts) {
        auto copy = charts.find(name);
        ASSERT_NE(copy, charts.end()) << name;
        EXPECT_EQ(copy->second, xml) << name;
        charts.erase(copy);
    }
    // Keeps the loop below from passing with nothing checked: the Office 2007 deck must have left
    // at least one chart.
    ASSERT_FALSE(charts.empty());
    for (const auto& [name, xml] : charts) {
        SCOPED_TRACE(name);
        const pugi::xml_document doc = parsed(xml);
        for (const char* axis : {"catAx", "valAx"}) {
            // Descendants are searched, so axes of every chart type and at any depth are checked.
            for (pugi::xml_node node : Xml::descendants(doc.document_element(), chartNs, axis)) {
                EXPECT_TRUE(Xml::child(node, chartNs, "delete"));
                EXPECT_TRUE(Xml::child(node, chartNs, "majorTickMark"));
            }
        }
        for (pugi::xml_node labels : Xml::descendants(doc.document_element(), chartNs, "dLbls"))
            EXPECT_TRUE(Xml::child(labels, chartNs, "showSerName"));
    }
}

} // namespace
} // namespace tavisk
