// An output that starts from a base deck: the base is opened in the target
// application, saved as the output at once, the sources' slides are pasted
// after its own and the output is saved again, as the merge engine does.

#include "EngineTestSupport.h"
#include "MergeDriver.h"
#include "PackageFixtures.h"

#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/PartNames.h"
#include "merge/package/Xml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <set>

namespace tavisk {
namespace {

using fixtures::Engine;
using fixtures::TempFolder;
using fixtures::validPackage;

// Resolves a deck name to its file in the test corpus through fixtures::deckFile, so each row and
// test can name decks by file name alone.
std::filesystem::path corpus(const std::string& name)
{
    return fixtures::deckFile(name);
}

// Reads the whole file as raw bytes. It is used to compare the base before and after a merge,
// which shows the merge never writes back to it.
std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One section as read back: its name, its id attribute (a GUID string), and the slide ids it lists
// in document order.
struct Section {
    std::string name;
    std::string guid;
    std::vector<std::uint32_t> slideIds;
    // The defaulted comparison lets EXPECT_EQ compare whole vectors of sections, so name, GUID and
    // slide ids must all match.
    bool operator==(const Section&) const = default;
};

// Gives gtest a short readable form for a Section when an expectation on sections fails.
void PrintTo(const Section& section, std::ostream* out)
{
    *out << section.name << " " << section.guid << " (" << section.slideIds.size() << " slides)";
}

// A package read back for checks.
struct Deck {
    // Members are built in their declaration order (package, main, presentation), and this list
    // matches it. `main` needs the opened package, and `presentation` needs `main`, so moving the
    // field declarations would break construction.
    explicit Deck(const std::filesystem::path& path)
        : package(Package::open(SourceFile::capture(path), std::make_shared<ArchiveCache>()))
        , main(package->mainPartName())
        , presentation(package->readXml(main))
    {
    }

    // The root element of the main presentation part, from which the slide list, sizes and
    // sections are read.
    pugi::xml_node root() const { return presentation.document_element(); }

    // A listed slide: the part name its relationship points to and the numeric id from sldIdLst.
    struct Slide {
        std::string part;
        std::uint32_t id;
    };
    // Slides in the order the presentation lists them. That is the order the merged output is
    // checked against, with the base's slides first.
    std::vector<Slide> slides() const
    {
        std::vector<Slide> list;
        // Each sldId's r:id is resolved through the main part's relationships to the slide part
        // name. Its id attribute gives the slide id.
        for (pugi::xml_node entry : Xml::descendants(Xml::child(root(), ns::presentationML, "sldIdLst"), ns::presentationML, "sldId"))
            list.push_back({package->rels(main).byId(Xml::attribute(entry, ns::officeRels, "id").value())->target,
                            entry.attribute("id").as_uint()});
        return list;
    }

    // Raw bytes of a part, so base parts can be compared byte for byte with their copies in the
    // output.
    std::string bytes(const std::string& part) const { return package->readBytes(part); }

    // The part `owner` relates to with `type`, empty when there is none.
    std::string related(const std::string& owner, std::string_view type) const
    {
        // Only the first relationship of the type counts.
        const Relationship* rel = package->rels(owner).firstOfType(type);
        // An external target is not a part of the package, so it gives an empty string just as a
        // missing relationship does.
        return rel && !rel->external ? rel->target : std::string();
    }

    // Sections in list order, each with the slide ids it holds. The result is empty when the deck
    // has no section list.
    std::vector<Section> sections() const
    {
        std::vector<Section> list;
        // The section list sits in the presentation's extension list in the p14 namespace, so it
        // is searched for at any depth below extLst.
        const pugi::xml_node sectionList = Xml::descendant(Xml::child(root(), ns::presentationML, "extLst"), ns::p14, "sectionLst");
        for (pugi::xml_node section : Xml::children(sectionList, ns::p14, "section")) {
            // The id attribute holds the section's GUID. The slide ids are filled in by the loop
            // below.
            Section entry{section.attribute("name").value(), section.attribute("id").value(), {}};
            for (pugi::xml_node id : Xml::descendants(section, ns::p14, "sldId"))
                entry.slideIds.push_back(id.attribute("id").as_uint());
            list.push_back(std::move(entry));
        }
        return list;
    }

    // Copies one child of the root into a fresh document so it serializes alone. When the child is
    // missing, the document stays empty, and two decks that both lack it compare equal.
    std::string childXml(const char* local) const
    {
        pugi::xml_document copy;
        if (pugi::xml_node node = Xml::child(root(), ns::presentationML, local))
            copy.append_copy(node);
        return Xml::serialize(copy);
    }

    // The parts under a folder such as "/ppt/media/", as fixtures::partsIn lists them. It is used
    // to compare which media the output stores.
    std::vector<std::string> partsIn(const std::string& folder) const { return fixtures::partsIn(*package, folder); }

    std::shared_ptr<Package> package;
    std::string main;
    pugi::xml_document presentation;
};

// Slide ids and master and layout ids are each used once; the creation id of
// a slide after the first `kept` (the base's, which may repeat one among
// themselves) is used by no other slide.
void expectUniqueIds(const Deck& deck, std::size_t kept)
{
    // Slide ids must each appear once across the whole output.
    std::set<std::uint32_t> slideIds;
    // Creation ids are collected from every slide, but a repeat only fails after the first `kept`
    // slides.
    std::set<std::uint32_t> creationIds;
    const auto slides = deck.slides();
    for (std::size_t i = 0; i < slides.size(); ++i) {
        const Deck::Slide& slide = slides[i];
        // 256 is the lowest slide id PresentationML allows.
        EXPECT_GE(slide.id, 256u);
        EXPECT_TRUE(slideIds.insert(slide.id).second) << "slide id " << slide.id << " twice";
        const pugi::xml_document xml = deck.package->readXml(slide.part);
        if (pugi::xml_node creation = Xml::descendant(xml.document_element(), ns::p14, "creationId"))
            EXPECT_TRUE(creationIds.insert(creation.attribute("val").as_uint()).second || i < kept)
                << "creation id " << creation.attribute("val").value() << " twice, " << slide.part;
    }
    // Master ids and the layout ids of every master share one set, so a layout id equal to a
    // master id also counts as used twice.
    std::set<std::uint64_t> designIds;
    for (pugi::xml_node entry : Xml::descendants(Xml::child(deck.root(), ns::presentationML, "sldMasterIdLst"),
                                                 ns::presentationML, "sldMasterId")) {
        EXPECT_TRUE(designIds.insert(entry.attribute("id").as_ullong()).second) << "master id twice";
        // The master's part is found by resolving its r:id through the main part's relationships,
        // then its layout id list is read.
        const std::string master = deck.package->rels(deck.main).byId(Xml::attribute(entry, ns::officeRels, "id").value())->target;
        const pugi::xml_document xml = deck.package->readXml(master);
        for (pugi::xml_node layout : Xml::descendants(xml.document_element(), ns::presentationML, "sldLayoutId"))
            EXPECT_TRUE(designIds.insert(layout.attribute("id").as_ullong()).second)
                << "layout id " << layout.attribute("id").value() << " twice";
    }
}

// One row: a base deck and two sources merged in one mode, saved as `output`.
struct BaseCase {
    // The row name, also used as the test's name suffix.
    const char* name;
    // The corpus deck the output starts from.
    const char* base;
    // Source decks whose slides are pasted after the base's, in this order.
    std::vector<const char*> sources;
    // True keeps the sources' formatting. False uses destination formatting, which maps pasted
    // slides onto the base's layouts.
    bool keep;
    // File name of the output inside the temporary folder. Its extension decides the saved type.
    const char* output;
    // Content type the output's main part must have.
    const char* outputType;
};

void PrintTo(const BaseCase& row, std::ostream* out)
{
    *out << row.name;
}

// Runs KeepsTheBaseAndAddsTheSources once per BaseCase row.
class MergesOntoTheBase : public ::testing::TestWithParam<BaseCase> {};

TEST_P(MergesOntoTheBase, KeepsTheBaseAndAddsTheSources)
{
    const BaseCase& row = GetParam();
    TempFolder folder;
    const auto base = corpus(row.base);
    std::vector<std::filesystem::path> sources;
    // Total slides of all sources. The merge must report exactly this many pasted slides, and the
    // output must have the base's count plus this.
    int sourceSlides = 0;
    // Set when any source has sections. Only then must a base without sections get one named after
    // its file.
    bool sourceSections = false;
    for (const char* source : row.sources) {
        sources.push_back(corpus(source));
        const Deck deck(sources.back());
        sourceSlides += static_cast<int>(deck.slides().size());
        sourceSections = sourceSections || !deck.sections().empty();
    }
    // Snapshot of the base's bytes, taken before the merge opens it.
    const std::string baseBefore = fileBytes(base);
    Engine engine(folder);
    const auto output = folder / row.output;
    // Opens the base, saves it as the output, pastes every source's slides and saves again.
    // `run.slides` counts the slides pasted.
    const fixtures::MergeRun run = fixtures::mergeOntoBase(engine.backend, base, sources, output, row.keep);
    EXPECT_EQ(run.slides, sourceSlides);
    // Shows that the base was opened and saved under the output's name, never back to its own
    // file.
    EXPECT_EQ(fileBytes(base), baseBefore) << "the base file changed";
    // ASSERT rather than EXPECT because the checks below read the output as a package.
    ASSERT_TRUE(validPackage(output));

    const Deck original(base);
    const Deck merged(output);
    // For a template or slide show base, the main part must carry the output's own type, not the
    // base's.
    EXPECT_EQ(merged.package->find(merged.main)->contentType, row.outputType);
    const auto baseSlides = original.slides();
    const auto slides = merged.slides();
    // ASSERT guarantees the index loops below stay in range of both slide lists.
    ASSERT_EQ(slides.size(), baseSlides.size() + static_cast<std::size_t>(sourceSlides));

    // The base's slides come first, each with its layout and master, byte for byte.
    for (std::size_t i = 0; i < baseSlides.size(); ++i) {
        SCOPED_TRACE(baseSlides[i].part);
        // Base slides keep their ids in the output.
        EXPECT_EQ(slides[i].id, baseSlides[i].id);
        EXPECT_EQ(merged.bytes(slides[i].part), original.bytes(baseSlides[i].part));
        // The layout is followed from the slide and the master from the layout, in both decks.
        // This checks that the whole design chain of each base slide is unchanged.
        const std::string layout = merged.related(slides[i].part, reltype::slideLayout);
        const std::string baseLayout = original.related(baseSlides[i].part, reltype::slideLayout);
        EXPECT_EQ(merged.bytes(layout), original.bytes(baseLayout));
        EXPECT_EQ(merged.bytes(merged.related(layout, reltype::slideMaster)),
                  original.bytes(original.related(baseLayout, reltype::slideMaster)));
    }
    // The first baseSlides.size() slides are the base's own, so their repeated creation ids are
    // tolerated.
    expectUniqueIds(merged, baseSlides.size());
    // Slide size and default text style must come from the base even when sources use other sizes
    // or styles.
    EXPECT_EQ(merged.childXml("sldSz"), original.childXml("sldSz"));
    EXPECT_EQ(merged.childXml("defaultTextStyle"), original.childXml("defaultTextStyle"));
    // The base's notes master is checked only when the base has one.
    if (const std::string notesMaster = original.related(original.main, reltype::notesMaster); !notesMaster.empty())
        EXPECT_EQ(merged.bytes(merged.related(merged.main, reltype::notesMaster)), original.bytes(notesMaster));

    // With destination formatting the pasted slides take layouts of the base's first master.
    if (!row.keep) {
        // The first slideMaster relationship of the main part gives the base's first master.
        const std::string firstMaster = merged.package->rels(merged.main).firstOfType(reltype::slideMaster)->target;
        std::set<std::string> layouts;
        for (const Relationship* rel : merged.package->rels(firstMaster).ofType(reltype::slideLayout))
            layouts.insert(PartNames::fold(rel->target));
        for (std::size_t i = baseSlides.size(); i < slides.size(); ++i)
            EXPECT_TRUE(layouts.count(PartNames::fold(merged.related(slides[i].part, reltype::slideLayout)))) << slides[i].part;
    }

    // Sections: the base's stay as they were; without any, its slides are in
    // one named after the base file when a source brings sections.
    const auto baseSections = original.sections();
    // Sections of the output, compared against those of the base.
    const auto sections = merged.sections();
    // When the base has sections, they must be the output's leading sections, unchanged in name,
    // GUID and slide ids.
    if (!baseSections.empty()) {
        ASSERT_GE(sections.size(), baseSections.size());
        EXPECT_EQ(std::vector<Section>(sections.begin(), sections.begin() + static_cast<std::ptrdiff_t>(baseSections.size())),
                  baseSections);
    } else if (sourceSections) {
        // A base without sections gains one only when a source brings sections.
        ASSERT_FALSE(sections.empty());
        // The new first section is named after the base's file name without extension, for example
        // "template-picture-bg" for template-picture-bg.potx.
        EXPECT_EQ(sections.front().name, base.stem().string());
        std::vector<std::uint32_t> baseIds;
        for (const auto& slide : baseSlides)
            baseIds.push_back(slide.id);
        // That first section holds exactly the base's slides in order.
        EXPECT_EQ(sections.front().slideIds, baseIds);
    }
    // Whenever the output has sections, they must together cover every slide once, in slide order,
    // and no two may share a GUID.
    if (!sections.empty()) {
        std::vector<std::uint32_t> listed;
        std::set<std::string> guids;
        for (const Section& section : sections) {
            listed.insert(listed.end(), section.slideIds.begin(), section.slideIds.end());
            EXPECT_TRUE(guids.insert(section.guid).second) << section.name;
        }
        std::vector<std::uint32_t> all;
        for (const auto& slide : slides)
            all.push_back(slide.id);
        EXPECT_EQ(listed, all) << "every slide in one section, in slide order";
    }
}

// The content types are kept in strings with static storage, defined before baseCases in this file
// and so initialized first. The c_str pointers in the table therefore stay valid for the whole
// run.
const std::string pptx = std::string(mainpart::presentation);
const std::string pptm = std::string(mainpart::presentationMacro);

// The rows cover both formatting modes with a sectioned widescreen base, a template base, a
// macro-enabled slide show base with a .pptm output, and a base with comments.
const BaseCase baseCases[] = {
    {"SectionsKeep", "widescreen-16x9-sections-hidden-smartart.pptx",
     {"hyperlinks-slide-jump-table.pptx", "sections-4-masters-ole.pptx"}, true, "Combined.pptx", pptx.c_str()},
    {"SectionsDest", "widescreen-16x9-sections-hidden-smartart.pptx",
     {"hyperlinks-slide-jump-table.pptx", "sections-4-masters-ole.pptx"}, false, "Combined.pptx", pptx.c_str()},
    // A template's main part has the template type: the output has its own.
    {"TemplateDest", "template-picture-bg.potx", {"pandoc-slide-bg-image-notes.pptx", "google-slides-merged-tables.pptx"},
     false, "Combined.pptx", pptx.c_str()},
    {"TemplateKeep", "template-picture-bg.potx", {"backgrounds-gradient-texture-picture.pptx", "sections-4-masters-ole.pptx"},
     true, "Combined.pptx", pptx.c_str()},
    // A slide show without sections, sources with sections and a macro project.
    {"ShowKeep", "show-macro-enabled.ppsm", {"custshow-vba-audio-actions.pptm", "sections-4-masters-ole.pptx"}, true,
     "Combined.pptm", pptm.c_str()},
    {"CommentsDest", "a4-size-notes-hyperlinks.pptx", {"comments-legacy-ole-gradient-master.pptx", "mac-2-masters-picture-bg.pptx"},
     false, "Combined.pptx", pptx.c_str()},
};

// Each row's name becomes the test name suffix, so names must be unique and valid as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(BaseDeckTest, MergesOntoTheBase, ::testing::ValuesIn(baseCases),
                         [](const ::testing::TestParamInfo<BaseCase>& info) { return std::string(info.param.name); });

// Comment authors of the base keep their numbers; those of the sources are added after them.
TEST(BaseDeckTest, CommentAuthorsOfTheBaseKeepTheirLastNumbers)
{
    TempFolder folder;
    Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    // Destination formatting is used, with one source that has comment authors. The authors of
    // both decks must end up in the output's single comment authors part.
    fixtures::mergeOntoBase(engine.backend, corpus("mac-2-masters-picture-bg.pptx"),
                            {corpus("comments-legacy-ole-gradient-master.pptx")}, output, false);
    ASSERT_TRUE(validPackage(output));
    const Deck merged(output);
    // The comment authors part is found through the main part's relationship of that type.
    const pugi::xml_document authors = merged.package->readXml(merged.related(merged.main, reltype::commentAuthors));
    std::vector<std::string> rows;
    // Each author becomes a row of "id name lastIdx" in document order. The expected list fixes
    // both the ids and the last comment index of each author.
    for (pugi::xml_node author : Xml::children(authors.document_element(), ns::presentationML, "cmAuthor"))
        rows.push_back(std::string(author.attribute("id").value()) + " " + author.attribute("name").value() + " "
                       + author.attribute("lastIdx").value());
    EXPECT_THAT(rows, ::testing::ElementsAre("0 Dean Hachamovitch 17", "1 Raquel Romano 2", "2 Steven Sinofsky 21",
                                             "3 XPVMWARE01 2"));
}

// A picture the base holds is not stored a second time for a pasted slide that shows it.
TEST(BaseDeckTest, MediaOfTheBaseAreShared)
{
    TempFolder folder;
    Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    // The same deck serves as base and as its only source, so every picture a pasted slide shows
    // already exists in the base.
    const auto deck = corpus("pandoc-slide-bg-image-notes.pptx");
    // Both formatting modes are run against one output path.
    for (bool keep : {false, true}) {
        fixtures::mergeOntoBase(engine.backend, deck, {deck}, output, keep);
        EXPECT_TRUE(validPackage(output, "shape id 1 used twice")); // as in the deck
        // The output must store exactly the base's media parts, with no second copy for the pasted
        // slides.
        EXPECT_EQ(Deck(output).partsIn("/ppt/media/"), Deck(deck).partsIn("/ppt/media/")) << (keep ? "keep" : "dest");
        // The output is removed so the second pass starts without the first pass's file.
        std::filesystem::remove(output);
    }
}

// The base's custom shows stay with their ids and names; those of the sources follow under names of their own.
TEST(BaseDeckTest, CustomShowsOfTheBaseStay)
{
    TempFolder folder;
    Engine engine(folder);
    const auto output = folder / "Combined.pptm";
    // The deck is both base and source, so the source's custom show names clash with the base's.
    const auto deck = corpus("custshow-vba-audio-actions.pptm");
    fixtures::mergeOntoBase(engine.backend, deck, {deck}, output, true);
    ASSERT_TRUE(validPackage(output));
    const Deck merged(output);
    const Deck original(deck);
    std::vector<std::string> shows;
    for (pugi::xml_node show : Xml::descendants(Xml::child(merged.root(), ns::presentationML, "custShowLst"), ns::presentationML, "custShow")) {
        // Each show becomes "id name:" followed by the 1-based positions, in the output, of the
        // slides it lists.
        std::string row = std::string(show.attribute("id").value()) + " " + show.attribute("name").value() + ":";
        for (pugi::xml_node slide : Xml::descendants(show, ns::presentationML, "sld")) {
            // A show's slide entry is resolved through the main part's relationships to a slide
            // part, then matched against the output's slide list.
            const std::string target = merged.package->rels(merged.main).byId(Xml::attribute(slide, ns::officeRels, "id").value())->target;
            for (std::size_t i = 0; i < merged.slides().size(); ++i) {
                // PartNames::equivalent is used so a slide part matches its listed name even when
                // the two are not spelled identically.
                if (PartNames::equivalent(merged.slides()[i].part, target))
                    row += " " + std::to_string(i + 1);
            }
        }
        shows.push_back(row);
    }
    // The show holds the base's slide 3; the source's show its copy, slide 5 + 3.
    EXPECT_THAT(shows, ::testing::ElementsAre("0 Custom Show 1: 3", "1 Custom Show 1 (2): 8"));
    // The base's macro project is the output's.
    EXPECT_EQ(merged.bytes(merged.related(merged.main, reltype::vbaProject)),
              original.bytes(original.related(original.main, reltype::vbaProject)));
}

// Sections of the base that hold no slide stay in their place.
TEST(BaseDeckTest, EmptySectionsOfTheBaseStay)
{
    TempFolder folder;
    // The corpus deck's zip entries by name. `presentation` is a reference, so the edits below
    // change the map before it is written back.
    auto entries = fixtures::readZip(corpus("widescreen-16x9-sections-hidden-smartart.pptx"));
    std::string& presentation = entries["ppt/presentation.xml"];
    // An empty section placed before the first existing section, so the base starts with a section
    // holding no slides.
    const std::string empty = "<p14:section name=\"Empty\" id=\"{11111111-2222-3333-4444-555555555555}\"><p14:sldIdLst/></p14:section>";
    presentation.insert(presentation.find("<p14:section "), empty);
    // A second empty section placed just before the list closes, so it is the base's last section.
    presentation.insert(presentation.find("</p14:sectionLst>"),
                        "<p14:section name=\"Appendix\" id=\"{66666666-2222-3333-4444-555555555555}\"><p14:sldIdLst/></p14:section>");
    const auto base = folder / "Base.pptx";
    // The edited entries are written as a new base deck in the temporary folder.
    fixtures::writeZip(base, fixtures::items(entries));

    Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    // Two sources: one with sections, one without. The one without gets a section named after its
    // file ("audio-mp3").
    fixtures::mergeOntoBase(engine.backend, base, {corpus("sections-4-masters-ole.pptx"), corpus("audio-mp3.pptx")}, output, false);
    ASSERT_TRUE(validPackage(output));
    std::vector<std::string> names;
    for (const Section& section : Deck(output).sections())
        names.push_back(section.name + " " + std::to_string(section.slideIds.size()));
    // The source's sections without slides are left out, as in any merge.
    std::string sourceSection;
    // Takes the name of the source's last section that holds slides. The expected list shows that
    // section arriving with one slide.
    for (const Section& section : Deck(corpus("sections-4-masters-ole.pptx")).sections()) {
        if (!section.slideIds.empty())
            sourceSection = section.name;
    }
    // Empty base sections keep their positions around the base's slides, and the sources' sections
    // follow after all of them.
    EXPECT_THAT(names, ::testing::ElementsAre("Empty 0", "Core layouts 28", "Appendix 0", sourceSection + " 1", "audio-mp3 1"));
}

// A damaged base deck lists a slide it does not have: its id stays taken.
TEST(BaseDeckTest, IdsOfSlidesTheBaseListsButLacksStayTaken)
{
    TempFolder folder;
    // The LibreOffice-written corpus deck is edited so its second listed slide points to a
    // relationship id its rels part lacks.
    auto entries = fixtures::readZip(corpus("libreoffice-70-two-masters-custom-size.pptx"));
    std::string& list = entries["ppt/presentation.xml"];
    // The exact entry for slide id 257 is located first. The ASSERT stops the test if the corpus
    // deck is ever written differently.
    const std::size_t second = list.find("<p:sldId id=\"257\" r:id=\"rId5\"/>");
    ASSERT_NE(second, std::string::npos);
    // 31 is the length of the entry found above, so only that entry is replaced.
    list.replace(second, 31, "<p:sldId id=\"257\" r:id=\"rId99\"/>");
    const auto base = folder / "Damaged.pptx";
    fixtures::writeZip(base, fixtures::items(entries));

    Engine engine(folder);
    const auto output = folder / "Combined.pptx";
    // The output's presentation part is read as text rather than through Deck, because the id
    // check below needs every listed sldId, including the dangling one.
    fixtures::mergeOntoBase(engine.backend, base, {corpus("libreoffice-53-table.pptx")}, output, true);
    const std::string presentation = fixtures::readZip(output)["ppt/presentation.xml"];
    std::vector<std::string> ids;
    // Every "<p:sldId " occurrence is scanned. The first `id="` after it is the id attribute,
    // because `r:id="` comes later in the entry, and +4 skips past the opening quote.
    for (std::size_t at = presentation.find("<p:sldId "); at != std::string::npos; at = presentation.find("<p:sldId ", at + 1)) {
        const std::size_t id = presentation.find("id=\"", at) + 4;
        ids.push_back(presentation.substr(id, presentation.find('"', id) - id));
    }
    ASSERT_EQ(ids.size(), 3u) << presentation; // the two the base lists, the one pasted
    // After sorting, adjacent_find finds any repeated id. A pasted slide taking 257 would show up
    // as a duplicate.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << presentation;
}

// A picture link of the base to a picture it lacks goes from the output, as it
// goes from a slide pasted from such a deck: the output is a valid package.
TEST(BaseDeckTest, ALinkOfTheBaseToAMissingPictureIsLeftOutAsASourcesIs)
{
    TempFolder folder;
    // A minimal presentation whose slide gains a picture reference with no picture part behind it.
    auto entries = fixtures::minimalPresentation();
    fixtures::addPicture(entries); // without the picture
    const auto damaged = folder / "Damaged.pptx";
    fixtures::writeZip(damaged, fixtures::items(entries));

    Engine engine(folder);
    // The damaged deck is merged once as the base and once as a source. Both outputs must drop the
    // picture link in the same way.
    for (bool asBase : {true, false}) {
        SCOPED_TRACE(asBase ? "base" : "source");
        const auto output = folder / (asBase ? "OntoBase.pptx" : "FromSource.pptx");
        if (asBase)
            fixtures::mergeOntoBase(engine.backend, damaged, {corpus("libreoffice-53-table.pptx")}, output, true);
        else
            fixtures::mergeThroughSurface(engine.backend, {damaged}, output, true);
        EXPECT_TRUE(validPackage(output));
        const auto saved = fixtures::readZip(output);
        // The slide no longer embeds the picture, and its relationships no longer name the missing
        // image.
        EXPECT_EQ(saved.at("ppt/slides/slide1.xml").find("r:embed"), std::string::npos);
        EXPECT_EQ(saved.at("ppt/slides/_rels/slide1.xml.rels").find("image1.png"), std::string::npos);
    }
}

// A legacy base goes through LibreOffice like a legacy source.
TEST(BaseDeckTest, LegacyBase)
{
    TempFolder folder;
    Engine engine(folder);
    const auto base = corpus("legacy-sample-notes.ppt");
    // The legacy base's slides are counted through the engine rather than through Deck, which
    // reads only packages.
    const std::int32_t baseSlides = engine.open(base)->Slides()->Count();
    ASSERT_GT(baseSlides, 0);
    const std::string before = fileBytes(base);
    const auto output = folder / "Combined.pptx";
    const auto run = fixtures::mergeOntoBase(engine.backend, base, {corpus("sections-4-masters-ole.pptx")}, output, false);
    // The legacy base file must be left as it was, as with a package base.
    EXPECT_EQ(fileBytes(base), before);
    ASSERT_TRUE(validPackage(output, "used twice")); // LibreOffice's conversion repeats shape ids in its design
    const Deck merged(output);
    EXPECT_EQ(merged.slides().size(), static_cast<std::size_t>(baseSlides + run.slides));
    // The converted base's slides may repeat creation ids among themselves, so only the pasted
    // slides are held to unique ones.
    expectUniqueIds(merged, static_cast<std::size_t>(baseSlides));
    const auto sections = merged.sections();
    ASSERT_FALSE(sections.empty());
    // The base has no sections but the source does, so the base's slides get a section named after
    // the base file.
    EXPECT_EQ(sections.front().name, "legacy-sample-notes");
    EXPECT_EQ(sections.front().slideIds.size(), static_cast<std::size_t>(baseSlides));
}

// The base's own slides render as in the base, the sources' as in theirs.
class RendersOntoTheBase : public ::testing::TestWithParam<bool> {};

TEST_P(RendersOntoTheBase, EverySlide)
{
    // True keeps the source formatting. False uses destination formatting.
    const bool keep = GetParam();
    TempFolder folder;
    Engine engine(folder);
    const std::vector<std::filesystem::path> sources{corpus("hyperlinks-slide-jump-table.pptx"),
                                                     corpus("google-slides-merged-tables.pptx")};
    const auto base = corpus("master-backgrounds-picture-solid.pptx");
    const auto output = folder / "Combined.pptx";
    fixtures::mergeOntoBase(engine.backend, base, sources, output, keep);
    // The decks to compare against: the base first, then the sources in paste order, matching the
    // order of slides in the output.
    std::vector<std::filesystem::path> decks{base};
    decks.insert(decks.end(), sources.begin(), sources.end());
    // The render comparison reports its status and a text report. A nonzero status fails the test
    // with the report as the message.
    const auto [status, report] = fixtures::runRenderCompare(output, decks, keep);
    EXPECT_EQ(status, 0) << report;
}

// Runs once per formatting mode, named Keep or Dest.
INSTANTIATE_TEST_SUITE_P(BaseDeckTest, RendersOntoTheBase, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return std::string(info.param ? "Keep" : "Dest"); });

// The slide size in points, of decks as they were written.
TEST(SlideSizeTest, ReadInPoints)
{
    TempFolder folder;
    Engine engine(folder);
    struct Row {
        const char* deck;
        float width, height;
    };
    // Expected sizes in points, as the engine reports them for each deck. For example, A4 is 780
    // by 540 and a 4:3 deck is 720 by 540.
    for (const Row& row : {Row{"a4-size-notes-hyperlinks.pptx", 780, 540}, Row{"pandoc-toc-slide-links.pptx", 720, 405},
                           Row{"show-basic.ppsx", 720, 540}, Row{"custom-size-tiny-smartart.pptx", 141.75f, 85},
                           Row{"custom-size-large-tiff.pptx", 1920, 1080}, Row{"template-picture-bg.potx", 720, 540}}) {
        auto setup = engine.open(corpus(row.deck))->PageSetup();
        EXPECT_FLOAT_EQ(setup->SlideWidth(), row.width) << row.deck;
        EXPECT_FLOAT_EQ(setup->SlideHeight(), row.height) << row.deck;
    }
    // A new blank presentation starts at 960 by 540 points, the widescreen size.
    auto blank = engine.application->Presentations()->Add(false)->PageSetup();
    EXPECT_FLOAT_EQ(blank->SlideWidth(), 960);
    EXPECT_FLOAT_EQ(blank->SlideHeight(), 540);
}

// The top-level shapes of a slide that lie outside the slide, as "name".
std::vector<std::string> shapesOutside(const Deck& deck, const std::string& slide, std::int64_t cx, std::int64_t cy)
{
    std::vector<std::string> outside;
    const pugi::xml_document xml = deck.package->readXml(slide);
    const pugi::xml_node tree = Xml::descendant(xml.document_element(), ns::presentationML, "spTree");
    // Only the direct children of the shape tree are checked. Children with no xfrm offset and
    // extent are skipped.
    for (pugi::xml_node shape : tree.children()) {
        const pugi::xml_node xfrm = Xml::descendant(shape, ns::drawingML, "xfrm");
        const pugi::xml_node off = Xml::child(xfrm, ns::drawingML, "off");
        const pugi::xml_node ext = Xml::child(xfrm, ns::drawingML, "ext");
        if (!off || !ext)
            continue;
        // Edges are in EMU. For example, x 100, cx 50 gives right 150, which lies outside a slide
        // whose cx is 120.
        const std::int64_t right = off.attribute("x").as_llong() + ext.attribute("cx").as_llong();
        const std::int64_t bottom = off.attribute("y").as_llong() + ext.attribute("cy").as_llong();
        // A negative offset also counts as outside, as does an edge past the slide's width or
        // height.
        if (off.attribute("x").as_llong() < 0 || off.attribute("y").as_llong() < 0 || right > cx || bottom > cy)
            outside.push_back(Xml::descendant(shape, ns::presentationML, "cNvPr").attribute("name").value());
    }
    return outside;
}

struct SizeCase {
    const char* name;
    float width, height;
    // A substring the thrown error must contain. Null when the size is taken.
    const char* error;   // part of the error's text; null when the size is taken
    // Expected sldSz in EMU at 12700 per point. For example, 720 points gives 9144000 and 405
    // gives 5143500.
    std::int64_t cx, cy; // as written
    // Null on error rows, where nothing is written.
    const char* type;    // sldSz type written, "" for none
};

void PrintTo(const SizeCase& row, std::ostream* out)
{
    *out << row.name;
}

// Runs BeforeTheFirstPaste once per SizeCase row.
class SetsTheSlideSize : public ::testing::TestWithParam<SizeCase> {};

// A size set on a new output holds against the first source, whose slides
// are fitted into it; the blank design is made for it and the notes size stays.
TEST_P(SetsTheSlideSize, BeforeTheFirstPaste)
{
    const SizeCase& row = GetParam();
    TempFolder folder;
    // Two separate applications stand for source and target, so slides travel between them by copy
    // and paste as in a merge.
    NativeBackend backend(fixtures::testOptions(folder / "work"));
    auto sourceApplication = backend.createApplication();
    auto targetApplication = backend.createApplication();
    auto target = targetApplication->Presentations()->Add(false);
    // An error row must throw an AutomationError and leave the blank presentation's 960 by 540
    // size unchanged.
    if (row.error) {
        try {
            target->PageSetup()->SetSlideSize(row.width, row.height);
            // Reached only when SetSlideSize did not throw.
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(row.error));
        }
        EXPECT_FLOAT_EQ(target->PageSetup()->SlideWidth(), 960);
        EXPECT_FLOAT_EQ(target->PageSetup()->SlideHeight(), 540);
        return;
    }
    // The size is set while the target is still blank, before any paste.
    target->PageSetup()->SetSlideSize(row.width, row.height);
    const auto sourcePath = corpus("hyperlinks-slide-jump-table.pptx"); // 4:3, shapes to its edges
    auto source = sourceApplication->Presentations()->Open(sourcePath.string(), true);
    // Slides are copied one by one in order, so output slide i matches source slide i in the loop
    // below.
    for (std::int32_t i = 1; i <= source->Slides()->Count(); ++i) {
        source->Slides()->Item(i)->Copy();
        target->Slides()->Paste();
    }
    const auto output = folder / "Combined.pptx";
    target->SaveAs(output.string());
    ASSERT_TRUE(validPackage(output));

    const Deck merged(output);
    const pugi::xml_node size = Xml::child(merged.root(), ns::presentationML, "sldSz");
    EXPECT_EQ(size.attribute("cx").as_llong(), row.cx);
    EXPECT_EQ(size.attribute("cy").as_llong(), row.cy);
    EXPECT_STREQ(size.attribute("type").value(), row.type);
    const pugi::xml_node notes = Xml::child(merged.root(), ns::presentationML, "notesSz");
    // The notes size must stay at 540 by 720 points, which is 6858000 by 9144000 EMU, whatever
    // slide size was set.
    EXPECT_EQ(notes.attribute("cx").as_llong(), 6858000);
    EXPECT_EQ(notes.attribute("cy").as_llong(), 9144000);
    const std::string master = merged.package->rels(merged.main).firstOfType(reltype::slideMaster)->target;
    // The blank design made for the new size must place every master and layout shape inside the
    // slide.
    EXPECT_THAT(shapesOutside(merged, master, row.cx, row.cy), ::testing::IsEmpty()) << "the master";
    for (const Relationship* layout : merged.package->rels(master).ofType(reltype::slideLayout))
        EXPECT_THAT(shapesOutside(merged, layout->target, row.cx, row.cy), ::testing::IsEmpty()) << layout->target;
    const Deck original(sourcePath);
    ASSERT_EQ(merged.slides().size(), original.slides().size());
    const auto originalSize = Xml::child(original.root(), ns::presentationML, "sldSz");
    for (std::size_t i = 0; i < merged.slides().size(); ++i) {
        // Whatever lies on the source's slide lies on the fitted one.
        const auto before = shapesOutside(original, original.slides()[i].part, originalSize.attribute("cx").as_llong(),
                                          originalSize.attribute("cy").as_llong());
        EXPECT_EQ(shapesOutside(merged, merged.slides()[i].part, row.cx, row.cy), before) << merged.slides()[i].part;
    }
}

// Sizes are in points. 72 and 4032 are the smallest and largest sizes taken; 71.9, 4032.1, zero
// and NaN are refused. For example, the Custom row gives 500 × 12700 = 6350000 and 300.5 × 12700 =
// 3816350.
const SizeCase sizeCases[] = {
    {"OnScreen16x9", 720, 405, nullptr, 9144000, 5143500, "screen16x9"},
    {"A4", 780, 540, nullptr, 9906000, 6858000, "A4"},
    {"Portrait4x3", 540, 720, nullptr, 6858000, 9144000, ""},
    {"Banner", 576, 72, nullptr, 7315200, 914400, "banner"},
    {"Widescreen", 960, 540, nullptr, 12192000, 6858000, ""},
    {"Custom", 500, 300.5f, nullptr, 6350000, 3816350, ""},
    {"SmallestAndLargest", 72, 4032, nullptr, 914400, 51206400, ""},
    {"TooNarrow", 71.9f, 540, "outside", 0, 0, nullptr},
    {"TooHigh", 720, 4032.1f, "outside", 0, 0, nullptr},
    {"Zero", 0, 540, "outside", 0, 0, nullptr},
    {"NotANumber", std::numeric_limits<float>::quiet_NaN(), 540, "outside", 0, 0, nullptr},
};

// Each row's name becomes its test name suffix.
INSTANTIATE_TEST_SUITE_P(SlideSizeTest, SetsTheSlideSize, ::testing::ValuesIn(sizeCases),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// Once a presentation has slides, or when it was opened, its size stays.
TEST(SlideSizeTest, NotSetOnAPresentationWithSlidesOrADesignOfItsOwn)
{
    TempFolder folder;
    NativeBackend backend(fixtures::testOptions(folder / "work"));
    auto sourceApplication = backend.createApplication();
    auto targetApplication = backend.createApplication();
    auto target = targetApplication->Presentations()->Add(false);
    auto source = sourceApplication->Presentations()->Open(corpus("hyperlinks-slide-jump-table.pptx").string(), true);
    // One pasted slide is enough to fix the target's size to the source's.
    source->Slides()->Item(1)->Copy();
    target->Slides()->Paste();
    // Setting the size after a paste must throw, and the size stays the pasted source's.
    EXPECT_THROW(target->PageSetup()->SetSlideSize(720, 405), AutomationError);
    EXPECT_FLOAT_EQ(target->PageSetup()->SlideWidth(), 720); // the first source's
    EXPECT_FLOAT_EQ(target->PageSetup()->SlideHeight(), 540);

    // An opened deck has a design of its own even with no slides, so its size cannot be set
    // either.
    auto empty = targetApplication->Presentations()->Open(corpus("bad/zero-slides.pptx").string(), false);
    const float width = empty->PageSetup()->SlideWidth();
    EXPECT_THROW(empty->PageSetup()->SetSlideSize(780, 540), AutomationError);
    // The width read before the failed call is unchanged after it.
    EXPECT_FLOAT_EQ(empty->PageSetup()->SlideWidth(), width);
}

} // namespace
} // namespace tavisk
