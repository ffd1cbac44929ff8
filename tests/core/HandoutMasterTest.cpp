/*
 * Merges decks through the engine and checks that the written deck lists a handout master only
 * when a source has one. When one is expected, it is taken from the first source in list order
 * that has one, and its master part and theme keep the source's bytes. handoutsOf opens a written
 * package, walks the presentation's handout master list, resolves each entry's relationship id
 * through the main part's relationships, then follows the master's theme relationship. entry reads
 * raw zip bytes so the output and source parts can be compared by their own names.
 */
#include "EngineTestSupport.h"
#include "MergeDriver.h"
#include "PackageFixtures.h"

#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/Xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavisk {
namespace {

using fixtures::TempFolder;

// The handout master a written deck lists, and its entry count.
struct Handouts {
    // Counts every listed entry, even one whose relationship id does not resolve.
    std::size_t entries = 0;
    std::string part;  // zip entry name of the listed handout master
    std::string theme; // zip entry name of its theme
};

Handouts handoutsOf(const std::filesystem::path& deck)
{
    // A fresh ArchiveCache per call, so each deck is opened on its own.
    const auto package = Package::open(SourceFile::capture(deck), std::make_shared<ArchiveCache>());
    const pugi::xml_document presentation = package->readXml(package->mainPartName());
    Handouts found;
    const pugi::xml_node list = Xml::child(presentation.document_element(), ns::presentationML, "handoutMasterIdLst");
    for (pugi::xml_node entry : Xml::children(list, ns::presentationML, "handoutMasterId")) {
        ++found.entries;
        // The entry's relationship id is looked up in the presentation part's relationships, not
        // the master's.
        const Relationship* rel = package->rels(package->mainPartName()).byId(Xml::attribute(entry, ns::officeRels, "id").value());
        // An unresolved id still counts in entries but leaves part and theme empty.
        if (!rel)
            continue;
        // Drops the target's first character so it matches the zip entry name that entry() looks
        // up.
        found.part = rel->target.substr(1);
        // With several entries, the last resolved master and theme are the ones returned.
        if (const Relationship* theme = package->rels(rel->target).firstOfType(reltype::theme))
            found.theme = theme->target.substr(1);
    }
    return found;
}

// Gives an empty string when the zip has no entry of that name.
std::string entry(const std::filesystem::path& deck, const std::string& name)
{
    const auto entries = fixtures::readZip(deck);
    auto it = entries.find(name);
    return it == entries.end() ? std::string() : it->second;
}

TEST(HandoutMasterTest, TheFirstSourceWithAHandoutMasterGivesTheOutputsOne)
{
    const auto withoutHandouts = fixtures::deckFile("video-mp4.pptx");
    const auto svg = fixtures::deckFile("svg-images.pptx");
    const auto office2007 = fixtures::deckFile("charts-8-ole-masters-6.pptx");
    // The second case puts office2007 first, so with two sources that carry handout masters the
    // first one listed wins.
    const struct {
        std::vector<std::filesystem::path> sources;
        std::filesystem::path handoutsFrom; // empty: none expected
    } cases[] = {
        {{withoutHandouts, svg, office2007}, svg},
        {{office2007, svg}, office2007},
        {{withoutHandouts}, {}},
    };
    for (const auto& c : cases) {
        // Each case runs with both values of the keep flag, labelled "keep" and "dest" in the
        // trace.
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(c.sources.front().filename().string() + (keep ? " keep" : " dest"));
            TempFolder folder;
            fixtures::Engine engine(folder);
            const auto output = folder / "Combined.pptx";
            fixtures::mergeThroughSurface(engine.backend, c.sources, output, keep);
            EXPECT_TRUE(fixtures::validPackage(output));
            const Handouts handouts = handoutsOf(output);
            if (c.handoutsFrom.empty()) {
                EXPECT_EQ(handouts.entries, 0u);
                continue;
            }
            // ASSERT_EQ returns from the whole test on failure, ending the remaining cases too.
            ASSERT_EQ(handouts.entries, 1u);
            // The source's own handout master and theme, as they were.
            const Handouts source = handoutsOf(c.handoutsFrom);
            // Compared by each package's own part names, so the master may be renamed in the
            // output but its bytes must match.
            EXPECT_EQ(entry(output, handouts.part), entry(c.handoutsFrom, source.part));
            EXPECT_FALSE(handouts.theme.empty());
            EXPECT_EQ(entry(output, handouts.theme), entry(c.handoutsFrom, source.theme));
        }
    }
}

} // namespace
} // namespace tavisk
