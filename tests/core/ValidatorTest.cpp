/*
 * Checks PackageValidator on presentation packages derived from a minimal valid deck. Each test
 * takes the fixture's entries (part name to content), edits their text with small helpers, zips
 * them into a temporary folder, validates the file and inspects the report's ok() and text(). The
 * case table breaks one rule per case and expects a matching message. The other tests cover a ZIP
 * directory entry, stored sample decks that must pass, and a package with thousands of parts.
 */
#include "PackageFixtures.h"

#include "merge/package/Validator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace tavisk {
namespace {

using Entries = std::map<std::string, std::string>;

// Inserts before the first occurrence only. ASSERT_NE in a void helper returns from this helper
// alone after recording the failure, so the calling case goes on with the unedited text.
void insertBefore(std::string& text, const std::string& marker, const std::string& addition)
{
    const auto at = text.find(marker);
    ASSERT_NE(at, std::string::npos) << marker;
    text.insert(at, addition);
}

// Replaces only the first occurrence, with the same failure rule as insertBefore.
void replace(std::string& text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Shared prefix of relationship type URIs; relationship() appends a short type such as "slide" or
// "image".
const std::string R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string relationship(const std::string& id, const std::string& type, const std::string& target)
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + R + type + "\" Target=\"" + target + "\"/>";
}

// Registers a part with an Override in [Content_Types].xml. The type argument is the tail after
// the shared prefix, for example "presentationml.slide+xml".
void addOverride(Entries& e, const std::string& part, const std::string& type)
{
    insertBefore(e["[Content_Types].xml"], "</Types>",
                 "<Override PartName=\"" + part + "\" ContentType=\"application/vnd.openxmlformats-officedocument." + type + "\"/>");
}

TEST(ValidatorTest, MinimalPresentationPasses)
{
    fixtures::TempFolder folder;
    const auto path = folder / "minimal.pptx";
    fixtures::writeZip(path, fixtures::items(fixtures::minimalPresentation()));
    const ValidationReport report = PackageValidator::validate(path);
    EXPECT_TRUE(report.ok()) << report.text();
    // Beyond ok(), the minimal deck must produce no issues at all, so any new warning raised for
    // it fails here.
    EXPECT_TRUE(report.issues.empty()) << report.text();
}

TEST(ValidatorTest, FindsEachBrokenInvariant)
{
    struct Case {
        const char* name;
        std::function<void(Entries&)> breakIt;
        const char* expected;
        // Only the extension case changes this, so that an unedited package's content type
        // disagrees with the file name.
        const char* fileName = "deck.pptx";
    };
    // Cases on lines without their own comment: rId7 names no relationship, while rId1 does exist
    // in slide 1's relationships, but with a type a picture cannot use. A second rId1 repeats an
    // id, and changing the layout's slideMaster type to theme removes its link back. A .ppsx name
    // on an unchanged package, a mistyped closing tag, a forbidden character reference and an
    // added size type each trip one more rule.
    const std::vector<Case> cases = {
        {"duplicate slide id",
         [](Entries& e) {
             // Copies slide 1 together with its relationships and registers the copy fully, then
             // lists it under id 256, which slide 1 already has, so the id clash is the only
             // fault.
             e["ppt/slides/slide2.xml"] = e["ppt/slides/slide1.xml"];
             e["ppt/slides/_rels/slide2.xml.rels"] = e["ppt/slides/_rels/slide1.xml.rels"];
             addOverride(e, "/ppt/slides/slide2.xml", "presentationml.slide+xml");
             insertBefore(e["ppt/_rels/presentation.xml.rels"], "</Relationships>", relationship("rId9", "slide", "slides/slide2.xml"));
             insertBefore(e["ppt/presentation.xml"], "</p:sldIdLst>", "<p:sldId id=\"256\" r:id=\"rId9\"/>");
         },
         "slide id 256 used twice"},
        {"unlisted slide",
         [](Entries& e) {
             e["ppt/slides/slide2.xml"] = e["ppt/slides/slide1.xml"];
             e["ppt/slides/_rels/slide2.xml.rels"] = e["ppt/slides/_rels/slide1.xml.rels"];
             addOverride(e, "/ppt/slides/slide2.xml", "presentationml.slide+xml");
             // Same registration as in the previous case but with no p:sldId entry, so the slide
             // is reachable yet unlisted.
             insertBefore(e["ppt/_rels/presentation.xml.rels"], "</Relationships>", relationship("rId9", "slide", "slides/slide2.xml"));
         },
         "slide not listed in p:sldIdLst"},
        {"schema order",
         [](Entries& e) {
             std::string& p = e["ppt/presentation.xml"];
             const std::string list = "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/></p:sldIdLst>";
             replace(p, list, "");
             // Moves the slide list in front of the master list, so only the element order is
             // wrong.
             insertBefore(p, "<p:sldMasterIdLst>", list);
         },
         "out of schema order"},
        {"dangling rId",
         [](Entries& e) { replace(e["ppt/slides/slide1.xml"], "<p:spPr/>", "<p:spPr><a:blipFill><a:blip r:embed=\"rId7\"/></a:blipFill></p:spPr>"); },
         "names no relationship"},
        {"wrong relationship type",
         [](Entries& e) { replace(e["ppt/slides/slide1.xml"], "<p:spPr/>", "<p:spPr><a:blipFill><a:blip r:embed=\"rId1\"/></a:blipFill></p:spPr>"); },
         "has relationship type"},
        {"orphan part",
         [](Entries& e) {
             // The picture has a content type, but nothing refers to it, so only reachability
             // fails.
             e["ppt/media/image1.png"] = "png";
             insertBefore(e["[Content_Types].xml"], "</Types>", "<Default Extension=\"png\" ContentType=\"image/png\"/>");
         },
         "orphan part"},
        {"override for a missing part",
         [](Entries& e) { addOverride(e, "/ppt/slides/slide7.xml", "presentationml.slide+xml"); },
         "Override for a missing part /ppt/slides/slide7.xml"},
        {"part without content type",
         [](Entries& e) {
             // The reverse case: the part is referenced, but its extension has no Default and it
             // has no Override.
             e["ppt/media/image1.bin2"] = "data";
             insertBefore(e["ppt/slides/_rels/slide1.xml.rels"], "</Relationships>", relationship("rId5", "image", "../media/image1.bin2"));
         },
         "has no content type"},
        {"relationship to a missing part",
         [](Entries& e) { insertBefore(e["ppt/slides/_rels/slide1.xml.rels"], "</Relationships>", relationship("rId5", "image", "../media/none.png")); },
         "targets a missing part"},
        {"repeated relationship id",
         [](Entries& e) { insertBefore(e["ppt/slides/_rels/slide1.xml.rels"], "</Relationships>", relationship("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml")); },
         "rId1 occurs twice"},
        {"layout without its master",
         [](Entries& e) { replace(e["ppt/slideLayouts/_rels/slideLayout1.xml.rels"], "slideMaster\" Target", "theme\" Target"); },
         "does not point back to its slide master"},
        {"notes without notes master",
         [](Entries& e) {
             // A notes slide is linked both ways with slide 1, but the presentation lists no notes
             // master.
             e["ppt/notesSlides/notesSlide1.xml"] = "<p:notes xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"/>";
             e["ppt/notesSlides/_rels/notesSlide1.xml.rels"] =
                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 + relationship("rId1", "slide", "../slides/slide1.xml") + "</Relationships>";
             addOverride(e, "/ppt/notesSlides/notesSlide1.xml", "presentationml.notesSlide+xml");
             insertBefore(e["ppt/slides/_rels/slide1.xml.rels"], "</Relationships>", relationship("rId5", "notesSlide", "../notesSlides/notesSlide1.xml"));
         },
         "without a listed notes master"},
        {"section with a missing slide",
         [](Entries& e) {
             // The section lists 256, which exists, and 999, which no slide has; only 999 is
             // expected in the message.
             insertBefore(e["ppt/presentation.xml"], "</p:presentation>",
                          "<p:extLst><p:ext uri=\"{521415D9-36F7-43E2-AB2F-B90AF26B5E84}\"><p14:sectionLst "
                          "xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\"><p14:section name=\"A\" "
                          "id=\"{00000000-0000-0000-0000-000000000001}\"><p14:sldIdLst><p14:sldId id=\"256\"/><p14:sldId "
                          "id=\"999\"/></p14:sldIdLst></p14:section></p14:sectionLst></p:ext></p:extLst>");
         },
         "lists a missing slide id 999"},
        {"duplicate shape id",
         [](Entries& e) {
             std::string& slide = e["ppt/slides/slide1.xml"];
             const auto start = slide.find("<p:sp>");
             // 7 is the length of "</p:sp>", so the substring is the whole first shape, appended
             // again with its same id.
             const auto end = slide.find("</p:sp>") + 7;
             insertBefore(slide, "</p:spTree>", slide.substr(start, end - start));
         },
         "shape id 2 used twice"},
        {"animation of a missing shape",
         [](Entries& e) {
             // The build list animates shape 42, which slide 1 does not contain.
             insertBefore(e["ppt/slides/slide1.xml"], "</p:sld>", "<p:timing><p:bldLst><p:bldP spid=\"42\" grpId=\"0\"/></p:bldLst></p:timing>");
         },
         "animation names a missing shape 42"},
        {"slide jump to a missing slide",
         [](Entries& e) {
             // The hyperlink is a slide jump, and its relationship has type slide but targets a
             // layout, which is not one of the presentation's slides.
             replace(e["ppt/slides/slide1.xml"], "<a:r><a:t>", "<a:r><a:rPr><a:hlinkClick r:id=\"rId5\" action=\"ppaction://hlinksldjump\"/></a:rPr><a:t>");
             insertBefore(e["ppt/slides/_rels/slide1.xml.rels"], "</Relationships>",
                          relationship("rId5", "slide", "../slideLayouts/slideLayout1.xml"));
         },
         "slide jump to a slide that is not in the presentation"},
        {"macro project without macros",
         [](Entries& e) {
             // Adds a macro project part with its content type and relationship to a package saved
             // as .pptx.
             e["ppt/vbaProject.bin"] = "vba";
             insertBefore(e["[Content_Types].xml"], "</Types>", "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>");
             insertBefore(e["ppt/_rels/presentation.xml.rels"], "</Relationships>",
                          "<Relationship Id=\"rId9\" Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" Target=\"vbaProject.bin\"/>");
         },
         "macro project in a package without macros"},
        {"comment by an unknown author",
         [](Entries& e) {
             // authorId 3 must match a known comment author, and the expected message shows it
             // does not.
             e["ppt/comments/comment1.xml"] = "<p:cmLst xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"
                                              "<p:cm authorId=\"3\" idx=\"1\"><p:pos x=\"0\" y=\"0\"/><p:text>x</p:text></p:cm></p:cmLst>";
             addOverride(e, "/ppt/comments/comment1.xml", "presentationml.comments+xml");
             insertBefore(e["ppt/slides/_rels/slide1.xml.rels"], "</Relationships>", relationship("rId5", "comments", "../comments/comment1.xml"));
         },
         "comment by unknown author 3"},
        {"content type against extension", [](Entries&) {}, "does not fit the extension .ppsx", "deck.ppsx"},
        {"relationships that are not well-formed",
         [](Entries& e) { replace(e["ppt/slides/_rels/slide1.xml.rels"], "</Relationships>", "</Relationship>"); },
         "/ppt/slides/_rels/slide1.xml.rels: is not well-formed XML"},
        // A part writer that let a character through that XML forbids, raw or as a reference.
        {"character reference XML forbids",
         [](Entries& e) { replace(e["ppt/slides/slide1.xml"], "<a:t>Hello", "<a:t>Hel&#x1B;lo"); },
         "/ppt/slides/slide1.xml: is not well-formed XML (character U+001B, which XML does not allow"},
        {"noncharacter in a section name",
         [](Entries& e) {
             // Unlike the previous case, the forbidden character is present as raw bytes rather
             // than as a reference, and the check must still catch it.
             insertBefore(e["ppt/presentation.xml"], "</p:presentation>",
                          "<p:extLst><p:ext uri=\"{521415D9-36F7-43E2-AB2F-B90AF26B5E84}\"><p14:sectionLst "
                          "xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\"><p14:section name=\"A\xEF\xBF\xBE\" "
                          "id=\"{00000000-0000-0000-0000-000000000001}\"><p14:sldIdLst><p14:sldId id=\"256\"/>"
                          "</p14:sldIdLst></p14:section></p14:sectionLst></p:ext></p:extLst>");
         },
         "/ppt/presentation.xml: is not well-formed XML (character U+FFFE, which XML does not allow"},
        {"contradictory slide size type",
         [](Entries& e) { replace(e["ppt/presentation.xml"], "cy=\"6858000\"/>", "cy=\"6858000\" type=\"screen4x3\"/>"); },
         "contradicts its size"},
    };
    // Each case starts from a fresh fixture in its own temporary folder, so no edit leaks into the
    // next case.
    for (const Case& c : cases) {
        fixtures::TempFolder folder;
        Entries entries = fixtures::minimalPresentation();
        c.breakIt(entries);
        const auto path = folder / c.fileName;
        fixtures::writeZip(path, fixtures::items(entries));
        const ValidationReport report = PackageValidator::validate(path);
        EXPECT_FALSE(report.ok()) << c.name;
        // HasSubstr allows the message to carry extra detail; the whole report is printed when it
        // fails.
        EXPECT_THAT(report.text(), ::testing::HasSubstr(c.expected)) << c.name << "\n" << report.text();
    }
}

TEST(ValidatorTest, DirectoryEntriesAreReported)
{
    fixtures::TempFolder folder;
    auto list = fixtures::items(fixtures::minimalPresentation());
    // A ZIP name ending in "/" is a directory entry; only a mention in the report text is checked.
    list.push_back({"ppt/media/", ""});
    const auto path = folder / "dirs.pptx";
    fixtures::writeZip(path, list);
    EXPECT_THAT(PackageValidator::validate(path).text(), ::testing::HasSubstr("directory entry"));
}

TEST(ValidatorTest, PowerPointMadeCorpusFilesPass)
{
    for (const char* name : {"charts-31-types-xlsx.pptx", "comments-legacy-ole-gradient-master.pptx", "video-mp4.pptx",
                             "widescreen-16x9-sections-hidden-smartart.pptx", "custshow-vba-audio-actions.pptm",
                             "hyperlinks-slide-jump-table.pptx", "chartex-waterfall.pptx"}) {
        // deckFile names a stored sample deck. Each one must give ok(), so any new rule that
        // rejects one of them fails here.
        const ValidationReport report = PackageValidator::validate(fixtures::deckFile(name));
        EXPECT_TRUE(report.ok()) << name << "\n" << report.text();
    }
}

// Large merges write far more entries than any single deck holds; the reader and
// the validator must still accept such a package.
TEST(ValidatorTest, AcceptsPackagesWithTensOfThousandsOfEntries)
{
    fixtures::TempFolder folder;
    const auto path = folder / "many.pptx";
    Entries e = fixtures::minimalPresentation();
    // One Default for png covers every picture, so no per-part Override is needed.
    insertBefore(e["[Content_Types].xml"], "</Types>", "<Default Extension=\"png\" ContentType=\"image/png\"/>");
    std::string rels;
    const int pictures = 12000;
    // Each picture is its own part with its own relationship from slide 1, so none is orphaned and
    // the package holds over 12000 entries.
    for (int i = 1; i <= pictures; ++i) {
        const std::string name = "image" + std::to_string(i) + ".png";
        rels += relationship("rPic" + std::to_string(i), "image", "../media/" + name);
        e["ppt/media/" + name] = "png";
    }
    insertBefore(e["ppt/slides/_rels/slide1.xml.rels"], "</Relationships>", rels);
    fixtures::writeZip(path, fixtures::items(e));
    const ValidationReport report = PackageValidator::validate(path);
    // The report is cut to 2000 characters so a failure does not flood the log.
    EXPECT_TRUE(report.ok()) << report.text().substr(0, 2000);
}

} // namespace
} // namespace tavisk
