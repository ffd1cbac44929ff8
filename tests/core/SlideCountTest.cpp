/*
 * Checks ReadSlideCount and ReadDeckOutline against corpus decks and against packages built on the
 * fly. A parameterised suite maps each deck to the count it must report. That count is nullopt for
 * legacy binary files and for damaged or encrypted archives, which must give no count instead of
 * throwing. The other tests edit a generated presentation part, lower a read limit, or add a
 * package-level thumbnail relationship, then read the written file back from a temporary folder.
 */
#include "PackageFixtures.h"
#include "merge/package/SlideCount.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavisk {
namespace {

// One row of the parameterised suite: a deck path under the test data, and what ReadSlideCount
// must return, where nullopt means no count at all.
struct CountCase {
    const char* deck;
    std::optional<int> slides;
};

// Lets gtest name a failing row by its deck path instead of printing the struct's raw bytes.
void PrintTo(const CountCase& c, std::ostream* out) { *out << c.deck; }

class SlideCountOfDeck : public ::testing::TestWithParam<CountCase> {};

TEST_P(SlideCountOfDeck, ComesFromThePresentationPart)
{
    EXPECT_EQ(ReadSlideCount(fixtures::deckFile(GetParam().deck)), GetParam().slides);
}

INSTANTIATE_TEST_SUITE_P(Decks, SlideCountOfDeck,
                         ::testing::Values(CountCase{"slides-48-hidden-pdf-media.pptx", 48}, // hidden slides count
                                           CountCase{"audio-mp3.pptx", 1},
                                           CountCase{"custshow-vba-audio-actions.pptm", 5},
                                           CountCase{"show-basic.ppsx", 3},
                                           CountCase{"show-macro-enabled.ppsm", 3},
                                           CountCase{"template-picture-bg.potx", 1},
                                           CountCase{"bad/zero-slides.pptx", 0},
                                           // Known only once LibreOffice has read them.
                                           CountCase{"legacy-sample-notes.ppt", std::nullopt},
                                           CountCase{"bad/legacy-powerpoint95.ppt", std::nullopt},
                                           // Broken files tell nothing and throw nothing.
                                           CountCase{"bad/truncated-zip.pptx", std::nullopt},
                                           CountCase{"bad/fuzz-corrupt-central-dir.pptx", std::nullopt},
                                           CountCase{"bad/encrypted-agile.pptx", std::nullopt}));

TEST(SlideCountTest, ReadsTheListByNamespaceAndIgnoresWhatIsNotASlideEntry)
{
    fixtures::TempFolder folder;
    auto entries = fixtures::presentationWithSlides(3);
    std::string& presentation = entries.at("ppt/presentation.xml");
    // Another prefix for the presentation namespace, and a foreign element in the list.
    const auto replaceAll = [&](const std::string& from, const std::string& to) {
        // The search resumes after the inserted text, so a replacement is never scanned again and
        // the loop always moves forward.
        for (std::size_t at = presentation.find(from); at != std::string::npos; at = presentation.find(from, at + to.size()))
            presentation.replace(at, from.size(), to);
    };
    replaceAll("<p:", "<pp:");
    replaceAll("</p:", "</pp:");
    // Rebinding the declaration keeps pp: in the presentation namespace, so the count has to come
    // from the namespace URI and not from the literal p: prefix.
    replaceAll("xmlns:p=", "xmlns:pp=");
    const std::size_t list = presentation.find("<pp:sldIdLst>");
    ASSERT_NE(list, std::string::npos) << presentation;
    // 13 is the length of "<pp:sldIdLst>", so the foreign sldId becomes the list's first child;
    // since it is in another namespace it must not be counted, leaving 3.
    presentation.insert(list + 13, "<x:sldId xmlns:x=\"urn:other\" id=\"1\"/>");
    fixtures::writeZip(folder / "prefixed.pptx", fixtures::items(entries));
    EXPECT_EQ(ReadSlideCount(folder / "prefixed.pptx"), 3);

    // A path that does not exist gives nullopt, not an exception.
    EXPECT_EQ(ReadSlideCount(folder / "missing.pptx"), std::nullopt);
}

TEST(SlideCountTest, PartAboveTheReadLimitTellsNothing)
{
    ReadLimits limits;
    // With the inflated-part limit at 64, the 48-slide deck's presentation part is too large to
    // read, so no count is given rather than a partial one.
    limits.maxInflatedPart = 64;
    EXPECT_EQ(ReadSlideCount(fixtures::deckFile("slides-48-hidden-pdf-media.pptx"), limits), std::nullopt);
}

TEST(DeckOutlineTest, StoredPictureIsTheOneThePackageRelationshipNames)
{
    fixtures::TempFolder folder;
    struct Case {
        const char* name;
        std::string part;      // where the picture lies ("" for none)
        std::string target;    // what the package relationship names ("" for no relationship)
        std::uint64_t largest; // the largest picture read
        bool expected;
    };
    const std::string picture = "\xff\xd8\xff\xe0 a picture's bytes";
    const Case cases[] = {
        {"where Office keeps it", "docProps/thumbnail.jpeg", "docProps/thumbnail.jpeg", 1024, true},
        {"elsewhere", "media/first.png", "media/first.png", 1024, true},
        {"at the usual name without a relationship", "docProps/thumbnail.jpeg", "", 1024, false},
        {"named but missing", "", "docProps/thumbnail.jpeg", 1024, false},
        {"larger than allowed", "docProps/thumbnail.jpeg", "docProps/thumbnail.jpeg", 8, false},
    };
    // Each case builds a fresh two-slide package, so the count stays 2 while only the thumbnail
    // rule varies. A picture comes back only when the package relationship names an existing part
    // no larger than `largest`.
    for (const Case& c : cases) {
        auto entries = fixtures::presentationWithSlides(2);
        if (!c.part.empty())
            entries[c.part] = picture;
        if (!c.target.empty()) {
            // Package-level relationships live in _rels/.rels; the thumbnail relationship goes
            // just before its closing tag.
            std::string& rels = entries["_rels/.rels"];
            rels.insert(rels.find("</Relationships>"),
                        "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/package/2006/"
                        "relationships/metadata/thumbnail\" Target=\"" + c.target + "\"/>");
        }
        const auto path = folder / "deck.pptx";
        fixtures::writeZip(path, fixtures::items(entries));
        // The third argument caps the picture size. In the last case, 8 is shorter than the
        // picture string, so an empty thumbnail is expected even though part and relationship both
        // exist.
        const DeckOutline outline = ReadDeckOutline(path, {}, c.largest);
        EXPECT_EQ(outline.slideCount, 2) << c.name;
        EXPECT_EQ(outline.thumbnail, c.expected ? picture : std::string()) << c.name;
    }
}

TEST(DeckOutlineTest, DeckOfTheTestDataAndFilesThatAreNoPackage)
{
    const DeckOutline deck = ReadDeckOutline(fixtures::deckFile("slides-48-hidden-pdf-media.pptx"));
    EXPECT_EQ(deck.slideCount, 48);
    EXPECT_EQ(deck.thumbnail.substr(0, 3), std::string("\xff\xd8\xff")); // a JPEG
    // A legacy binary file and a truncated archive both give an empty outline: no count and no
    // picture.
    for (const char* name : {"legacy-sample-notes.ppt", "bad/truncated-zip.pptx"}) {
        const DeckOutline none = ReadDeckOutline(fixtures::deckFile(name));
        EXPECT_EQ(none.slideCount, std::nullopt) << name;
        EXPECT_TRUE(none.thumbnail.empty()) << name;
    }
}

} // namespace
} // namespace tavisk
