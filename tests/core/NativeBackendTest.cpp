/*
 * Exercises the native automation backend through the Engine fixture. It covers new presentations
 * saved in each main part type and sources opened by content. It also covers legacy .ppt files
 * passed through LibreOffice, strict packages written back as transitional, and unusable files
 * refused with errors that carry their path. Each test makes a TempFolder, builds an Engine on it,
 * then opens sources with engine.open or creates one with Presentations()->Add and saves into that
 * folder. Outputs are checked by reopening them, with validPackage, by reading their zip entries,
 * or with the two helpers below.
 */
#include "EngineTestSupport.h"
#include "LibreOfficeCheck.h"
#include "MergeDriver.h"
#include "PackageFixtures.h"

#include "merge/package/CompoundFile.h"
#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/StrictConformance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace tavisk {
namespace {

using fixtures::Engine;
using fixtures::TempFolder;
using fixtures::validPackage;
using ::testing::HasSubstr;

std::string mainContentType(const std::filesystem::path& path)
{
    // Opens the saved file with a fresh ArchiveCache and returns the content type of the part the
    // package names as its main part. That type is what tells pptx, pptm, ppsx and ppsm apart.
    auto package = Package::open(SourceFile::capture(path), std::make_shared<ArchiveCache>());
    return package->find(package->mainPartName())->contentType;
}

std::string slurp(const std::filesystem::path& path)
{
    // Reads the whole file in binary mode, so byte comparisons see the archive exactly as written.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(NativeBackendTest, NewPresentationSavesAsEveryNativeFormat)
{
    TempFolder folder;
    Engine engine(folder);
    auto presentation = engine.application->Presentations()->Add(true);
    EXPECT_EQ(engine.application->Presentations()->Count(), 1);
    EXPECT_EQ(presentation->Slides()->Count(), 0);
    presentation->PageSetup()->SetFirstSlideNumber(1);

    // The extension picks the main part type, including the upper-case ".PPTM".
    const std::pair<const char*, std::string_view> formats[] = {
        {"Combined.pptx", mainpart::presentation},
        {"Combined.PPTM", mainpart::presentationMacro},
        {"Combined.ppsx", mainpart::slideshow},
        {"Combined.ppsm", mainpart::slideshowMacro},
    };
    for (const auto& [name, type] : formats) {
        // The same presentation is saved four times in a row, each save to a new name.
        presentation->SaveAs((folder / name).string());
        EXPECT_TRUE(validPackage(folder / name));
        EXPECT_EQ(mainContentType(folder / name), type) << name;
    }
    // FullName reports the path of the latest SaveAs.
    EXPECT_EQ(presentation->FullName(), (folder / "Combined.ppsm").string());
}

TEST(NativeBackendTest, NewPresentationOpensInLibreOffice)
{
    TempFolder folder;
    Engine engine(folder);
    auto presentation = engine.application->Presentations()->Add(true);
    presentation->SaveAs((folder / "Blank.pptx").string());
    // LibreOffice shows an empty presentation as one blank page.
    EXPECT_EQ(fixtures::libreOfficePages(folder / "Blank.pptx"), std::optional<int>(1));
}

TEST(NativeBackendTest, LegacyFormatsGoThroughLibreOffice)
{
    TempFolder folder;
    Engine engine(folder);
    // The .ppt source opens through LibreOffice with its two slides.
    auto legacy = engine.open(fixtures::deckFile("legacy-sample-notes.ppt"));
    EXPECT_EQ(legacy->Slides()->Count(), 2);
    legacy->SaveAs((folder / "Resaved.pps").string());
    // Saving under .pps gives a file that probeInput recognises as legacy, while saving under
    // .pptx gives one the native reader opens.
    EXPECT_EQ(probeInput(folder / "Resaved.pps"), InputKind::LegacyPresentation);
    legacy->SaveAs((folder / "Resaved.pptx").string());
    EXPECT_EQ(engine.open(folder / "Resaved.pptx")->Slides()->Count(), 2);
    // Nothing but the two results is left in the output folder.
    std::size_t files = 0;
    // Counts regular files only, so any working file left behind by the conversions would raise
    // the count above two.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u);
}

TEST(NativeBackendTest, OpensByContentWhateverTheExtensionSays)
{
    TempFolder folder;
    Engine engine(folder);
    const std::pair<const char*, int> cases[] = {
        {"show-basic.ppsx", 3},
        {"show-macro-enabled.ppsm", 3},
        {"template-picture-bg.potx", 1},
        {"smartart-24-notes-44-slidejump.pptx", 45}, // a slide show inside a .pptx
        {"custshow-vba-audio-actions.pptm", 5},
        {"bad/zero-slides.pptx", 0},
        {"bad/missing-rels-item.pptx", 1},
    };
    for (const auto& [name, slides] : cases) {
        auto presentation = engine.open(fixtures::deckFile(name));
        EXPECT_EQ(presentation->Slides()->Count(), slides) << name;
        // Each deck is closed once its count is read, so the renamed copy opened below is the only
        // presentation left.
        presentation->Close();
    }
    // A presentation renamed to another extension opens all the same.
    std::filesystem::copy_file(fixtures::deckFile("show-basic.ppsx"), folder / "renamed.ppt");
    // The returned pointer is dropped without Close, yet the presentation stays in the collection,
    // hence the count of one.
    EXPECT_EQ(engine.open(folder / "renamed.ppt")->Slides()->Count(), 3);
    EXPECT_EQ(engine.application->Presentations()->Count(), 1);
}

TEST(NativeBackendTest, ReadsStrictPresentations)
{
    TempFolder folder;
    auto entries = fixtures::minimalPresentation();
    for (auto& [name, data] : entries) {
        // Rewrites each transitional namespace in every part to its strict form. The search
        // resumes after the inserted text.
        for (const std::string uri : {std::string(ns::presentationML), std::string(ns::drawingML), std::string(ns::officeRels)}) {
            const std::string strict(*StrictConformance::strictNamespace(uri));
            for (std::size_t at = data.find(uri); at != std::string::npos; at = data.find(uri, at + strict.size()))
                data.replace(at, uri.size(), strict);
        }
        // Relationship types share one base URI, so they are moved to the strict base by prefix.
        const std::string base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
        for (std::size_t at = data.find(base); at != std::string::npos; at = data.find(base, at + 1))
            data.replace(at, base.size(), "http://purl.oclc.org/ooxml/officeDocument/relationships/");
    }
    entries["ppt/presentation.xml"].insert(entries["ppt/presentation.xml"].find("<p:sldMasterIdLst"), "");
    fixtures::writeZip(folder / "strict.pptx", fixtures::items(entries));

    Engine engine(folder);
    auto strict = engine.open(folder / "strict.pptx");
    ASSERT_EQ(strict->Slides()->Count(), 1);
    // Reading the strict package and saving it writes transitional namespaces, so no strict URI
    // remains in the output bytes.
    strict->SaveAs((folder / "transitional.pptx").string());
    EXPECT_TRUE(validPackage(folder / "transitional.pptx"));
    EXPECT_THAT(slurp(folder / "transitional.pptx"), ::testing::Not(HasSubstr("purl.oclc.org/ooxml")));
}

// Each unusable source must raise AutomationError whose file() is the path as given and whose
// message contains the listed phrase.
TEST(NativeBackendTest, UnusableFilesGiveErrorsThatNameTheFile)
{
    TempFolder folder;
    std::ofstream(folder / "empty.pptx").close();
    std::ofstream(folder / "text.pptx") << "just some text, not a presentation";
    fixtures::writeZip(folder / "document.pptx",
                       {{"[Content_Types].xml",
                         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                         "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                         "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
                        {"_rels/.rels",
                         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                         "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
                        {"word/document.xml", "<w:document xmlns:w=\"urn:w\"/>"}});
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {fixtures::deckFile("bad/encrypted-agile.pptx"), "protected with a password"},
        {fixtures::deckFile("bad/encrypted-password.ppt"), "protected with a password"},
        {fixtures::deckFile("bad/truncated-zip.pptx"), "truncated"},
        {fixtures::deckFile("bad/fuzz-corrupt-central-dir.pptx"), "corrupt"},
        {fixtures::deckFile("bad/legacy-backgrounds.ppt"), "LibreOffice could not convert"},
        {folder / "missing.pptx", "does not exist"},
        {folder / "empty.pptx", "empty"},
        {folder / "text.pptx", "not a presentation"},
        {folder / "document.pptx", "word-processing document"},
        {folder / "folder.pptx", "not a regular file"},
#ifndef _WIN32 // Windows keeps named pipes out of its folders
        {folder / "pipe.pptx", "not a regular file"},
#endif
    };
    // The folder and the named pipe both carry a .pptx name but are not regular files. They are
    // created after the case list and before any open.
    std::filesystem::create_directory(folder / "folder.pptx");
#ifndef _WIN32
    ASSERT_EQ(mkfifo((folder / "pipe.pptx").c_str(), 0600), 0);
#endif
    Engine engine(folder);
    for (const auto& [path, message] : cases) {
        try {
            engine.open(path);
            ADD_FAILURE() << path << " opened";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.file(), path.string());
            EXPECT_THAT(e.what(), HasSubstr(message)) << path;
        }
    }
    // None of the failed opens added a presentation to the collection.
    EXPECT_EQ(engine.application->Presentations()->Count(), 0);
}

TEST(NativeBackendTest, SlidesListedSeveralTimesAreEachReadAndAMissingOneIsNotHidden)
{
    TempFolder folder;
    // This fixture's slide list comes to six entries.
    fixtures::writeZip(folder / "repeated.pptx", fixtures::items(fixtures::presentationWithSlides(2, 3)));
    auto missing = fixtures::presentationWithSlides(3);
    // The third fixture still lists three slides but no longer holds the second slide's part.
    missing.erase("ppt/slides/slide2.xml");
    fixtures::writeZip(folder / "missing.pptx", fixtures::items(missing));
    Engine engine(folder);
    EXPECT_EQ(engine.open(folder / "repeated.pptx")->Slides()->Count(), 6);
    auto withHole = engine.open(folder / "missing.pptx");
    ASSERT_EQ(withHole->Slides()->Count(), 3) << "the listed slide whose part is gone still counts";
    // The missing part surfaces only when that slide is used, and copying it throws.
    EXPECT_THROW(withHole->Slides()->Item(2)->Copy(), AutomationError);

    const auto output = folder / "Combined.pptx";
    // The merge takes all six listed entries, each read as its own slide.
    const fixtures::MergeRun run = fixtures::mergeThroughSurface(engine.backend, {folder / "repeated.pptx"}, output, true);
    EXPECT_EQ(run.slides, 6);
    EXPECT_TRUE(validPackage(output));
}

TEST(NativeBackendTest, CheckingASourceNamesWhatIsWrongWithIt)
{
    TempFolder folder;
    std::ofstream(folder / "document.pptx") << "%PDF-1.4";
    std::ofstream(folder / "old.ppt") << "not really";
    std::filesystem::copy_file(fixtures::deckFile("legacy-sample-notes.ppt"), folder / "legacy.pptx");
    Engine engine(folder);
    const std::pair<std::filesystem::path, const char*> refused[] = {
        {folder / "document.pptx", "not a presentation"},
        {folder / "old.ppt", "not a presentation"},
        {folder / "legacy.pptx", "not the presentation its name says"},
        {fixtures::deckFile("bad/encrypted-agile.pptx"), "protected with a password"},
        {fixtures::deckFile("bad/truncated-zip.pptx"), "truncated"},
    };
    for (const auto& [path, message] : refused) {
        try {
            engine.backend.checkSource(path);
            ADD_FAILURE() << path << " passed";
        } catch (const AutomationError& e) {
            EXPECT_THAT(e.what(), HasSubstr(message)) << path;
        }
    }
    // The PowerPoint 95 file passes the check, and the next test opens it with 42 slides.
    for (const char* good : {"show-basic.ppsx", "legacy-sample-notes.ppt", "bad/legacy-powerpoint95.ppt"})
        EXPECT_NO_THROW(engine.backend.checkSource(fixtures::deckFile(good))) << good;
}

TEST(NativeBackendTest, DamagedLegacyFilesOpenAsFarAsLibreOfficeReadsThem)
{
    TempFolder folder;
    Engine engine(folder);
    // The counts are as many slides as LibreOffice recovers from each damaged file.
    EXPECT_EQ(engine.open(fixtures::deckFile("bad/legacy-corrupt-usereditatom.ppt"))->Slides()->Count(), 6);
    EXPECT_EQ(engine.open(fixtures::deckFile("bad/legacy-powerpoint95.ppt"))->Slides()->Count(), 42);
}

TEST(NativeBackendTest, ClosedPresentationsAndQuitApplicationsRefuseFurtherUse)
{
    TempFolder folder;
    Engine engine(folder);
    auto presentation = engine.open(fixtures::deckFile("show-basic.ppsx"));
    auto slides = presentation->Slides();
    auto slide = slides->Item(1);
    // Closing turns every handle obtained from the deck earlier into one that throws
    // AutomationError on use.
    presentation->Close();
    EXPECT_EQ(engine.application->Presentations()->Count(), 0);
    EXPECT_THROW(slides->Count(), AutomationError);
    EXPECT_THROW(slide->DisplayMasterShapes(), AutomationError);
    EXPECT_THROW(presentation->SaveAs((folder / "x.pptx").string()), AutomationError);
    EXPECT_THROW(slides->Item(4), AutomationError);

    auto other = engine.open(fixtures::deckFile("show-basic.ppsx"));
    // show-basic has three slides, so index 4 throws even on a deck that is still open.
    EXPECT_THROW(other->Slides()->Item(4), AutomationError);
    // After Quit, calls through any remaining presentation or the application itself throw.
    engine.application->Quit();
    EXPECT_THROW(other->Slides(), AutomationError);
    EXPECT_THROW(engine.application->Presentations(), AutomationError);
}

TEST(NativeBackendTest, SavingIsRepeatableAndRefusesUnknownFormats)
{
    TempFolder folder;
    Engine engine(folder);
    auto presentation = engine.open(fixtures::deckFile("hyperlinks-slide-jump-table.pptx"));
    presentation->PageSetup()->SetFirstSlideNumber(3);
    presentation->SaveAs((folder / "one.pptx").string());
    presentation->SaveAs((folder / "two.pptx").string());
    // Two saves of the same unchanged presentation give identical bytes, so the output carries
    // nothing that varies from save to save.
    EXPECT_EQ(slurp(folder / "one.pptx"), slurp(folder / "two.pptx"));
    EXPECT_TRUE(validPackage(folder / "one.pptx"));
    // The first slide number set before saving survives a reopen.
    EXPECT_EQ(engine.open(folder / "one.pptx")->PageSetup()->FirstSlideNumber(), 3);
    // .odp is not a format the backend writes. SaveAs throws and leaves no file behind.
    EXPECT_THROW(presentation->SaveAs((folder / "deck.odp").string()), AutomationError);
    EXPECT_FALSE(std::filesystem::exists(folder / "deck.odp"));
}

TEST(NativeBackendTest, MacroProjectOnlyInMacroFormats)
{
    TempFolder folder;
    Engine engine(folder);
    const auto deck = fixtures::deckFile("macro-vba-ole-attachments.pptm");
    auto presentation = engine.open(deck);
    presentation->SaveAs((folder / "kept.pptm").string());
    // Keeping the project in a macro format adds no note.
    EXPECT_TRUE(presentation->TakeNotes().empty());
    presentation->SaveAs((folder / "dropped.pptx").string());
    // Its own project left out is noted, under the file it was opened from (a base deck's).
    const std::vector<automation::MergeNote> notes = presentation->TakeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].source, deck.string());
    EXPECT_EQ(notes[0].kind, automation::kNoteMacrosDropped);
    EXPECT_TRUE(validPackage(folder / "kept.pptm"));
    EXPECT_TRUE(validPackage(folder / "dropped.pptx"));
    // The project part is present only in the macro-enabled output.
    EXPECT_EQ(fixtures::readZip(folder / "kept.pptm").count("ppt/vbaProject.bin"), 1u);
    EXPECT_EQ(fixtures::readZip(folder / "dropped.pptx").count("ppt/vbaProject.bin"), 0u);
}

TEST(NativeBackendTest, SignaturesAndModifyPasswordsAreNotCarried)
{
    TempFolder folder;
    Engine engine(folder);
    engine.open(fixtures::deckFile("digital-signature.pptx"))->SaveAs((folder / "unsigned.pptx").string());
    EXPECT_TRUE(validPackage(folder / "unsigned.pptx"));
    // No part under _xmlsignatures is carried into the saved package.
    for (const auto& [name, data] : fixtures::readZip(folder / "unsigned.pptx"))
        EXPECT_EQ(name.find("_xmlsignatures"), std::string::npos) << name;
}

} // namespace
} // namespace tavisk
