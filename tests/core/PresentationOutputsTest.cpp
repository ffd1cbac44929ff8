// Title slides, the macro project check and the PDF copy through the automation surface.

#include "EngineTestSupport.h"
#include "LibreOfficeCheck.h"
#include "PackageFixtures.h"

#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/Xml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace tavisk {
namespace {

using fixtures::Engine;
using fixtures::TempFolder;
using fixtures::validPackage;
using ::testing::HasSubstr;

// The title placeholders of the last slide of a saved file, as (ph type, text).
std::vector<std::pair<std::string, std::string>> lastSlideTitles(const std::filesystem::path& path)
{
    // The saved file is opened as a package with a new ArchiveCache of its own, so the check reads
    // what was written to disk.
    const auto package = Package::open(SourceFile::capture(path), std::make_shared<ArchiveCache>());
    const pugi::xml_document presentation = package->readXml(package->mainPartName());
    // Slides are listed by sldId entries in presentation order; the last entry's r:id is looked up
    // in the main part's relationships to find the last slide's part name.
    const auto entries = Xml::descendants(presentation.document_element(), ns::presentationML, "sldId");
    const std::string part = package->rels(package->mainPartName()).byId(Xml::attribute(entries.back(), ns::officeRels, "id").value())->target;
    const pugi::xml_document slide = package->readXml(part);
    std::vector<std::pair<std::string, std::string>> titles;
    // One pair per sp shape: the text of all its a:t runs joined with nothing between them, and
    // the type attribute of its ph element.
    for (pugi::xml_node shape : Xml::descendants(slide.document_element(), ns::presentationML, "sp")) {
        std::string text;
        for (pugi::xml_node t : Xml::descendants(shape, ns::drawingML, "t"))
            text += t.text().get();
        titles.emplace_back(Xml::descendant(shape, ns::presentationML, "ph").attribute("type").value(), text);
    }
    return titles;
}

// The words of pdftotext's last page, one blank between them (a narrow title wraps).
std::string lastPageWords(const std::string& text)
{
    std::string page = text;
    // Trailing blanks and form feeds go first, so the form feed after the final page leaves no
    // empty last page: "A\fB C\f\n" becomes "A\fB C".
    while (!page.empty() && (page.back() == '\f' || std::isspace(static_cast<unsigned char>(page.back()))))
        page.pop_back();
    // The page is what follows the last remaining form feed ("B C" above), or the whole text when
    // there is none.
    page = page.substr(page.rfind('\f') == std::string::npos ? 0 : page.rfind('\f') + 1);
    std::istringstream words(page);
    std::string word;
    std::string joined;
    // Joining the words with single blanks undoes the line breaks of a wrapped title, so
    // "Quarterly <review>\n& \"plans\"" compares equal to the title.
    while (words >> word)
        joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

struct TitleCase {
    const char* name;
    const char* base; // empty: a new presentation
    // The ph type the added title shape must carry in the saved slide.
    const char* placeholder;
};

// charts-31-types-xlsx.pptx has one master with one blank layout and no
// placeholders at all; custom-size-large-tiff.pptx has no title layout but
// layouts with a title placeholder.
const TitleCase titleCases[] = {
    {"blank_output", "", "ctrTitle"},
    {"master_without_any_title_placeholder", "charts-31-types-xlsx.pptx", "title"},
    {"master_without_title_layout", "custom-size-large-tiff.pptx", "title"},
};

class TitleSlides : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleSlides, ShowTheirTitleInLibreOffice)
{
    const TitleCase& row = GetParam();
    TempFolder folder;
    Engine engine(folder);
    auto presentation = *row.base ? engine.open(fixtures::deckFile(row.base)) : engine.application->Presentations()->Add(true);
    const std::int32_t before = presentation->Slides()->Count();
    // The title holds <, & and double quotes, so the saved XML must escape them, and both the
    // package read and LibreOffice's text must give them back unchanged.
    const std::string title = "Quarterly <review> & \"plans\"";
    auto slide = presentation->Slides()->AddTitleSlide(title);
    ASSERT_TRUE(slide);
    EXPECT_EQ(presentation->Slides()->Count(), before + 1);
    // The new slide holds exactly one shape, so lastSlideTitles must yield exactly one pair.
    EXPECT_EQ(slide->Shapes()->Count(), 1);

    const auto output = folder / "titled.pptx";
    presentation->SaveAs(output.string());
    // A new presentation gives a ctrTitle placeholder; the two decks without a title layout give a
    // plain title placeholder.
    EXPECT_EQ(lastSlideTitles(output), (std::vector<std::pair<std::string, std::string>>{{row.placeholder, title}}));
    EXPECT_TRUE(validPackage(output));
    const auto text = fixtures::libreOfficeText(output);
    ASSERT_TRUE(text) << "LibreOffice could not open " << output;
    // LibreOffice's text of the last page must show the title, so the title is rendered and not
    // only stored.
    EXPECT_EQ(lastPageWords(*text), title);
}

// Each instance is named after its row's name, so a failure names the deck case.
INSTANTIATE_TEST_SUITE_P(PresentationOutputsTest, TitleSlides, ::testing::ValuesIn(titleCases),
                         [](const ::testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

// A macro-enabled deck reports a VB project; a plain deck and a new presentation do not.
TEST(PresentationOutputsTest, HasVBProjectTellsMacroDecksApart)
{
    TempFolder folder;
    Engine engine(folder);
    EXPECT_TRUE(engine.open(fixtures::deckFile("macro-vba-ole-attachments.pptm"))->HasVBProject());
    EXPECT_FALSE(engine.open(fixtures::deckFile("pandoc-toc-slide-links.pptx"))->HasVBProject());
    EXPECT_FALSE(engine.application->Presentations()->Add(true)->HasVBProject());
}

// ExportPdf works from the saved file: it refuses before any SaveAs and refuses to replace an
// existing PDF.
TEST(PresentationOutputsTest, PdfCopyOfTheSavedFileNeverReplacesAFile)
{
    TempFolder folder;
    Engine engine(folder);
    auto presentation = engine.open(fixtures::deckFile("pandoc-toc-slide-links.pptx"));
    const auto pdf = folder / "copy.pdf";
    try {
        presentation->ExportPdf(pdf.string());
        // ADD_FAILURE rather than FAIL, so the saved-file checks below still run.
        ADD_FAILURE() << "a presentation never saved was exported";
    } catch (const AutomationError& e) {
        EXPECT_THAT(e.what(), HasSubstr("not been saved"));
    }
    const auto saved = folder / "saved.pptx";
    presentation->SaveAs(saved.string());
    // The saved bytes are taken before the export, so the comparison shows the export left the
    // saved file untouched.
    const std::string savedBytes = fixtures::fileBytes(saved);
    presentation->ExportPdf(pdf.string());
    // pdfPages counts the pages of the written copy; this deck is expected to give five.
    EXPECT_EQ(fixtures::pdfPages(pdf), 5);
    EXPECT_EQ(fixtures::fileBytes(saved), savedBytes);

    // A second copy under the same name is refused and the first stays.
    const std::string pdfBytes = fixtures::fileBytes(pdf);
    try {
        presentation->ExportPdf(pdf.string());
        ADD_FAILURE() << "an existing file was replaced";
    } catch (const AutomationError& e) {
        // The refusal names the PDF path it would not replace.
        EXPECT_EQ(e.file(), pdf.string());
    }
    EXPECT_EQ(fixtures::fileBytes(pdf), pdfBytes);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // Only the saved deck, the one PDF and the work folder remain: nothing else is written beside
    // them.
    EXPECT_EQ(left, (std::vector<std::string>{"copy.pdf", "saved.pptx", "work"}));
}

TEST(PresentationOutputsTest, PdfCopyWithoutLibreOfficeFailsWithTheCause)
{
    TempFolder folder;
    // Options are built directly, without Engine, so the LibreOffice program can point at a name
    // that does not exist.
    NativeOptions options = fixtures::testOptions(folder / "work");
    options.libreOfficeProgram = (folder / "no-such-office").string();
    NativeBackend backend(options);
    auto application = backend.createApplication();
    auto presentation = application->Presentations()->Add(true);
    const auto saved = folder / "saved.pptx";
    presentation->SaveAs(saved.string());
    const auto pdf = folder / "copy.pdf";
    try {
        presentation->ExportPdf(pdf.string());
        ADD_FAILURE() << "no error without LibreOffice";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.file(), pdf.string());
        // The error names the PDF it could not make, and its detail names LibreOffice as the
        // cause.
        EXPECT_THAT(e.detail(), HasSubstr("LibreOffice"));
    }
    // No PDF is left behind by the failed export, and the saved deck is still a valid package.
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(validPackage(saved));
}

} // namespace
} // namespace tavisk
