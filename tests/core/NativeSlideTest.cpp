/*
 * Tests slide backgrounds and shape visibility through the native backend. Each test opens fixture
 * decks or builds one from fixtures::minimalPresentation, then works on slides through the
 * automation objects or merges through mergeThroughSurface, and reads the saved package back. The
 * backgrounds helper gives each slide's own p:bg as serialized XML in presentation order. That
 * lets a merge result be compared with its sources' lists appended one after another.
 */
#include "EngineTestSupport.h"
#include "MergeDriver.h"
#include "PackageFixtures.h"

#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/Xml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace tavisk {
namespace {

using fixtures::Engine;
using fixtures::TempFolder;
using fixtures::validPackage;

std::shared_ptr<Package> read(const std::filesystem::path& path)
{
    // Opens the package with its own ArchiveCache, separate from the one the engine uses.
    return Package::open(SourceFile::capture(path), std::make_shared<ArchiveCache>());
}

// The p:bg of each slide in list order ("" for a slide that follows its master).
std::vector<std::string> backgrounds(const std::filesystem::path& path)
{
    auto package = read(path);
    const std::string main = package->mainPartName();
    const pugi::xml_document presentation = package->readXml(main);
    std::vector<std::string> list;
    // Walks the sldId entries in presentation.xml order and resolves each r:id through the main
    // part's relationships to its slide part.
    for (pugi::xml_node entry : Xml::descendants(presentation.document_element(), ns::presentationML, "sldId")) {
        const std::string slide = package->rels(main).byId(Xml::attribute(entry, ns::officeRels, "id").value())->target;
        const pugi::xml_document xml = package->readXml(slide);
        // Only the p:bg element is copied into a fresh document, so the rest of the slide plays no
        // part in the comparison.
        pugi::xml_document copy;
        if (pugi::xml_node bg = Xml::descendant(xml.document_element(), ns::presentationML, "bg"))
            copy.append_copy(bg);
        list.push_back(Xml::serialize(copy));
    }
    return list;
}

TEST(NativeSlideTest, BackgroundFillsReportTheirKind)
{
    TempFolder folder;
    Engine engine(folder);
    auto backgrounds = engine.open(fixtures::deckFile("backgrounds-gradient-texture-picture.pptx"));
    auto patterns = engine.open(fixtures::deckFile("pattern-gradient-bg-edited.pptx"));
    struct Case {
        std::shared_ptr<automation::Presentation> deck;
        int slide;
        std::int32_t type;
        bool follows;
    };
    // In every case the slide has its own background rather than following its master, and the
    // fill type names its kind.
    const Case cases[] = {
        {backgrounds, 2, automation::FillGradient, false},
        {backgrounds, 4, automation::FillTextured, false},
        {patterns, 2, automation::FillPatterned, false},
        {patterns, 3, automation::FillGradient, false},
        {patterns, 4, automation::FillPatterned, false},
    };
    for (const Case& c : cases) {
        auto slide = c.deck->Slides()->Item(c.slide);
        EXPECT_EQ(slide->FollowMasterBackground(), c.follows) << c.slide;
        EXPECT_EQ(slide->Background()->Fill()->Type(), c.type) << c.slide;
    }
    auto fill = patterns->Slides()->Item(2)->Background()->Fill();
    // A pattern fill reports a nonzero pattern and an RGB fore colour. The gradient has several
    // colours, and the texture is the deck's own rather than a preset.
    EXPECT_GT(fill->Pattern(), 0);
    EXPECT_EQ(fill->ForeColor()->Type(), automation::ColorTypeRGB);
    EXPECT_EQ(patterns->Slides()->Item(3)->Background()->Fill()->GradientColorType(), automation::GradientMultiColor);
    EXPECT_EQ(backgrounds->Slides()->Item(4)->Background()->Fill()->TextureType(), automation::TextureUserDefined);
}

TEST(NativeSlideTest, CarryingABackgroundOverLeavesThePastedCopyAsItWas)
{
    // Decks of one slide size each, so that no slide is fitted to another size.
    const std::vector<std::vector<const char*>> groups{
        {"pattern-gradient-bg-edited.pptx", "pandoc-slide-bg-image-notes.pptx"},
        {"backgrounds-gradient-texture-picture.pptx", "themes-7-masters-gradient-texture-bg.pptx"},
    };
    for (const auto& group : groups) {
        TempFolder folder;
        Engine engine(folder);
        std::vector<std::filesystem::path> sources;
        std::vector<std::string> expected;
        for (const char* name : group) {
            sources.push_back(fixtures::deckFile(name));
            const auto own = backgrounds(sources.back());
            expected.insert(expected.end(), own.begin(), own.end());
        }
        const auto output = folder / "Combined.pptx";
        // With the last argument true, backgrounds are carried over. Each output slide's p:bg must
        // match its source exactly and in the same order.
        fixtures::mergeThroughSurface(engine.backend, sources, output, true);
        EXPECT_TRUE(validPackage(output));
        EXPECT_EQ(backgrounds(output), expected) << group.front();
    }
}

TEST(NativeSlideTest, PastedSlidesFollowTheOutputsMasterBackground)
{
    TempFolder folder;
    Engine engine(folder);
    const auto source = fixtures::deckFile("pandoc-slide-bg-image-notes.pptx"); // pictures as slide backgrounds
    const auto output = folder / "Combined.pptx";
    // With the flag false, no pasted slide keeps its own p:bg.
    fixtures::mergeThroughSurface(engine.backend, {source}, output, false);
    EXPECT_TRUE(validPackage(output));
    for (const std::string& background : backgrounds(output))
        EXPECT_THAT(background, ::testing::Not(::testing::HasSubstr("p:bg"))) << background;
    // The background pictures no slide shows any more are not written.
    std::size_t sourceMedia = 0;
    std::size_t outputMedia = 0;
    for (const auto& [name, data] : fixtures::readZip(source))
        sourceMedia += name.rfind("ppt/media/", 0) == 0 ? 1 : 0;
    for (const auto& [name, data] : fixtures::readZip(output))
        outputMedia += name.rfind("ppt/media/", 0) == 0 ? 1 : 0;
    EXPECT_LT(outputMedia, sourceMedia);
}

// A damaged slide whose background picture names its layout relationship,
// not a picture: the pictures the set-aside background shows are left out,
// the layout stays.
TEST(NativeSlideTest, ASetAsideBackgroundTakesOnlyPicturesAlong)
{
    TempFolder folder;
    auto entries = fixtures::minimalPresentation();
    std::string& slide = entries.at("ppt/slides/slide1.xml");
    // Inserted before p:spTree, since p:bg comes first in the slide's common data. Its picture
    // names rId1.
    slide.insert(slide.find("<p:spTree>"),
                 "<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId1\"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>"
                 "<a:effectLst/></p:bgPr></p:bg>");
    // The slide's relationships must already hold rId1, so the background refers to a relationship
    // that exists.
    ASSERT_NE(entries.at("ppt/slides/_rels/slide1.xml.rels").find("Id=\"rId1\""), std::string::npos);
    const auto source = folder / "background-names-layout.pptx";
    fixtures::writeZip(source, fixtures::items(entries));

    Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    fixtures::mergeThroughSurface(engine.backend, {source}, output, false);
    EXPECT_TRUE(validPackage(output));
    // The single output slide has no p:bg, and the package is still valid.
    EXPECT_THAT(backgrounds(output), ::testing::ElementsAre(::testing::Not(::testing::HasSubstr("p:bg"))));
}

TEST(NativeSlideTest, FillSettersChangeTheSlidesOwnBackground)
{
    TempFolder folder;
    Engine engine(folder);
    auto source = engine.open(fixtures::deckFile("pattern-gradient-bg-edited.pptx"));
    auto output = engine.application->Presentations()->Add(true);
    source->Slides()->Item(3)->Copy();
    // The setters act on the pasted copy, so the source deck is left unchanged.
    auto slide = output->Slides()->Paste();
    auto fill = slide->Background()->Fill();
    const std::int32_t firstStop = fill->ForeColor()->RGB();

    // Switching a gradient to solid keeps its first stop colour as the fore colour.
    fill->Solid();
    EXPECT_EQ(fill->Type(), automation::FillSolid);
    EXPECT_EQ(fill->ForeColor()->RGB(), firstStop);
    fill->ForeColor()->SetRGB(0x0000FF); // red
    EXPECT_EQ(fill->ForeColor()->RGB(), 0x0000FF);
    fill->Patterned(3);
    EXPECT_EQ(fill->Type(), automation::FillPatterned);
    EXPECT_EQ(fill->Pattern(), 3);
    fill->SetVisible(false);
    EXPECT_FALSE(fill->Visible());
    // PresetTextured is refused with AutomationError and leaves the fill as it was set last.
    EXPECT_THROW(fill->PresetTextured(1), AutomationError);

    // The file begins with the PNG signature followed by plain text. UserPicture takes it as a
    // picture fill, and the saved package still validates.
    std::ofstream(folder / "picture.png", std::ios::binary) << "\x89PNG\r\n\x1a\n not really a picture";
    fill->UserPicture((folder / "picture.png").string());
    EXPECT_EQ(fill->Type(), automation::FillPicture);
    output->SaveAs((folder / "Changed.pptx").string());
    EXPECT_TRUE(validPackage(folder / "Changed.pptx"));
}

TEST(NativeSlideTest, LeavingTheMasterBackgroundTakesItsPictureAlong)
{
    TempFolder folder;
    Engine engine(folder);
    auto source = engine.open(fixtures::deckFile("master-backgrounds-picture-solid.pptx"));
    auto output = engine.application->Presentations()->Add(true);
    const std::int32_t count = source->Slides()->Count();
    // Each slide is pasted and given its source's design, then made to leave the master
    // background. Its fill type must stay the one it inherited, so the master's fill is copied
    // onto the slide.
    for (std::int32_t i = 1; i <= count; ++i) {
        auto from = source->Slides()->Item(i);
        from->Copy();
        auto pasted = output->Slides()->Paste();
        pasted->SetDesign(from->Design());
        ASSERT_TRUE(pasted->FollowMasterBackground());
        const std::int32_t inherited = pasted->Background()->Fill()->Type();
        pasted->SetFollowMasterBackground(false);
        EXPECT_FALSE(pasted->FollowMasterBackground());
        EXPECT_EQ(pasted->Background()->Fill()->Type(), inherited);
    }
    output->SaveAs((folder / "Own.pptx").string());
    EXPECT_TRUE(validPackage(folder / "Own.pptx"));
    // The flag can be turned back on after the save.
    output->Slides()->Item(1)->SetFollowMasterBackground(true);
    EXPECT_TRUE(output->Slides()->Item(1)->FollowMasterBackground());
}

TEST(NativeSlideTest, ShapesAndMasterShapesCanBeHiddenAndShownAgain)
{
    TempFolder folder;
    Engine engine(folder);
    auto deck = engine.open(fixtures::deckFile("hyperlinks-slide-jump-table.pptx"));
    auto slide = deck->Slides()->Item(2);
    ASSERT_GT(slide->Shapes()->Count(), 0);
    // Hiding sets hidden="1" on the shapes, and turning master shapes off writes showMasterSp="0".
    slide->Shapes()->Range()->SetVisible(false);
    slide->SetDisplayMasterShapes(false);
    EXPECT_FALSE(slide->DisplayMasterShapes());
    deck->SaveAs((folder / "hidden.pptx").string());
    {
        auto package = read(folder / "hidden.pptx");
        const std::string text = package->readBytes("/ppt/slides/slide2.xml");
        EXPECT_THAT(text, ::testing::HasSubstr("hidden=\"1\""));
        EXPECT_THAT(text, ::testing::HasSubstr("showMasterSp=\"0\""));
    }
    // Showing them again removes both attributes rather than writing their default values.
    slide->Shapes()->Range()->SetVisible(true);
    slide->SetDisplayMasterShapes(true);
    deck->SaveAs((folder / "shown.pptx").string());
    const std::string text = read(folder / "shown.pptx")->readBytes("/ppt/slides/slide2.xml");
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("hidden=\"1\"")));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("showMasterSp")));
    // Exporting a slide as PNG is refused with AutomationError.
    EXPECT_THROW(slide->Export((folder / "slide.png").string(), "png"), AutomationError);
}

} // namespace
} // namespace tavisk
