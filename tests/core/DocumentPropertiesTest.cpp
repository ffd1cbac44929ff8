/*
 * Merges decks through the native engine and checks that /docProps/app.xml agrees with the slides
 * actually written: the slide count, the hidden-slide count, and the slide titles at the end of
 * TitlesOfParts. The expected values come from reopening the output and running
 * DocumentProperties::summarize on each slide part in sldId order, so summarize and the writer
 * must agree. A second test edits a slide after its summary was taken and after the package
 * dropped its parse, then checks that app.xml shows the edit. A third test checks, at the Package
 * level, that the parsed observer reports a dropped part with its current revision and content.
 */
#include "EngineTestSupport.h"
#include "MergeDriver.h"
#include "PackageFixtures.h"

#include "merge/native/DocumentProperties.h"
#include "merge/native/MergeTarget.h"
#include "merge/native/NativeSession.h"
#include "merge/native/PresentationDocument.h"
#include "merge/native/PresentationFiles.h"
#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/Xml.h"

#include <gtest/gtest.h>

namespace tavisk {
namespace {

using fixtures::Engine;
using fixtures::TempFolder;

// app.xml of a merged deck names each slide by the title its part holds as
// written, and counts the hidden ones, although most slides were summed up
// long before the save and many changed after their paste.
TEST(DocumentPropertiesTest, AppPropertiesMatchTheSlidesAsWrittenInBothModes)
{
    // The first deck appears twice, so the output repeats its slides and titles, and the ordered
    // comparison below has to allow duplicates.
    const std::vector<std::filesystem::path> sources{
        fixtures::deckFile("hyperlinks-slide-jump-table.pptx"),
        fixtures::deckFile("comments-legacy-ole-gradient-master.pptx"),
        fixtures::deckFile("pandoc-toc-slide-links.pptx"),
        fixtures::deckFile("hyperlinks-slide-jump-table.pptx"),
    };
    // Both formatting modes go through the same checks. Each mode gets its own temporary folder
    // and engine, so nothing carries over from one run to the next.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep source formatting" : "destination formatting");
        TempFolder folder;
        Engine engine(folder);
        const auto output = folder / "Combined.pptx";
        fixtures::mergeThroughSurface(engine.backend, sources, output, keep);

        // The written file is reopened from disk instead of reusing engine state, so every
        // expectation comes from the bytes actually saved.
        const auto package = Package::open(SourceFile::capture(output), std::make_shared<ArchiveCache>());
        const pugi::xml_document presentation = package->readXml(package->mainPartName());
        std::vector<std::string> titles;
        int hidden = 0;
        // The sldId entries are walked in document order. Each r:id is resolved through the main
        // part's relationships to a slide part name, and that part is read and summarized afresh.
        for (pugi::xml_node entry : Xml::descendants(presentation.document_element(), ns::presentationML, "sldId")) {
            const std::string slide
                = package->rels(package->mainPartName()).byId(Xml::attribute(entry, ns::officeRels, "id").value())->target;
            const auto summary = DocumentProperties::summarize(package->readXml(slide));
            titles.push_back(summary.title);
            hidden += summary.hidden ? 1 : 0;
        }
        ASSERT_GT(titles.size(), 16u); // more slides than the package keeps parsed

        const pugi::xml_document app = package->readXml("/docProps/app.xml");
        const pugi::xml_node root = app.document_element();
        // Slides and HiddenSlides hold decimal text, so the counts are compared as strings.
        EXPECT_EQ(std::string(Xml::child(root, ns::extendedProperties, "Slides").text().get()), std::to_string(titles.size()));
        EXPECT_EQ(std::string(Xml::child(root, ns::extendedProperties, "HiddenSlides").text().get()), std::to_string(hidden));
        std::vector<std::string> listed;
        for (pugi::xml_node text : Xml::descendants(Xml::child(root, ns::extendedProperties, "TitlesOfParts"), ns::docPropsVTypes, "lpstr"))
            listed.emplace_back(text.text().get());
        // TitlesOfParts may list other entries before the slide titles, so only its last
        // titles.size() strings are compared, in order. For example, with 20 slides and 25
        // entries, entries 5 through 24 must equal the titles and the first five are not checked.
        ASSERT_GE(listed.size(), titles.size());
        EXPECT_EQ(std::vector<std::string>(listed.end() - static_cast<std::ptrdiff_t>(titles.size()), listed.end()), titles);
    }
}

// A slide summed up while the package let go of its parse, and changed after,
// is read again for app.xml.
TEST(DocumentPropertiesTest, ASlideChangedAfterItWasSummedUpIsReadAgain)
{
    NativeSession session(NativeOptions{});
    auto document = PresentationFiles::open(session, fixtures::deckFile("comments-legacy-ole-gradient-master.pptx"));
    document->mergeTarget(); // the output of a merge sums up its slides
    const std::string slide = document->slides().front().part;
    // The slide is viewed first and every XML part after it. The later views push the slide's
    // parse out of what the package keeps, so its parse has been dropped before the edit below.
    document->xmlView(slide);
    for (const Part* part : document->package().parts()) {
        if (part->contentType.ends_with("xml"))
            document->xmlView(part->name);
    }
    // The summary is keyed by the stored part name, which is looked up through find. It must exist
    // before the edit, or the test could not show a stale summary being replaced.
    ASSERT_TRUE(document->slideSummaries()->count(document->package().find(slide)->name));
    // The new bytes mark the slide hidden with show="0" and put "Changed title" in its title
    // placeholder. Neither matches what was summarized earlier.
    document->package().setBytes(slide, "<p:sld xmlns:p=\"" + std::string(ns::presentationML) + "\" xmlns:a=\""
                                             + std::string(ns::drawingML) + "\" show=\"0\"><p:cSld><p:spTree><p:sp><p:nvSpPr>"
                                             "<p:cNvPr id=\"2\" name=\"Title\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/></p:nvPr>"
                                             "</p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:t>Changed title</a:t></a:r></a:p>"
                                             "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>");
    DocumentProperties::update(*document, 0);
    const pugi::xml_document app = document->package().readXml("/docProps/app.xml");
    const pugi::xml_node root = app.document_element();
    // Expecting exactly one hidden slide also relies on the rest of this deck having none.
    EXPECT_EQ(std::string(Xml::child(root, ns::extendedProperties, "HiddenSlides").text().get()), "1");
    bool listed = false;
    for (pugi::xml_node text : Xml::descendants(Xml::child(root, ns::extendedProperties, "TitlesOfParts"), ns::docPropsVTypes, "lpstr"))
        listed |= std::string(text.text().get()) == "Changed title";
    EXPECT_TRUE(listed);
}

// A part the package lets go of unchanged is shown to the observer with the
// revision of its bytes; changing a part gives it a new revision.
TEST(DocumentPropertiesTest, PackageShowsPartsItStopsKeepingParsedWithTheirRevision)
{
    Package package(std::make_shared<ArchiveCache>());
    const std::string type(ctype::slide);
    auto slideXml = [](int n) {
        return "<p:sld xmlns:p=\"" + std::string(ns::presentationML) + "\" n=\"" + std::to_string(n) + "\"/>";
    };
    // Records the revision and the n attribute of each parse the observer receives, keyed by part
    // name. A later report for the same part overwrites its entry.
    std::map<std::string, std::pair<std::uint64_t, std::string>> seen;
    package.setParsedObserver([&](const Part& part, const pugi::xml_document& xml) {
        seen[part.name] = {part.revision, xml.document_element().attribute("n").value()};
    });
    // Forty slide parts, each tagged with its own number in the n attribute.
    for (int n = 0; n < 40; ++n)
        package.put("/ppt/slides/slide" + std::to_string(n) + ".xml", type, slideXml(n));
    const std::uint64_t first = package.find("/ppt/slides/slide0.xml")->revision;
    package.setBytes("/ppt/slides/slide0.xml", slideXml(100));
    EXPECT_NE(package.find("/ppt/slides/slide0.xml")->revision, first);
    // Viewing all forty parts in turn makes the package drop earlier parses, and that is when the
    // observer fires.
    for (int n = 0; n < 40; ++n)
        package.xmlView("/ppt/slides/slide" + std::to_string(n) + ".xml");
    ASSERT_TRUE(seen.count("/ppt/slides/slide0.xml"));
    // slide0 must be reported with the revision set by setBytes and the n value 100 from its new
    // bytes. slide1 was never changed, so it reports its original 1.
    EXPECT_EQ(seen["/ppt/slides/slide0.xml"].first, package.find("/ppt/slides/slide0.xml")->revision);
    EXPECT_EQ(seen["/ppt/slides/slide0.xml"].second, "100");
    EXPECT_EQ(seen["/ppt/slides/slide1.xml"].second, "1");
}

} // namespace
} // namespace tavisk
