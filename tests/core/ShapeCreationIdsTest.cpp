/*
 * Checks that ShapeCreationIds gives fresh a16 creation GUIDs to shapes whose GUID was already
 * claimed, and that renameAnchors moves comment anchors to the new GUIDs. One `claimed` set and
 * one IdSource are shared across several claim calls, so the first copy of a slide keeps its GUIDs
 * and later copies get new ones. claim returns the old-to-new map that renameAnchors then takes. A
 * second test merges real decks twice through the engine and counts the creation ids in the
 * written slide parts.
 */
#include "EngineTestSupport.h"
#include "MergeDriver.h"
#include "PackageFixtures.h"

#include "merge/native/IdSource.h"
#include "merge/native/ShapeCreationIds.h"
#include "merge/package/Namespaces.h"
#include "merge/package/Xml.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace tavisk {
namespace {

using fixtures::TempFolder;

std::string shape(const std::string& id, const std::string& guid)
{
    // A minimal shape whose cNvPr carries a creation GUID inside an a:extLst extension.
    return R"(<p:sp><p:nvSpPr><p:cNvPr id=")" + id + R"(" name="Shape"><a:extLst>)"
        + R"(<a:ext uri="{FF2B5EF4-FFF2-40B4-BE49-F238E27FC236}"><a16:creationId id=")" + guid
        + R"("/></a:ext></a:extLst></p:cNvPr><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>)";
}

pugi::xml_document parsed(const std::string& text)
{
    pugi::xml_document doc;
    // A parse failure is reported, but the document is still returned, so the calling test carries
    // on.
    EXPECT_TRUE(doc.load_string(text.c_str())) << text;
    return doc;
}

pugi::xml_document slide(const std::string& tree)
{
    // Declares the a, p, a16 and mc prefixes that the shape markup and AlternateContent use.
    return parsed(R"(<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
                  R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
                  R"(xmlns:a16="http://schemas.microsoft.com/office/drawing/2014/main" )"
                  R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><p:cSld><p:spTree>)"
                  + tree + "</p:spTree></p:cSld></p:sld>");
}

std::vector<std::string> guids(const pugi::xml_document& doc)
{
    std::vector<std::string> list;
    // Collects the GUIDs in document order, so Choice and Fallback copies both appear.
    for (pugi::xml_node id : Xml::descendants(doc.document_element(), ns::a16, "creationId"))
        list.emplace_back(id.attribute("id").value());
    return list;
}

constexpr const char* first = "{11111111-0000-0000-0000-000000000001}";
constexpr const char* second = "{11111111-0000-0000-0000-000000000002}";

TEST(ShapeCreationIdsTest, ASecondCopyGetsNewGuidsAndItsCommentAnchorsFollow)
{
    // Shape "second" appears in both Choice and Fallback, the way an AlternateContent repeats one
    // shape.
    const std::string tree = shape("2", first) + R"(<mc:AlternateContent><mc:Choice Requires="p14">)" + shape("3", second)
        + "</mc:Choice><mc:Fallback>" + shape("3", second) + "</mc:Fallback></mc:AlternateContent>";
    IdSource ids(true);
    // Persists across the claim calls below; it holds every GUID taken so far.
    std::set<std::string> claimed;

    pugi::xml_document original = slide(tree);
    // Nothing is claimed yet, so nothing is replaced. The Fallback's repeat of its Choice's GUID
    // does not count as a clash.
    EXPECT_TRUE(ShapeCreationIds::claim(original.document_element(), claimed, ids).empty());
    EXPECT_EQ(guids(original), (std::vector<std::string>{first, second, second}));

    pugi::xml_document copy = slide(tree);
    // Every GUID is now already claimed, so each is replaced. The map has one entry per distinct
    // old GUID.
    const auto replaced = ShapeCreationIds::claim(copy.document_element(), claimed, ids);
    const std::vector<std::string> renamed = guids(copy);
    ASSERT_EQ(renamed.size(), 3u);
    EXPECT_NE(renamed[0], first);
    EXPECT_NE(renamed[1], second);
    EXPECT_NE(renamed[0], renamed[1]);
    EXPECT_EQ(renamed[1], renamed[2]); // the Fallback repeats its Choice
    EXPECT_EQ(replaced, (std::map<std::string, std::string>{{first, renamed[0]}, {second, renamed[1]}}));

    // A third copy gets GUIDs of its own again; case does not hide a repeat.
    auto lower = [](std::string guid) {
        for (char& c : guid)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return guid;
    };
    // Both GUIDs are lowercased forms of claimed ones, so they must still be seen as taken.
    pugi::xml_document third = slide(shape("2", lower(first)) + shape("3", lower(renamed[1])));
    ShapeCreationIds::claim(third.document_element(), claimed, ids);
    const std::vector<std::string> again = guids(third);
    EXPECT_NE(lower(again[0]), lower(first));
    EXPECT_NE(lower(again[0]), lower(renamed[0]));
    EXPECT_NE(lower(again[1]), lower(renamed[1]));

    // A modern comment list whose anchor names shape 2 by the GUID it had before renaming.
    pugi::xml_document comments = parsed(
        R"(<p188:cmLst xmlns:p188="http://schemas.microsoft.com/office/powerpoint/2018/8/main" )"
        R"(xmlns:ac="http://schemas.microsoft.com/office/drawing/2013/main/command"><p188:cm id="{C0000000-0000-0000-0000-000000000001}">)"
        R"(<ac:deMkLst><ac:spMk id="2" creationId=")"
        + std::string(first) + R"("/></ac:deMkLst></p188:cm></p188:cmLst>)");
    // Returns true because an anchor matched a key of `replaced` and was rewritten to the new
    // GUID.
    EXPECT_TRUE(ShapeCreationIds::renameAnchors(comments.document_element(), replaced));
    EXPECT_EQ(std::string(Xml::descendant(comments.document_element(), "http://schemas.microsoft.com/office/drawing/2013/main/command", "spMk")
                              .attribute("creationId")
                              .value()),
              renamed[0]);
}

// Every value of `pattern`'s first group in the slides of a written deck, with repeats.
std::multiset<std::string> slideValues(const std::filesystem::path& deck, const std::string& pattern)
{
    std::multiset<std::string> values;
    // Matches only slide parts; masters, layouts and other parts are skipped.
    const std::regex slidePart("ppt/slides/slide[0-9]+\\.xml");
    const std::regex value(pattern);
    for (const auto& [name, data] : fixtures::readZip(deck)) {
        if (!std::regex_match(name, slidePart))
            continue;
        std::set<std::string> inSlide; // a Fallback repeats its Choice within one slide
        for (auto it = std::sregex_iterator(data.begin(), data.end(), value); it != std::sregex_iterator(); ++it)
            inSlide.insert((*it)[1]);
        values.insert(inSlide.begin(), inSlide.end());
    }
    return values;
}

TEST(ShapeCreationIdsTest, ADeckMergedTwiceKeepsEveryIdUnique)
{
    // Decks whose slides and shapes carry creation ids, each merged twice.
    for (const char* name : {"video-mp4.pptx", "master-backgrounds-picture-solid.pptx"}) {
        SCOPED_TRACE(name);
        const auto deck = fixtures::deckFile(name);
        TempFolder folder;
        fixtures::Engine engine(folder);
        const auto output = folder / "Combined.pptx";
        // The same deck is passed twice, so every id would repeat unless the merge renames it. The
        // last argument is the keep-source-formatting flag.
        fixtures::mergeThroughSurface(engine.backend, {deck, deck}, output, true);
        EXPECT_TRUE(fixtures::validPackage(output));
        // a16 ids are GUID strings, while p14 slide creation ids are decimal numbers in `val`.
        for (const char* pattern : {R"(<a16:creationId [^>]*id="([^"]+)\")", R"(<p14:creationId [^>]*val="([0-9]+)\")"}) {
            const auto values = slideValues(output, pattern);
            // Guards against a deck that has no ids at all, where the uniqueness loop would pass
            // vacuously.
            EXPECT_FALSE(values.empty()) << pattern;
            for (const std::string& v : values)
                EXPECT_EQ(values.count(v), 1u) << pattern << " " << v;
        }
    }
}

} // namespace
} // namespace tavisk
