/*
 * Drives whole merges through the test engine and reads each written package back to check what
 * the paste copied, dropped, renumbered or stored once. Most tests build an Engine in a temporary
 * folder and merge corpus decks, or decks assembled from fixture zip entries, in keep-source or
 * destination mode. They then check package validity and inspect parts, relationships and XML
 * through Written. Damaged inputs are made by cutting zip entries short, and the expected outcome
 * is that only the affected slide or notes go missing. A parameterised table hands each merged
 * output to an external render-compare judge, and a last test shows that judge fails once
 * backgrounds are stripped.
 */
#include "EngineTestSupport.h"
#include "LibreOfficeCheck.h"
#include "MergeDriver.h"
#include "PackageFixtures.h"

#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/Xml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sys/resource.h>

namespace tavisk {
namespace {

using fixtures::Engine;
using fixtures::TempFolder;
using fixtures::runRenderCompare;
using fixtures::validPackage;
using ::testing::HasSubstr;

// A written package, read back for checks.
struct Written {
    // Each Written opens the package with its own new ArchiveCache and parses the main
    // presentation part once; the other members read further parts on demand.
    explicit Written(const std::filesystem::path& path)
        : package(Package::open(SourceFile::capture(path), std::make_shared<ArchiveCache>()))
        , presentation(package->readXml(package->mainPartName()))
    {
    }

    // Forwards to the fixture helper, which lists the part names under a folder prefix such as
    // "/ppt/media/"; tests compare only the sizes of these lists.
    std::vector<std::string> partsIn(const std::string& folder) const { return fixtures::partsIn(*package, folder); }

    std::vector<std::string> slides() const
    {
        // Slide part names in show order. The r:id of each sldId is resolved through the main
        // part's relationships, and the resulting targets are the part names that readXml and rels
        // accept.
        std::vector<std::string> list;
        for (pugi::xml_node entry : Xml::descendants(presentation.document_element(), ns::presentationML, "sldId"))
            list.push_back(package->rels(package->mainPartName()).byId(Xml::attribute(entry, ns::officeRels, "id").value())->target);
        return list;
    }

    std::string slideText(const std::string& slide) const
    {
        // Joins the text of every a:t element of the slide in document order with nothing in
        // between, so two slides compare equal on text alone, whatever their layout.
        std::string text;
        const pugi::xml_document xml = package->readXml(slide);
        for (pugi::xml_node t : Xml::descendants(xml.document_element(), ns::drawingML, "t"))
            text += t.text().get();
        return text;
    }

    std::string appValue(const char* name) const
    {
        // Reads one extended property, such as Slides, Notes or HiddenSlides, as text from
        // /docProps/app.xml; a missing element reads as an empty string through pugixml's null
        // node.
        const pugi::xml_document app = package->readXml("/docProps/app.xml");
        return Xml::child(app.document_element(), ns::extendedProperties, name).text().get();
    }

    std::shared_ptr<Package> package;
    pugi::xml_document presentation;
};

std::filesystem::path corpus(const char* name)
{
    return fixtures::deckFile(name);
}

// Every test merges through the same surface entry point; `keep` picks keep-source formatting,
// false picks destination formatting.
fixtures::MergeRun merge(Engine& engine, const std::vector<std::filesystem::path>& sources, const std::filesystem::path& output,
                         bool keep)
{
    return fixtures::mergeThroughSurface(engine.backend, sources, output, keep);
}

TEST(SlidePasteTest, MixedProducersMergeIntoAValidPresentationInBothModes)
{
    const std::vector<std::filesystem::path> sources{
        corpus("hyperlinks-slide-jump-table.pptx"),   // PowerPoint, slide jumps, table
        corpus("google-slides-merged-tables.pptx"),    // Google Slides, notes without back links
        corpus("libreoffice-70-two-masters-custom-size.pptx"),
        corpus("pptxgenjs-generated-16x9.pptx"),       // chart with workbook, zip directories
        corpus("chartex-waterfall.pptx"),
        corpus("video-mp4.pptx"),
        corpus("audio-mp3.pptx"),
        corpus("svg-images.pptx"),
        corpus("custom-size-tiny-smartart.pptx"),
        corpus("ole-in-layout-2-masters.pptx"),
        corpus("comments-legacy-ole-gradient-master.pptx"),
        corpus("legacy-sample-notes.ppt"),             // through LibreOffice
    };
    // One term per source, in list order: 6 + 4 + 2 + 4 + 1 + 1 + 1 + 1 + 1 + 3 + 11 + 2 = 37
    // slides, the legacy file's two included.
    const int expectedSlides = 6 + 4 + 2 + 4 + 1 + 1 + 1 + 1 + 1 + 3 + 11 + 2;
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep source formatting" : "destination formatting");
        TempFolder folder;
        Engine engine(folder);
        const auto output = folder / "Combined.pptx";
        const fixtures::MergeRun run = merge(engine, sources, output, keep);
        // The merge's own count, the sldId list, the Slides property in app.xml and an independent
        // reader's page count must all equal 37 in both modes.
        EXPECT_EQ(run.slides, expectedSlides);
        // The PptxGenJS deck itself gives two shapes of one slide the same id; the copy does not.
        EXPECT_TRUE(validPackage(output));
        Written written(output);
        EXPECT_EQ(static_cast<int>(written.slides().size()), expectedSlides);
        EXPECT_EQ(written.appValue("Slides"), std::to_string(expectedSlides));
        // Several producers' decks together, opened by an independent reader.
        EXPECT_EQ(fixtures::libreOfficePages(output), std::optional<int>(expectedSlides));
    }
}

TEST(SlidePasteTest, DestinationFormattingPutsSlidesOnTheOutputsLayoutOfTheSameKind)
{
    TempFolder folder;
    Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    // Destination formatting: the slides of both sources are placed on the output's own design.
    merge(engine, {corpus("hyperlinks-slide-jump-table.pptx"), corpus("themes-7-masters-gradient-texture-bg.pptx")}, output, false);
    EXPECT_TRUE(validPackage(output));
    Written written(output);
    EXPECT_EQ(written.partsIn("/ppt/slideMasters/").size(), 1u); // no source design came along
    const auto sourcePackage = Package::open(SourceFile::capture(corpus("hyperlinks-slide-jump-table.pptx")), std::make_shared<ArchiveCache>());
    // The source is merged first, so its slide i is the output's slide i; that is what lets
    // sourceSlides[i] be paired with slides[i].
    const auto sourceSlides = Written(corpus("hyperlinks-slide-jump-table.pptx")).slides();
    const auto slides = written.slides();
    for (std::size_t i = 0; i < sourceSlides.size(); ++i) {
        // Reads the type attribute of the layout named by the slide's first slideLayout
        // relationship; an untyped layout gives an empty string.
        auto layoutType = [](const Package& package, const std::string& slide) {
            const Relationship* layout = package.rels(slide).firstOfType(reltype::slideLayout);
            return std::string(package.readXml(layout->target).document_element().attribute("type").value());
        };
        const std::string sourceType = layoutType(*sourcePackage, sourceSlides[i]);
        // Only these four layout kinds must map onto an output layout of the same kind; slides on
        // other kinds are not checked.
        if (sourceType == "title" || sourceType == "obj" || sourceType == "titleOnly" || sourceType == "blank")
            EXPECT_EQ(layoutType(*written.package, slides[i]), sourceType) << slides[i];
    }
}

TEST(SlidePasteTest, KeepSourceFormattingImportsOnlyUsedLayoutsAndEachDesignOnce)
{
    TempFolder folder;
    Engine engine(folder);
    const auto once = folder / "Once.pptx";
    // The single-source merge is the baseline: adding the same deck again and its twin must add
    // slides but no masters, layouts or media.
    merge(engine, {corpus("show-basic.ppsx")}, once, true);
    const auto twice = folder / "Twice.pptx";
    // The same deck twice and a twin deck with the same design.
    merge(engine, {corpus("show-basic.ppsx"), corpus("show-basic.ppsx"), corpus("show-macro-enabled.ppsm")}, twice, true);
    EXPECT_TRUE(validPackage(once));
    EXPECT_TRUE(validPackage(twice));
    const Written first(once);
    const Written second(twice);
    EXPECT_EQ(second.partsIn("/ppt/slideMasters/").size(), first.partsIn("/ppt/slideMasters/").size());
    EXPECT_EQ(second.partsIn("/ppt/slideLayouts/").size(), first.partsIn("/ppt/slideLayouts/").size());
    EXPECT_EQ(second.partsIn("/ppt/media/").size(), first.partsIn("/ppt/media/").size());
    // Each of the three sources has three slides, so the second output holds three times the
    // baseline's slides.
    EXPECT_EQ(second.slides().size(), 3 * first.slides().size());
    // Only the layouts the three slides use came along, not the source's eleven.
    EXPECT_LT(first.partsIn("/ppt/slideLayouts/").size(), 9u + 11u);

    // Merged twice, the copies of a slide still have their own ids.
    std::set<std::string> creationIds;
    // Slides without a p14 creationId are skipped. For the others, insert reports false in .second
    // when the id is already taken, so any two copies sharing one fail.
    for (const std::string& slide : second.slides()) {
        const pugi::xml_document xml = second.package->readXml(slide);
        if (pugi::xml_node creation = Xml::descendant(xml.document_element(), ns::p14, "creationId"))
            EXPECT_TRUE(creationIds.insert(creation.attribute("val").value()).second) << slide;
    }
}

TEST(SlidePasteTest, IdenticalMediaIsStoredOnceAndCopiedRaw)
{
    TempFolder folder;
    Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    // The same video deck twice in destination mode; identical media must not be stored a second
    // time, so the media folder matches the source's.
    merge(engine, {corpus("video-mp4.pptx"), corpus("video-mp4.pptx")}, output, false);
    EXPECT_TRUE(validPackage(output));
    const Written written(output);
    const Written source(corpus("video-mp4.pptx"));
    EXPECT_EQ(written.partsIn("/ppt/media/").size(), source.partsIn("/ppt/media/").size());

    // The video's compressed bytes are those of the source.
    auto stat = [](const std::filesystem::path& path, const std::string& suffix) {
        // Opens the archive with libzip and returns the stat of the last entry whose name is
        // longer than `suffix` and ends with it. With no match, every field stays zero.
        // zip_discard closes the archive without writing anything.
        int code = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
        zip_stat_t found{};
        for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
            zip_stat_t st;
            zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
            const std::string name = st.name;
            if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
                found = st;
        }
        zip_discard(zip);
        return found;
    };
    const zip_stat_t before = stat(corpus("video-mp4.pptx"), ".mp4");
    const zip_stat_t after = stat(output, ".mp4");
    // The same method, compressed size and CRC show that the entry's compressed stream was copied
    // over, rather than inflated and compressed again.
    EXPECT_EQ(after.comp_method, before.comp_method);
    EXPECT_EQ(after.comp_size, before.comp_size);
    EXPECT_EQ(after.crc, before.crc);
}

TEST(SlidePasteTest, NotesHiddenSlidesAndSectionsComeAlong)
{
    TempFolder folder;
    Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    // Sections in the second source; notes in all three; hidden slides in the second.
    merge(engine, {corpus("google-slides-merged-tables.pptx"), corpus("widescreen-16x9-sections-hidden-smartart.pptx"),
                   corpus("master-backgrounds-picture-solid.pptx")},
          output, false);
    EXPECT_TRUE(validPackage(output));
    const Written written(output);
    // Every notes page of the three sources survives, 4 + 17 + 3 = 24, and they share the single
    // notes master checked next.
    EXPECT_EQ(written.appValue("Notes"), std::to_string(4 + 17 + 3));
    EXPECT_EQ(written.appValue("HiddenSlides"), "3");
    EXPECT_EQ(written.partsIn("/ppt/notesMasters/").size(), 1u);

    std::vector<std::string> names;
    // ElementsAre demands exactly these three p14 section names in this order. The first and third
    // names equal their file stems, while the middle one is a section name carried from the second
    // source.
    for (pugi::xml_node section : Xml::descendants(written.presentation.document_element(), ns::p14, "section"))
        names.emplace_back(section.attribute("name").value());
    EXPECT_THAT(names, ::testing::ElementsAre("google-slides-merged-tables", "Core layouts", "master-backgrounds-picture-solid"));
}

TEST(SlidePasteTest, SlideJumpsFollowTheirTargetOrLeaveTheTextBehind)
{
    TempFolder folder;
    Engine engine(folder);
    // The whole deck: every jump finds its slide in the output.
    const auto whole = folder / "Whole.pptx";
    // The five-slide deck merged twice: a jump on one of the first five output slides must land in
    // the first five, and one from the second copy in the second copy.
    merge(engine, {corpus("pandoc-toc-slide-links.pptx"), corpus("pandoc-toc-slide-links.pptx")}, whole, false);
    EXPECT_TRUE(validPackage(whole));
    const Written all(whole);
    const auto slides = all.slides();
    for (std::size_t i = 0; i < slides.size(); ++i) {
        for (const Relationship* jump : all.package->rels(slides[i]).ofType(reltype::slide)) {
            // Jumps of the second copy land in the second copy.
            const auto target = std::find(slides.begin(), slides.end(), jump->target);
            ASSERT_NE(target, slides.end());
            EXPECT_EQ(i < 5, target - slides.begin() < 5) << slides[i] << " -> " << jump->target;
        }
    }

    // Only the first slide: its jumps have nowhere to go and are removed, the text stays.
    auto application = engine.backend.createApplication();
    auto output = application->Presentations()->Add(true);
    auto source = application->Presentations()->Open(corpus("pandoc-toc-slide-links.pptx").string(), true);
    source->Slides()->Item(1)->Copy();
    output->Slides()->Paste();
    const auto partial = folder / "Partial.pptx";
    output->SaveAs(partial.string());
    EXPECT_TRUE(validPackage(partial));
    const Written one(partial);
    const std::string slide = one.slides().front();
    // The first slide's jump targets are not in this output, so its slide relationships are
    // removed while its text stays identical to the source's.
    EXPECT_TRUE(one.package->rels(slide).ofType(reltype::slide).empty());
    const Written original(corpus("pandoc-toc-slide-links.pptx"));
    EXPECT_EQ(one.slideText(slide), original.slideText(original.slides().front()));
    // The hlinksldjump action must go as well, not only the relationship it would use.
    EXPECT_THAT(one.package->readBytes(slide), ::testing::Not(HasSubstr("hlinksldjump")));

    // Pasting a target slide later brings its jump back to life.
    source->Slides()->Item(3)->Copy();
    // Slide 3 is one of the first slide's jump targets, so pasting it must restore a slide
    // relationship. The check reuses `slide`, which assumes the first slide keeps its part name
    // across the second save.
    output->Slides()->Paste();
    output->SaveAs(partial.string());
    EXPECT_TRUE(validPackage(partial));
    EXPECT_FALSE(Written(partial).package->rels(slide).ofType(reltype::slide).empty());
}

TEST(SlidePasteTest, CustomShowsCommentsAndMacrosAreCarried)
{
    TempFolder folder;
    Engine engine(folder);
    const auto macros = folder / "Combined.pptm";
    // Two copies each of a commented deck and a macro deck in keep mode, written with a .pptm
    // name.
    merge(engine, {corpus("comments-legacy-ole-gradient-master.pptx"), corpus("custshow-vba-audio-actions.pptm"),
                   corpus("comments-legacy-ole-gradient-master.pptx"), corpus("custshow-vba-audio-actions.pptm")},
          macros, true);
    EXPECT_TRUE(validPackage(macros));
    const Written written(macros);
    // One show per copy of the source, links renumbered to their copy's show.
    const auto shows = Xml::descendants(written.presentation.document_element(), ns::presentationML, "custShow");
    // One custom show per copy of the macro deck; distinct names are what lets each copy's show
    // links be renumbered to its own show.
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_STRNE(shows[0].attribute("name").value(), shows[1].attribute("name").value());
    // Comment authors are merged by name: the second copy adds none.
    const pugi::xml_document authors = written.package->readXml("/ppt/commentAuthors.xml");
    const Written source(corpus("comments-legacy-ole-gradient-master.pptx"));
    const pugi::xml_document sourceAuthors = source.package->readXml("/ppt/commentAuthors.xml");
    // Authors are merged by name, so the second copy of the commented deck adds none and the count
    // equals the source's.
    EXPECT_EQ(Xml::descendants(authors.document_element(), ns::presentationML, "cmAuthor").size(),
              Xml::descendants(sourceAuthors.document_element(), ns::presentationML, "cmAuthor").size());
    // Comment parts are per slide, so they double with the two copies.
    EXPECT_EQ(written.partsIn("/ppt/comments/").size(), 2 * source.partsIn("/ppt/comments/").size());
    EXPECT_EQ(fixtures::readZip(macros).count("ppt/vbaProject.bin"), 1u);

    const auto plain = folder / "Combined.pptx";
    // The macro deck alone, destination mode, written with a .pptx name: here the VBA project part
    // must not appear.
    merge(engine, {corpus("custshow-vba-audio-actions.pptm")}, plain, false);
    EXPECT_TRUE(validPackage(plain));
    EXPECT_EQ(fixtures::readZip(plain).count("ppt/vbaProject.bin"), 0u);
}

TEST(SlidePasteTest, CommentMarkersMoveWithASlideCentredOnAWiderOne)
{
    TempFolder folder;
    Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    // 4:3 slides centred on 16:9 ones of the same height: 1524000 EMU, 960 master units, to the right.
    merge(engine, {corpus("video-mp4.pptx"), corpus("comments-legacy-ole-gradient-master.pptx")}, output, true);
    EXPECT_TRUE(validPackage(output));
    // Collects every comment marker position from all comment parts and sorts them, so the
    // comparison ignores part names and order.
    auto positions = [](const Written& deck) {
        std::vector<std::pair<long long, long long>> found;
        for (const std::string& part : deck.partsIn("/ppt/comments/")) {
            const pugi::xml_document comments = deck.package->readXml(part);
            for (pugi::xml_node position : Xml::descendants(comments.document_element(), ns::presentationML, "pos"))
                found.emplace_back(position.attribute("x").as_llong(), position.attribute("y").as_llong());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    auto expected = positions(Written(corpus("comments-legacy-ole-gradient-master.pptx")));
    ASSERT_FALSE(expected.empty());
    // 1524000 EMU over 960 units is 1587.5 EMU per unit; only x moves, since both decks have the
    // same height.
    for (auto& [x, y] : expected)
        x += 960;
    EXPECT_EQ(positions(Written(output)), expected);
}

TEST(SlidePasteTest, UnknownPartsAndEmbeddedFontsAreCopiedNotDropped)
{
    TempFolder folder;
    // Builds a one-slide deck carrying an add-in part unknown to the merge, with its own
    // relationship to a binary part, plus an embedded font named from presentation.xml. Each of
    // these gets a content type.
    auto entries = fixtures::minimalPresentation();
    const std::string R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    entries["ppt/slides/_rels/slide1.xml.rels"].insert(
        entries["ppt/slides/_rels/slide1.xml.rels"].find("</Relationships>"),
        "<Relationship Id=\"rId7\" Type=\"http://example.com/relationships/addinData\" Target=\"../addin/data1.xml\"/>");
    entries["ppt/addin/data1.xml"] = "<data xmlns=\"urn:example\">payload</data>";
    entries["ppt/addin/_rels/data1.xml.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://example.com/relationships/blob\" Target=\"blob.bin\"/></Relationships>";
    // The explicit length keeps exactly ten bytes, control bytes included.
    entries["ppt/addin/blob.bin"] = std::string("\x01\x02\x03 binary", 10);
    entries["ppt/fonts/font1.fntdata"] = "font bytes";
    entries["ppt/_rels/presentation.xml.rels"].insert(entries["ppt/_rels/presentation.xml.rels"].find("</Relationships>"),
                                                      "<Relationship Id=\"rId8\" Type=\"" + R + "font\" Target=\"fonts/font1.fntdata\"/>");
    entries["ppt/presentation.xml"].insert(entries["ppt/presentation.xml"].find("</p:presentation>"),
                                           "<p:embeddedFontLst><p:embeddedFont><p:font typeface=\"Fixture Sans\"/>"
                                           "<p:regular r:id=\"rId8\"/></p:embeddedFont></p:embeddedFontLst>");
    std::string& types = entries["[Content_Types].xml"];
    types.insert(types.find("</Types>"), "<Default Extension=\"bin\" ContentType=\"application/x-example\"/>"
                                         "<Default Extension=\"fntdata\" ContentType=\"application/x-fontdata\"/>"
                                         "<Override PartName=\"/ppt/addin/data1.xml\" ContentType=\"application/x-example+xml\"/>");
    fixtures::writeZip(folder / "addin.pptx", fixtures::items(entries));

    Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    // The same deck twice in destination mode; neither the unknown parts nor the font may be
    // dropped.
    merge(engine, {folder / "addin.pptx", folder / "addin.pptx"}, output, false);
    EXPECT_TRUE(validPackage(output));
    const Written written(output);
    const auto slides = written.slides();
    ASSERT_EQ(slides.size(), 2u);
    std::set<std::string> copies;
    for (const std::string& slide : slides) {
        const Relationship* addin = written.package->rels(slide).firstOfType("http://example.com/relationships/addinData");
        ASSERT_NE(addin, nullptr);
        // Each slide must reach its own add-in copy, with the relationship chain down to the blob
        // rebuilt and the bytes unchanged.
        copies.insert(addin->target);
        EXPECT_EQ(written.package->readBytes(addin->target), "<data xmlns=\"urn:example\">payload</data>");
        const Relationship* blob = written.package->rels(addin->target).firstOfType("http://example.com/relationships/blob");
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(written.package->readBytes(blob->target), std::string("\x01\x02\x03 binary", 10));
    }
    EXPECT_EQ(copies.size(), 2u); // each slide has its own copy
    // The same font from two sources is listed only once.
    const auto fonts = Xml::descendants(written.presentation.document_element(), ns::presentationML, "embeddedFont");
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_STREQ(Xml::child(fonts[0], ns::presentationML, "font").attribute("typeface").value(), "Fixture Sans");
}

TEST(SlidePasteTest, ModernCommentsAndTableStylesFollowTheirSlides)
{
    TempFolder folder;
    auto entries = fixtures::minimalPresentation();
    const std::string p188 = "http://schemas.microsoft.com/office/powerpoint/2018/8/main";
    const std::string pc = "http://schemas.microsoft.com/office/powerpoint/2013/main/command";
    const std::string author = "{8C9D2A41-1B3F-4E55-9A0C-2F6B7D1E3C44}";
    std::string& slide = entries["ppt/slides/slide1.xml"];
    // The slide gets p14 creationId 1234. The modern comment part below anchors to that creation
    // id and to slide id 256, so validPackage checks that each copy's anchor was moved to its own
    // slide.
    slide.insert(slide.find("</p:cSld>"), "<p:extLst><p:ext uri=\"{BB962C8B-B14F-4D97-AF65-F5344CB8AC3E}\"><p14:creationId "
                                          "xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\" val=\"1234\"/>"
                                          "</p:ext></p:extLst>");
    entries["ppt/slides/_rels/slide1.xml.rels"].insert(
        entries["ppt/slides/_rels/slide1.xml.rels"].find("</Relationships>"),
        "<Relationship Id=\"rId5\" Type=\"http://schemas.microsoft.com/office/2018/10/relationships/comments\" "
        "Target=\"../comments/modernComment_100_4D2.xml\"/>");
    entries["ppt/comments/modernComment_100_4D2.xml"] =
        "<p188:cmLst xmlns:p188=\"" + p188 + "\" xmlns:pc=\"" + pc + "\"><p188:cm id=\"{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}\" "
        "authorId=\"" + author + "\" created=\"2024-01-01T00:00:00.000\"><pc:sldMkLst><pc:docMk/><pc:sldMk cId=\"1234\" "
        "sldId=\"256\"/></pc:sldMkLst><p188:txBody><a:bodyPr xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"/>"
        "</p188:txBody></p188:cm></p188:cmLst>";
    // A modern authors part with one author, tied to the presentation by rId9 and matched by the
    // comment's authorId.
    entries["ppt/authors.xml"] = "<p188:authorLst xmlns:p188=\"" + p188 + "\"><p188:author id=\"" + author
        + "\" name=\"Ann Example\" initials=\"AE\" userId=\"Ann Example\" providerId=\"None\"/></p188:authorLst>";
    entries["ppt/_rels/presentation.xml.rels"].insert(
        entries["ppt/_rels/presentation.xml.rels"].find("</Relationships>"),
        "<Relationship Id=\"rId9\" Type=\"http://schemas.microsoft.com/office/2018/10/relationships/authors\" Target=\"authors.xml\"/>");
    std::string& types = entries["[Content_Types].xml"];
    types.insert(types.find("</Types>"), "<Override PartName=\"/ppt/comments/modernComment_100_4D2.xml\" "
                                         "ContentType=\"application/vnd.ms-powerpoint.comments+xml\"/><Override "
                                         "PartName=\"/ppt/authors.xml\" ContentType=\"application/vnd.ms-powerpoint.authors+xml\"/>");
    fixtures::writeZip(folder / "commented.pptx", fixtures::items(entries));

    Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    // Two copies of the commented deck with another deck between them, in keep mode.
    merge(engine, {folder / "commented.pptx", corpus("google-slides-merged-tables.pptx"), folder / "commented.pptx"}, output, true);
    EXPECT_TRUE(validPackage(output)); // each comment part is anchored to its own slide's id and creation id
    const Written written(output);
    // Each copy gets its own modern comment part, while the author they share is stored once.
    EXPECT_EQ(written.partsIn("/ppt/comments/modernComment_").size(), 2u);
    const pugi::xml_document authors = written.package->readXml("/ppt/authors.xml");
    EXPECT_EQ(Xml::descendants(authors.document_element(), ns::p188, "author").size(), 1u);

    // The custom table style of the Google Slides tables came along.
    std::set<std::string> styles;
    // Every tableStyleId on a slide must resolve to a tblStyle in the output; `tables` ensures
    // that some were actually checked.
    const pugi::xml_document tableStyles = written.package->readXml("/ppt/tableStyles.xml");
    for (pugi::xml_node style : Xml::descendants(tableStyles.document_element(), ns::drawingML, "tblStyle"))
        styles.insert(style.attribute("styleId").value());
    std::size_t tables = 0;
    for (const std::string& slidePart : written.slides()) {
        const pugi::xml_document xml = written.package->readXml(slidePart);
        for (pugi::xml_node id : Xml::descendants(xml.document_element(), ns::drawingML, "tableStyleId")) {
            EXPECT_TRUE(styles.count(id.text().get())) << id.text().get();
            ++tables;
        }
    }
    EXPECT_GT(tables, 0u);
}

TEST(SlidePasteTest, DamagedPartsCostTheirSlideOrTheirNotesNotTheOutput)
{
    TempFolder folder;
    auto entries = fixtures::readZip(corpus("google-slides-merged-tables.pptx"));
    // Halving the entry leaves the notes master as ill-formed XML, which should cost the notes,
    // not the slides.
    entries["ppt/notesMasters/notesMaster1.xml"].resize(entries["ppt/notesMasters/notesMaster1.xml"].size() / 2); // cut short
    std::vector<fixtures::ZipItem> items;
    for (const auto& [name, data] : entries)
        items.push_back({name, data});
    fixtures::writeZip(folder / "broken-notes-master.pptx", items);

    entries = fixtures::readZip(corpus("hyperlinks-slide-jump-table.pptx"));
    Written original(corpus("hyperlinks-slide-jump-table.pptx"));
    // Part names start with '/' and zip entry names do not, so substr(1) turns the second slide's
    // part name into its entry key.
    const std::string second = original.slides()[1].substr(1);
    entries[second].resize(entries[second].size() / 2);
    items.clear();
    for (const auto& [name, data] : entries)
        items.push_back({name, data});
    fixtures::writeZip(folder / "broken-slide.pptx", items);

    Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    const fixtures::MergeRun run = merge(engine, {folder / "broken-notes-master.pptx", folder / "broken-slide.pptx"}, output, true);
    // Four slides from the first source and five of the second's six: only the damaged slide is
    // lost.
    EXPECT_EQ(run.slides, 4 + 5); // every slide but the damaged one
    ASSERT_FALSE(run.errors.empty());
    // The first error names both the source file and the damaged slide's part, so a user can find
    // it.
    EXPECT_THAT(run.errors.front(), HasSubstr("broken-slide.pptx"));
    EXPECT_THAT(run.errors.front(), HasSubstr(original.slides()[1]));
    EXPECT_TRUE(validPackage(output));
    const Written written(output);
    // Notes pages need a usable notes master; with none, all notes pages are left out and the
    // count drops to zero.
    EXPECT_EQ(written.appValue("Notes"), "0"); // the notes pages had no usable notes master
    EXPECT_TRUE(written.partsIn("/ppt/notesSlides/").empty());
}

// Writes `entries` as the deck `name` in `folder`, merges it alone with
// destination formatting, and checks that its one slide came into a valid package.
Written mergedAlone(const TempFolder& folder, const std::map<std::string, std::string>& entries, const std::string& name)
{
    const auto source = folder / name;
    fixtures::writeZip(source, fixtures::items(entries));
    Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    const fixtures::MergeRun run = merge(engine, {source}, output, false);
    // EXPECT rather than ASSERT, so the package is still returned for the caller's own checks.
    EXPECT_EQ(run.slides, 1);
    EXPECT_TRUE(validPackage(output));
    return Written(output);
}

// A notes page's notes master is checked with the notes before anything is
// copied; a notes master the slide links to itself is not. When that one has
// no theme, or its theme is not well-formed XML, the slide loses the link and
// still comes in whole.
TEST(SlidePasteTest, ASlidesOwnLinkToANotesMasterWithoutAUsableThemeIsDropped)
{
    const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
    const struct {
        const char* name;
        std::string theme; // empty: the theme part is missing
    } cases[] = {
        {"theme missing", ""},
        {"theme not well-formed",
         declaration + R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Notes"><a:themeElements>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        auto entries = fixtures::minimalPresentation();
        const std::string R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
        // A notes master whose only relationship names theme2.xml; whether that theme exists and
        // parses is what the two cases vary.
        entries["ppt/notesMasters/notesMaster1.xml"] = declaration
            + R"(<p:notesMaster xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
              R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>)"
              R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/></p:spTree></p:cSld>)"
              R"(<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" )"
              R"(accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/></p:notesMaster>)";
        entries["ppt/notesMasters/_rels/notesMaster1.xml.rels"] = declaration
            + R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            + R"(<Relationship Id="rId1" Type=")" + R + R"(theme" Target="../theme/theme2.xml"/></Relationships>)";
        std::string& types = entries.at("[Content_Types].xml");
        // rfind finds the closing tag at the end, so the override lands inside the Types element.
        types.insert(types.rfind("</Types>"),
                     R"(<Override PartName="/ppt/notesMasters/notesMaster1.xml" )"
                     R"(ContentType="application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml"/>)");
        if (!c.theme.empty()) {
            entries["ppt/theme/theme2.xml"] = c.theme;
            types.insert(types.rfind("</Types>"),
                         R"(<Override PartName="/ppt/theme/theme2.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>)");
        }
        std::string& slideRels = entries.at("ppt/slides/_rels/slide1.xml.rels");
        // rId9 is the slide's own link to the notes master; in both cases the output slide must
        // lose it and no notes master part may be copied.
        slideRels.insert(slideRels.rfind("</Relationships>"),
                         R"(<Relationship Id="rId9" Type=")" + R + R"(notesMaster" Target="../notesMasters/notesMaster1.xml"/>)");
        const Written written = mergedAlone(folder, entries, "notes-master-link.pptx");
        ASSERT_EQ(written.slides().size(), 1u);
        EXPECT_EQ(written.package->rels(written.slides().front()).firstOfType(reltype::notesMaster), nullptr);
        EXPECT_TRUE(written.partsIn("/ppt/notesMasters/").empty());
    }
}

// A notes page cannot be shown without a notes master. One of a deck that has
// none stays behind, and so does the picture it shows.
TEST(SlidePasteTest, NotesWithoutANotesMasterStayBehindWithTheirPictures)
{
    TempFolder folder;
    auto entries = fixtures::minimalPresentation();
    const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
    const std::string R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // A notes page showing a picture through rId1, and pointing back at its slide; the deck has no
    // notes master.
    entries["ppt/notesSlides/notesSlide1.xml"] = declaration
        + R"(<p:notes xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
          R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
          R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>)"
          R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)"
          R"(<p:pic><p:nvPicPr><p:cNvPr id="2" name="Picture"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>)"
          R"(<p:blipFill><a:blip r:embed="rId1"/></p:blipFill><p:spPr/></p:pic></p:spTree></p:cSld></p:notes>)";
    entries["ppt/notesSlides/_rels/notesSlide1.xml.rels"] = declaration
        + R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        + R"(<Relationship Id="rId1" Type=")" + R + R"(image" Target="../media/image1.png"/>)"
        + R"(<Relationship Id="rId2" Type=")" + R + R"(slide" Target="../slides/slide1.xml"/></Relationships>)";
    entries["ppt/media/image1.png"] = "\x89PNG\r\n\x1a\n";
    std::string& slideRels = entries.at("ppt/slides/_rels/slide1.xml.rels");
    slideRels.insert(slideRels.rfind("</Relationships>"),
                     R"(<Relationship Id="rId9" Type=")" + R + R"(notesSlide" Target="../notesSlides/notesSlide1.xml"/>)");
    std::string& types = entries.at("[Content_Types].xml");
    types.insert(types.rfind("</Types>"),
                 R"(<Default Extension="png" ContentType="image/png"/>)"
                 R"(<Override PartName="/ppt/notesSlides/notesSlide1.xml" )"
                 R"(ContentType="application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml"/>)");
    // Neither the notes page nor the picture reached only through it may appear in the output.
    const Written written = mergedAlone(folder, entries, "notes-without-master.pptx");
    EXPECT_TRUE(written.partsIn("/ppt/notesSlides/").empty());
    EXPECT_TRUE(written.partsIn("/ppt/media/").empty());
}

TEST(SlidePasteTest, TheFirstSourceSetsTheSlideSize)
{
    TempFolder folder;
    Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    // The A4 deck comes first, so 9906000 x 6858000 and type A4 become the output's slide size,
    // and the deck after it is fitted to that.
    merge(engine, {corpus("a4-size-notes-hyperlinks.pptx"), corpus("hyperlinks-slide-jump-table.pptx")}, output, false);
    EXPECT_TRUE(validPackage(output));
    const Written written(output);
    const pugi::xml_node size = Xml::child(written.presentation.document_element(), ns::presentationML, "sldSz");
    EXPECT_STREQ(size.attribute("cx").value(), "9906000");
    EXPECT_STREQ(size.attribute("cy").value(), "6858000");
    EXPECT_STREQ(size.attribute("type").value(), "A4");
    // Our own layouts were drawn anew for that size: nothing sticks out on the right.
    for (const std::string& layout : written.partsIn("/ppt/slideLayouts/")) {
        const pugi::xml_document xml = written.package->readXml(layout);
        for (pugi::xml_node offset : Xml::descendants(xml.document_element(), ns::drawingML, "off")) {
            // Takes the element after each a:off as its a:ext, so a frame's right edge is x + cx.
            const pugi::xml_node extent = offset.next_sibling();
            EXPECT_LE(offset.attribute("x").as_llong() + extent.attribute("cx").as_llong(), 9906000) << layout;
        }
    }
}

TEST(SlidePasteTest, PasteWithoutCopyAndForeignDesignsFail)
{
    TempFolder folder;
    Engine engine(folder);
    auto output = engine.application->Presentations()->Add(true);
    // Paste with nothing copied throws AutomationError.
    EXPECT_THROW(output->Slides()->Paste(), AutomationError);
    auto source = engine.open(corpus("show-basic.ppsx"));
    source->Slides()->Item(1)->Copy();
    auto pasted = output->Slides()->Paste();
    // Colours of another design cannot be forced onto a slide: the design carries them.
    EXPECT_THROW(pasted->SetColorScheme(source->Slides()->Item(1)->ColorScheme()), AutomationError);
    // Once the pasted slide takes the source slide's design, the same colour scheme is accepted.
    pasted->SetDesign(source->Slides()->Item(1)->Design());
    EXPECT_NO_THROW(pasted->SetColorScheme(source->Slides()->Item(1)->ColorScheme()));
}

TEST(SlidePasteTest, AThousandSmallSourcesStayWithinFewOpenFiles)
{
    TempFolder folder;
    auto entries = fixtures::minimalPresentation();
    std::vector<std::filesystem::path> sources;
    // A thousand one-slide decks, each written to its own file.
    for (int i = 0; i < 1000; ++i) {
        // Each deck has a picture of its own, so every source stays referenced until the save.
        auto deck = entries;
        deck["ppt/media/image1.png"] = "picture " + std::to_string(i);
        deck["ppt/slides/_rels/slide1.xml.rels"].insert(
            deck["ppt/slides/_rels/slide1.xml.rels"].find("</Relationships>"),
            "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
            "Target=\"../media/image1.png\"/>");
        deck["[Content_Types].xml"].insert(deck["[Content_Types].xml"].find("</Types>"),
                                           "<Default Extension=\"png\" ContentType=\"image/png\"/>");
        sources.push_back(folder / ("deck" + std::to_string(i) + ".pptx"));
        fixtures::writeZip(sources.back(), fixtures::items(deck));
    }
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit low = saved;
    // Only the soft limit is lowered, to 128 open files, far fewer than the 1000 sources. Holding
    // every source archive open until the save would exceed it.
    low.rlim_cur = 128;
    setrlimit(RLIMIT_NOFILE, &low);
    Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    fixtures::MergeRun run;
    // EXPECT_NO_THROW catches any exception, so the next line always restores the limit; an ASSERT
    // here would return first and leave it lowered.
    EXPECT_NO_THROW(run = merge(engine, sources, output, false));
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(run.slides, 1000);
    EXPECT_TRUE(validPackage(output));
    // Each picture's bytes differ, so none are stored once for several slides: exactly 1000 media
    // parts.
    EXPECT_EQ(Written(output).partsIn("/ppt/media/").size(), 1000u);
}

// One row of the fidelity table: a group of corpus decks merged in one mode and
// judged slide by slide by render-compare in the same mode (keep: pictures of the
// pages, dest: their text).
struct RenderCase {
    // Also the test name, through the generator in INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // Both the merge mode and the mode render-compare judges in.
    bool keep;
    // Merged in this order, so the first deck sets the output's slide size.
    std::vector<const char*> decks;
};

// Lets gtest name a failing row by its name instead of dumping the struct.
void PrintTo(const RenderCase& row, std::ostream* out)
{
    *out << row.name;
}

// Merges the row's decks and returns render-compare's exit status and report.
std::pair<int, std::string> renderCompare(const RenderCase& row)
{
    // Every deck is a corpus path, judged against the merged output in the row's order.
    std::vector<std::filesystem::path> sources;
    for (const char* deck : row.decks)
        sources.push_back(corpus(deck));
    TempFolder folder;
    Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    merge(engine, sources, output, row.keep);
    // Returns render-compare's exit status and report; a status of 0 means every slide passed.
    return runRenderCompare(output, sources, row.keep);
}

class RendersLikeTheSources : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RendersLikeTheSources, EverySlide)
{
    // The report is printed only on failure, so it shows which slides were judged bad.
    const auto [status, report] = renderCompare(GetParam());
    EXPECT_EQ(status, 0) << report;
}

// Each row name becomes a test name, so it must be unique and use only letters, digits and
// underscores.
const RenderCase renderCases[] = {
    {"KeepMixedProducers", true,
     {"hyperlinks-slide-jump-table.pptx", "charts-31-types-xlsx.pptx", "google-slides-merged-tables.pptx", "show-basic.ppsx"}},
    // On our own design: subtitles, dates of two lines, text in table cells and
    // narrow boxes that must break as in the source, charts, pictures, slides of
    // other sizes fitted.
    {"DestMixedProducers", false,
     {"google-slides-merged-tables.pptx", "macro-vba-ole-attachments.pptm", "show-basic.ppsx",
      "backgrounds-gradient-texture-picture.pptx", "svg-images.pptx", "chart-external-data-link.pptx",
      "hyperlinks-slide-jump-table.pptx", "custshow-vba-audio-actions.pptm", "pptxgenjs-generated-16x9.pptx",
      "libreoffice-70-two-masters-custom-size.pptx"}},
    // Charts written by Office 2007 keep the look they have there once the output is no longer an Office 2007 file.
    {"KeepOffice2007Charts", true, {"hyperlinks-slide-jump-table.pptx", "charts-8-ole-masters-6.pptx"}},
    // Text outside placeholders keeps its own deck's defaults after a deck whose defaults are italic: table
    // cells keep the fonts and colours of their table style, text boxes the sizes and fonts of their deck.
    {"KeepTextDefaults", true, {"real-talk-ole-links.pptx", "ole-9-embeddings.pptx", "hyperlinks-slide-jump-table.pptx"}},
    // Slides fitted into another size: scaled uniformly and centred with their
    // layouts and masters, charts and tables, backgrounds filling the new slide.
    {"Fit4x3Into16x9", true,
     {"svg-images.pptx", "hyperlinks-slide-jump-table.pptx", "backgrounds-gradient-texture-picture.pptx",
      "google-slides-merged-tables.pptx"}},
    {"Fit16x9Into4x3", true,
     {"hyperlinks-slide-jump-table.pptx", "mac-2-masters-picture-bg.pptx", "chart-external-data-link.pptx",
      "master-backgrounds-picture-solid.pptx"}},
    {"FitIntoA4", true, {"a4-size-notes-hyperlinks.pptx", "themes-7-masters-gradient-texture-bg.pptx"}},
    {"FitSameShapeSmaller", true,
     {"pandoc-toc-slide-links.pptx", "audio-mp3.pptx", "chart-external-data-link.pptx", "ole-in-layout-2-masters.pptx"}},
    {"FitSameShapeLarger", true, {"audio-mp3.pptx", "pptxgenjs-generated-16x9.pptx", "pattern-gradient-bg-edited.pptx"}},
    // One slide each (tests/data/decks/make-fitting-decks.py): a stretched picture background keeps its aspect,
    // tiles of a background scale with the fit, paths drawn with guides keep following their shapes, a default
    // tab size and placeholder insets nothing sets are scaled.
    {"FitPictureBackground", true, {"fit-tiled-background.pptx", "fit-picture-background.pptx"}},
    {"FitTiledBackground", true, {"fit-guide-path-shapes.pptx", "fit-tiled-background.pptx"}},
    {"FitGuidePathShapes", true, {"fit-picture-background.pptx", "fit-guide-path-shapes.pptx"}},
    {"FitDefaultTabSize", true, {"fit-tiled-background.pptx", "fit-default-tab-size.pptx"}},
    {"FitPlaceholderInsets", true, {"fit-tiled-background.pptx", "fit-placeholder-insets.pptx"}},
    {"DestFitted", false,
     {"svg-images.pptx", "hyperlinks-slide-jump-table.pptx", "pptxgenjs-generated-16x9.pptx", "a4-size-notes-hyperlinks.pptx"}},
};

// Names each instance after its row rather than its index.
INSTANTIATE_TEST_SUITE_P(SlidePasteTest, RendersLikeTheSources, ::testing::ValuesIn(renderCases),
                         [](const ::testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

// The judge of fitted slides compares a page with its background as drawn;
// a merged deck that lost its picture backgrounds fails there.
TEST(RenderCompareTest, AFittedSlideThatLostItsBackgroundFails)
{
    const std::vector<std::filesystem::path> sources{corpus("hyperlinks-slide-jump-table.pptx"),
                                                     corpus("mac-2-masters-picture-bg.pptx")};
    TempFolder folder;
    Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    merge(engine, sources, output, true);
    // The untouched merge must pass first, so a failure later can only come from the removed
    // backgrounds.
    ASSERT_EQ(runRenderCompare(output, sources, true).first, 0);

    // Non-greedy, and '.' in std::regex's default grammar does not match a line break, so only a
    // background written on one line is removed.
    const std::regex background("<p:bg>.*?</p:bg>");
    std::map<std::string, std::string> entries = fixtures::readZip(output);
    for (auto& [name, bytes] : entries) {
        // Backgrounds are stripped wherever they may be drawn from: slides, layouts and masters.
        if (name.starts_with("ppt/slides/") || name.starts_with("ppt/slideLayouts/") || name.starts_with("ppt/slideMasters/"))
            bytes = std::regex_replace(bytes, background, "");
    }
    const auto withoutBackgrounds = folder / "Plain.pptx";
    fixtures::writeZip(withoutBackgrounds, fixtures::items(entries));
    const auto [status, report] = runRenderCompare(withoutBackgrounds, sources, true);
    EXPECT_NE(status, 0) << report;
    // The report has one tab-separated row per slide. With the first source's six slides ahead of
    // it, row 7 is the first slide of the second source and must be marked BAD.
    EXPECT_THAT(report, ::testing::ContainsRegex("\n7\t[^\n]*BAD")) << report;
}

} // namespace
} // namespace tavisk
