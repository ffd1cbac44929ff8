// The notes the native backend hands out about what the merge did to each
// source's slides (Presentation.TakeNotes).

#include "EngineTestSupport.h"
#include "PackageFixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace tavisk {
namespace {

using fixtures::Engine;
using fixtures::TempFolder;
using ::testing::Contains;
using ::testing::Not;

// A note as "kind count detail" for readable comparisons.
std::string describe(const automation::MergeNote& note)
{
    // Joins kind and count, then adds the detail only when it is non-empty. A note of kind "ole"
    // with count 3 and no detail reads "ole 3", with no trailing space.
    return note.kind + " " + std::to_string(note.count) + (note.detail.empty() ? "" : " " + note.detail);
}

// The notes about one source, font notes apart.
std::vector<std::string> notesOf(const std::vector<automation::MergeNote>& notes, const std::filesystem::path& source,
                                 std::vector<std::string>* fonts = nullptr)
{
    // Keeps the order in which TakeNotes listed the notes, so the vector comparisons in the tests
    // also check that order.
    std::vector<std::string> found;
    for (const auto& note : notes) {
        // Matches on the path's string form, so the source must be named exactly as it was opened.
        if (note.source != source.string())
            continue;
        // Font notes go into the optional list by their detail, the font name, and are kept out of
        // the result. Each one is expected to count one.
        if (note.kind == automation::kNoteFontNotEmbedded) {
            if (fonts)
                fonts->push_back(note.detail);
            EXPECT_EQ(note.count, 1);
        } else {
            found.push_back(describe(note));
        }
    }
    return found;
}

void paste(automation::Presentation& source, automation::Presentation& target, std::vector<std::int32_t> slides = {})
{
    // An empty list stands for every slide of the source, numbered from 1 up to Count.
    if (slides.empty()) {
        for (std::int32_t i = 1; i <= source.Slides()->Count(); ++i)
            slides.push_back(i);
    }
    // Copies and pastes one slide at a time in the listed order, so the target receives the slides
    // in that order.
    for (std::int32_t i : slides) {
        source.Slides()->Item(i)->Copy();
        target.Slides()->Paste();
    }
}

// Pastes four sources, the last only in part, saves the result, then reads the notes once and
// checks what each source brought and lost.
TEST(MergeNotesTest, CountWhatEachSourceBroughtAndLost)
{
    TempFolder folder;
    Engine engine(folder);
    auto target = engine.application->Presentations()->Add(true);
    const auto comments = fixtures::deckFile("comments-legacy-ole-gradient-master.pptx"); // 2 comments, 11 notes pages, 3 OLE objects
    const auto audio = fixtures::deckFile("audio-mp3.pptx");                               // one mp3 behind two relationships
    const auto jumps = fixtures::deckFile("hyperlinks-slide-jump-table.pptx");             // slide 5 jumps to slide 2
    const auto generated = fixtures::deckFile("pptxgenjs-generated-16x9.pptx");            // slide 1 jumps to slide 4; notes on each
    paste(*engine.open(comments), *target);
    paste(*engine.open(audio), *target);
    paste(*engine.open(jumps), *target);
    // Only slides 1 to 3 are pasted, so slide 1's jump to slide 4 has nowhere to land and is noted
    // as dropped. In the jump-table deck both ends of the jump arrive, so that jump is repointed
    // instead.
    paste(*engine.open(generated), *target, {1, 2, 3});
    target->SaveAs((folder / "out.pptx").string());

    // The notes are taken after SaveAs, once the whole merge has been written.
    const std::vector<automation::MergeNote> notes = target->TakeNotes();
    EXPECT_EQ(notesOf(notes, comments), (std::vector<std::string>{"comments 2", "notes 11", "ole 3"}));
    EXPECT_EQ(notesOf(notes, audio), (std::vector<std::string>{"media 1"}));
    EXPECT_EQ(notesOf(notes, jumps), (std::vector<std::string>{"jumps-repointed 1"}));
    std::vector<std::string> fonts;
    EXPECT_EQ(notesOf(notes, generated, &fonts), (std::vector<std::string>{"notes 3", "jumps-dropped 1"}));
    // Its text is in the theme's fonts, which it does not embed.
    EXPECT_THAT(fonts, Contains("Calibri"));
    EXPECT_THAT(fonts, Contains("Calibri Light"));
    // The theme reference is reported by the typeface the theme gives it, never as the reference
    // itself.
    EXPECT_THAT(fonts, Not(Contains("+mn-lt")));

    // Handed out once.
    EXPECT_TRUE(target->TakeNotes().empty());
}

// Runs the same two-source merge once per output format, each run with its own folder and engine.
// It counts the "macros-dropped 1" notes for each source.
TEST(MergeNotesTest, MacroProjectLeftOutByAMacroFreeFormatOrASecondProject)
{
    const auto macros = fixtures::deckFile("macro-vba-ole-attachments.pptm");
    const auto second = fixtures::deckFile("custshow-vba-audio-actions.pptm");
    for (const char* format : {"pptx", "pptm"}) {
        // Labels any failure in this pass with the format being saved.
        SCOPED_TRACE(format);
        TempFolder folder;
        Engine engine(folder);
        auto target = engine.application->Presentations()->Add(true);
        paste(*engine.open(macros), *target, {1});
        paste(*engine.open(second), *target, {1});
        target->SaveAs((folder / (std::string("out.") + format)).string());
        const auto notes = target->TakeNotes();
        // The count is 0 or 1 per source, because at most one such note per source is expected.
        auto dropped = [&](const std::filesystem::path& source) {
            const auto of = notesOf(notes, source);
            return std::count(of.begin(), of.end(), "macros-dropped 1");
        };
        // A pptx output drops the first source's project, while a pptm output keeps it and adds no
        // note.
        EXPECT_EQ(dropped(macros), std::string(format) == "pptx" ? 1 : 0);
        // The output holds one project, the first source's.
        EXPECT_EQ(dropped(second), 1);
    }
}

// Replaces the first `from` in `text` with `to`.
void edit(std::string& text, const std::string& from, const std::string& to)
{
    // A failed ASSERT here returns from edit only. The calling test goes on with the text
    // unchanged and fails at a later check.
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Builds a one-slide deck that uses two named fonts and the theme's major and minor fonts, and
// that embeds only one of them. It expects a font note for each of the other three and no other
// note.
TEST(MergeNotesTest, FontsTheTextUsesAreNotedUnlessTheSourceEmbedsThem)
{
    TempFolder folder;
    auto entries = fixtures::minimalPresentation();
    // The slide names one embedded and one other font; the master's text
    // styles use the theme's fonts.
    edit(entries["ppt/slides/slide1.xml"], "<a:r><a:t>Hello</a:t></a:r>",
         "<a:r><a:rPr><a:latin typeface=\"Embedded Face\"/></a:rPr><a:t>Hello</a:t></a:r>"
         "<a:r><a:rPr><a:latin typeface=\"Loose Face\"/></a:rPr><a:t> world</a:t></a:r>");
    // The title style uses "+mj-lt" and the body style "+mn-lt", the theme's major and minor Latin
    // references.
    edit(entries["ppt/slideMasters/slideMaster1.xml"], "</p:sldMaster>",
         "<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr><a:latin typeface=\"+mj-lt\"/></a:defRPr></a:lvl1pPr></p:titleStyle>"
         "<p:bodyStyle><a:lvl1pPr><a:defRPr><a:latin typeface=\"+mn-lt\"/></a:defRPr></a:lvl1pPr></p:bodyStyle></p:txStyles>"
         "</p:sldMaster>");
    edit(entries["ppt/theme/theme1.xml"], "<a:themeElements/>",
         "<a:themeElements><a:fontScheme name=\"Fixture\"><a:majorFont><a:latin typeface=\"Theme Major\"/><a:ea typeface=\"\"/>"
         "<a:cs typeface=\"\"/></a:majorFont><a:minorFont><a:latin typeface=\"Theme Minor\"/><a:ea typeface=\"\"/>"
         "<a:cs typeface=\"\"/></a:minorFont></a:fontScheme></a:themeElements>");
    // Lists "Embedded Face" as embedded, with relationship rId9 pointing at the font part added
    // below.
    edit(entries["ppt/presentation.xml"], "</p:presentation>",
         "<p:embeddedFontLst><p:embeddedFont><p:font typeface=\"Embedded Face\"/><p:regular r:id=\"rId9\"/></p:embeddedFont>"
         "</p:embeddedFontLst></p:presentation>");
    edit(entries["ppt/_rels/presentation.xml.rels"], "</Relationships>",
         "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/font\" "
         "Target=\"fonts/font1.fntdata\"/></Relationships>");
    // Gives the new .fntdata part a content type, as the package needs one for each part it holds.
    edit(entries["[Content_Types].xml"], "</Types>", "<Default Extension=\"fntdata\" ContentType=\"application/x-fontdata\"/></Types>");
    entries["ppt/fonts/font1.fntdata"] = "not really a font";
    const auto deck = folder / "fonts.pptx";
    fixtures::writeZip(deck, fixtures::items(entries));

    Engine engine(folder);
    auto target = engine.application->Presentations()->Add(true);
    paste(*engine.open(deck), *target);
    std::vector<std::string> fonts;
    // Apart from the fonts, this source produces no note at all.
    EXPECT_EQ(notesOf(target->TakeNotes(), deck, &fonts), std::vector<std::string>{});
    // The master's references come out as the theme's typefaces, "Theme Major" and "Theme Minor".
    // "Embedded Face" is absent because presentation.xml lists it as embedded.
    EXPECT_EQ(fonts, (std::vector<std::string>{"Loose Face", "Theme Major", "Theme Minor"}));
}

} // namespace
} // namespace tavisk
