/*
 * Tests the package layer: how part names resolve, how XML parts are parsed and refused, how read
 * limits are enforced, how packages are saved and copied, how parsed parts are cached, how the
 * archive cache bounds open archives, how sources in memory behave, and how input files are
 * classified. Most cases build a zip from PackageFixtures' maps in the fixture's TempFolder and
 * open it through openPackage. openError then turns the first AutomationError raised while opening
 * or parsing into its message.
 */
#include "PackageFixtures.h"

#include "merge/automation/AutomationError.h"
#include "merge/package/CompoundFile.h"
#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/PartNames.h"
#include "merge/package/StrictConformance.h"
#include "merge/package/Validator.h"
#include "merge/package/Xml.h"
#include "log/FileAccess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zip.h>

#include <fstream>
#include <functional>

namespace tavisk {
namespace {

using fixtures::TempFolder;
using fixtures::ZipItem;
using ::testing::HasSubstr;

// Each call makes its own ArchiveCache with the given limits, so neither the limits nor the opened
// archives are shared between calls.
std::shared_ptr<Package> openPackage(const std::filesystem::path& path, ReadLimits limits = {})
{
    return Package::open(SourceFile::capture(path), std::make_shared<ArchiveCache>(limits));
}

// Opens the package and parses every part whose content type mentions xml, since some refusals
// happen only when a part is read, not when the package is opened. Returns the first
// AutomationError's message, after checking that the error names the file; returns an empty string
// when nothing throws. Other exception types pass through to the test.
std::string openError(const std::filesystem::path& path, ReadLimits limits = {})
{
    try {
        auto package = openPackage(path, limits);
        for (const Part* part : package->parts()) {
            // Matching "xml" anywhere catches application/xml as well as the "+xml" types of the
            // presentation parts.
            if (part->contentType.find("xml") != std::string::npos)
                package->readXml(part->name);
        }
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.file(), path.string());
        return e.what();
    }
    return {};
}

// Relative targets resolve against the source part's folder, and "." and ".." segments are
// removed. A target that climbs above the root, uses backslashes, is empty or is an absolute URI
// gives no part name. A fragment is dropped before resolving.
TEST(PartNamesTest, ResolvesRelationshipTargets)
{
    struct Case {
        const char* source;
        const char* target;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/ppt/slides/slide1.xml", "../media/image1.png", "/ppt/media/image1.png"},
        {"/ppt/slides/slide1.xml", "slide2.xml", "/ppt/slides/slide2.xml"},
        {"/ppt/slides/slide1.xml", "./../slides/./slide2.xml", "/ppt/slides/slide2.xml"},
        {"/ppt/slides/slide1.xml", "/ppt/media/x.png", "/ppt/media/x.png"},
        {"/", "ppt/presentation.xml", "/ppt/presentation.xml"},
        {"/ppt/slides/slide1.xml", "../../../etc/passwd", std::nullopt},
        {"/ppt/slides/slide1.xml", "..\\media\\image1.png", std::nullopt},
        {"/ppt/slides/slide1.xml", "", std::nullopt},
        {"/ppt/slides/slide1.xml", "slide2.xml#frag", "/ppt/slides/slide2.xml"},
        {"/ppt/slides/slide1.xml", "http://example.com/x.png", std::nullopt},
    };
    // The streamed pair names the failing case, since all cases share one EXPECT.
    for (const Case& c : cases)
        EXPECT_EQ(PartNames::resolveTarget(c.source, c.target), c.expected) << c.source << " -> " << c.target;
}

// relsPartFor and ownerOfRels must be inverses for part names and the root "/", and a name outside
// any _rels folder has no owner. Every target made relative by relativeTarget must resolve back to
// itself, across folders and from the root.
TEST(PartNamesTest, RelsNamesAndRelativeTargetsRoundTrip)
{
    const std::pair<const char*, const char*> rels[] = {
        {"/ppt/slides/slide1.xml", "/ppt/slides/_rels/slide1.xml.rels"},
        {"/", "/_rels/.rels"},
        {"/ppt/presentation.xml", "/ppt/_rels/presentation.xml.rels"},
    };
    for (const auto& [part, relsName] : rels) {
        EXPECT_EQ(PartNames::relsPartFor(part), relsName);
        EXPECT_EQ(PartNames::ownerOfRels(relsName), std::optional<std::string>(part));
    }
    EXPECT_EQ(PartNames::ownerOfRels("/ppt/slides/slide1.xml"), std::nullopt);

    const std::pair<const char*, const char*> targets[] = {
        {"/ppt/slides/slide1.xml", "/ppt/media/image1.png"},
        {"/ppt/slides/slide1.xml", "/ppt/slides/slide9.xml"},
        {"/ppt/presentation.xml", "/ppt/slides/slide1.xml"},
        {"/", "/ppt/presentation.xml"},
        {"/ppt/charts/chart1.xml", "/ppt/embeddings/Book1.xlsx"},
        {"/customXml/item1.xml", "/customXml/itemProps1.xml"},
        {"/ppt/slides/slide1.xml", "/docProps/thumbnail.jpeg"},
    };
    for (const auto& [source, target] : targets) {
        const std::string relative = PartNames::relativeTarget(source, target);
        EXPECT_EQ(PartNames::resolveTarget(source, relative), std::optional<std::string>(target)) << relative;
    }
    // One exact spelling is pinned: from /ppt/slides/ to /ppt/media/ is one ".." up, then media/.
    EXPECT_EQ(PartNames::relativeTarget("/ppt/slides/slide1.xml", "/ppt/media/image1.png"), "../media/image1.png");
}

// Zip names that are refused: a ".." segment, a leading slash, backslashes, a drive letter, an
// empty segment, a "." segment and a control character. Names that are accepted include a folder
// entry ending in a slash and a name with a space.
TEST(PartNamesTest, RefusesZipNamesThatCouldNotBeParts)
{
    for (const char* name : {"../evil.xml", "/abs.xml", "ppt\\slides\\slide1.xml", "C:/x.xml", "ppt//x.xml",
                             "ppt/./x.xml", "ppt/\x01x.xml"})
        EXPECT_TRUE(PartNames::zipNameProblem(name).has_value()) << name;
    for (const char* name : {"ppt/slides/slide1.xml", "[Content_Types].xml", "ppt/media/", "ppt/media/image 1.png"})
        EXPECT_FALSE(PartNames::zipNameProblem(name).has_value()) << name;
}

// Each test gets a fresh TempFolder. write stores a map of entries as a zip in that folder,
// content types first, and returns its path.
class PackageTest : public ::testing::Test {
protected:
    TempFolder folder;

    std::filesystem::path write(const std::string& name, const std::map<std::string, std::string>& entries)
    {
        const auto path = folder / name;
        fixtures::writeZip(path, fixtures::items(entries));
        return path;
    }
};

// Lookups ignore letter case and decode percent-escapes. Relationships are found for
// "/PPT/slides/slide1.xml", "../SlideLayouts/SLIDELAYOUT1.xml" reaches the layout under the name
// it is stored with, and "Image%201.PNG" reaches the entry "Image 1.PNG".
TEST_F(PackageTest, FindsPartsWithoutLetterCaseOrPercentEncoding)
{
    auto entries = fixtures::minimalPresentation();
    entries["ppt/media/Image 1.PNG"] = "png bytes";
    entries["ppt/slides/_rels/slide1.xml.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout\" "
        "Target=\"../SlideLayouts/SLIDELAYOUT1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
        "Target=\"../media/Image%201.PNG\"/></Relationships>";
    auto package = openPackage(write("case.pptx", entries));

    const Relationships& rels = package->rels("/PPT/slides/slide1.xml");
    ASSERT_NE(rels.byId("rId1"), nullptr);
    const Part* layout = package->find(rels.byId("rId1")->target);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->name, "/ppt/slideLayouts/slideLayout1.xml");
    const Part* image = package->find(rels.byId("rId2")->target);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(package->readBytes(image->name), "png bytes");
    EXPECT_EQ(package->mainPartName(), "/ppt/presentation.xml");
}

// A damaged deck (a base deck) may point at parts it does not have: a new part
// never takes such a name, or the old link would reach it.
TEST_F(PackageTest, NewPartsNeverTakeANameADanglingLinkPointsAt)
{
    // The relationship rId2 points at /ppt/media/image1.png, which the archive lacks, so freeName
    // must pass over image1 and offer image2.
    auto entries = fixtures::minimalPresentation();
    entries["ppt/slides/_rels/slide1.xml.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout\" "
        "Target=\"../slideLayouts/slideLayout1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
        "Target=\"../media/image1.png\"/></Relationships>";
    auto package = openPackage(write("dangling.pptx", entries));
    ASSERT_EQ(package->find("/ppt/media/image1.png"), nullptr);
    EXPECT_EQ(package->freeName("/ppt/media/image", ".png"), "/ppt/media/image2.png");
}

// Two entries share the jpg extension, and the Default is written "JPG" with the media type
// "image/jpg". a.jpg is expected to get the corrected "image/jpeg" through that Default, matched
// regardless of case. b.jpg is expected to take the Override that names "B.jpg".
TEST_F(PackageTest, OverrideWinsOverDefaultAndBadMediaTypesAreCorrected)
{
    auto entries = fixtures::minimalPresentation();
    entries["ppt/media/a.jpg"] = "jpeg";
    entries["ppt/media/b.jpg"] = "jpeg";
    std::string& types = entries["[Content_Types].xml"];
    types.insert(types.find("</Types>"), "<Default Extension=\"JPG\" ContentType=\"image/jpg\"/>"
                                         "<Override PartName=\"/ppt/media/B.jpg\" ContentType=\"image/x-special\"/>");
    auto package = openPackage(write("types.pptx", entries));
    EXPECT_EQ(package->find("/ppt/media/a.jpg")->contentType, "image/jpeg");
    EXPECT_EQ(package->find("/ppt/media/b.jpg")->contentType, "image/x-special");
}

TEST_F(PackageTest, ReadsStrictPackagesAsTransitional)
{
    auto entries = fixtures::minimalPresentation();
    // Rewrites every entry into strict form. The search resumes after the inserted text, so a
    // strict URI just written is never scanned again.
    for (auto& [name, data] : entries) {
        for (const std::string uri : {std::string(ns::presentationML), std::string(ns::drawingML), std::string(ns::officeRels)}) {
            const std::string strict(*StrictConformance::strictNamespace(uri));
            for (std::size_t at = data.find(uri); at != std::string::npos; at = data.find(uri, at + strict.size()))
                data.replace(at, uri.size(), strict);
        }
        // Relationship types use the strict base as well.
        const std::string base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
        for (std::size_t at = data.find(base); at != std::string::npos; at = data.find(base, at + 1))
            data.replace(at, base.size(), "http://purl.oclc.org/ooxml/officeDocument/relationships/");
    }
    auto package = openPackage(write("strict.pptx", entries));
    // The package must say it is strict, yet report namespaces and relationship types in their
    // transitional form: the slideLayout relationship and the p:sld and a:t elements are found
    // under the transitional names.
    EXPECT_TRUE(package->strict());
    EXPECT_EQ(package->mainPartName(), "/ppt/presentation.xml");
    const auto layout = package->rels("/ppt/slides/slide1.xml").firstOfType(reltype::slideLayout);
    ASSERT_NE(layout, nullptr);
    const pugi::xml_document slide = package->readXml("/ppt/slides/slide1.xml");
    EXPECT_TRUE(Xml::is(slide.document_element(), ns::presentationML, "sld"));
    EXPECT_TRUE(Xml::descendant(slide.document_element(), ns::drawingML, "t"));

    // A copy of a strict part carries transitional markup.
    const PartData copy = package->dataForCopy(*package->find("/ppt/slides/slide1.xml"));
    ASSERT_TRUE(std::holds_alternative<std::string>(copy));
    EXPECT_THAT(std::get<std::string>(copy), HasSubstr(std::string(ns::presentationML)));
    EXPECT_THAT(std::get<std::string>(copy), ::testing::Not(HasSubstr("purl.oclc.org")));
}

// Each case is wrapped in an element and parsed. Valid text covers the multi-byte lengths; invalid
// text covers a missing continuation byte, an overlong form, a surrogate, a code point past the
// maximum, and a sequence cut off at the end of the input.
TEST(XmlTest, TextThatIsNotUtf8IsRefused)
{
    const std::pair<std::string, bool> cases[] = {
        {"plain ASCII text, long enough to be read eight bytes at a time", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE4\xB8\xAD", true}, // two, three and four bytes
        {"\xC3\x28", false},                                                  // a lead byte without its follower
        {"\xC0\xAF", false},                                                  // an overlong '/'
        {"\xED\xA0\x80", false},                                             // a surrogate
        {"\xF4\x90\x80\x80", false},                                        // past U+10FFFF
        {"ends in the middle \xE2\x82", false},
    };
    for (const auto& [text, valid] : cases) {
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + text + "</a>";
        if (valid)
            EXPECT_NO_THROW(Xml::parse(xml, ReadLimits{}, "deck.pptx", "/ppt/x.xml")) << text;
        else
            EXPECT_THROW(Xml::parse(xml, ReadLimits{}, "deck.pptx", "/ppt/x.xml"), AutomationError) << text;
    }
}

// Parses `xml` as a part: it must be read when `valid`, else refused with `refusal` in the message.
void expectReadOrRefused(const std::string& xml, bool valid, const char* refusal)
{
    if (valid) {
        EXPECT_NO_THROW(Xml::parse(xml, ReadLimits{}, "deck.pptx", "/ppt/x.xml")) << xml;
        return;
    }
    try {
        Xml::parse(xml, ReadLimits{}, "deck.pptx", "/ppt/x.xml");
        ADD_FAILURE() << "accepted " << xml;
    } catch (const AutomationError& e) {
        EXPECT_THAT(e.what(), HasSubstr(refusal)) << xml;
    }
}

// A prefix no declaration in scope binds makes a part no XML to a reader that
// knows namespaces; the engine would give it the meaning of the part it is
// copied into.
TEST(XmlTest, PrefixesNoDeclarationBindsAreRefused)
{
    const std::pair<const char*, bool> cases[] = {
        {"<p:sld xmlns:p=\"urn:p\" xmlns:r=\"urn:r\"><p:bg r:embed=\"rId2\"/></p:sld>", true},
        {"<sld><a:blip xmlns:a=\"urn:a\" a:x=\"1\"><a:lum/></a:blip><b xml:space=\"preserve\"/></sld>", true},
        {"<sld xmlns=\"urn:d\"><bg/></sld>", true},
        // A binding reaches an element's descendants, not its siblings or its parent.
        {"<p:sld xmlns:p=\"urn:p\"><p:bg><a:blip r:embed=\"rId2\" xmlns:a=\"urn:a\"/></p:bg></p:sld>", false},
        {"<p:sld xmlns:p=\"urn:p\"><p:bg xmlns:a=\"urn:a\"/><a:blip/></p:sld>", false},
        {"<p:sld><x xmlns:p=\"urn:p\"/></p:sld>", false},
        {"<sld><a:blip/></sld>", false},
    };
    // Every refusal must say "is not declared". The xml: prefix needs no declaration, so the
    // second case is read.
    for (const auto& [xml, valid] : cases)
        expectReadOrRefused(xml, valid, "is not declared");
}

// pugixml reads characters XML forbids, written raw or as references, and
// writes them back out; a part holding one is no XML and is refused. The same
// characters spelled in ways that are no references (escaped, in a comment or a
// CDATA section) are text.
TEST(XmlTest, CharactersXmlForbidsAreRefused)
{
    using namespace std::string_literals;
    // Accepted: tab, line feed and carriage return, raw or as references; the edges D7FF, E000 and
    // FFFD; supplementary characters up to 1114111, which is 0x10FFFF. Refused: other C0 controls,
    // NUL, FFFE and FFFF raw or referenced, a surrogate reference, references past 0x10FFFF and
    // one too long to fit any integer. The three UTF-16 cases repeat the check after conversion.
    const std::pair<std::string, bool> cases[] = {
        {"<a>tab\tline\ncarriage\r&#9;&#10;&#13;&#x20;</a>", true},
        {"<a>&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x1F600;&#1114111;</a>", true},
        {"<a>&amp;#1; &amp;#x1B;</a>", true},
        {"<a><!-- &#1; --><![CDATA[&#x1B; &#0;]]><?pi &#1;?></a>", true},
        {"<a>one\x01two</a>", false},
        {"<a name=\"red\x1b[31m\"/>", false},
        {"<a>\x7f\xC2\x9B</a>", true}, // DEL and C1 controls are XML characters
        {"<a>&#1;</a>", false},
        {"<a>&#01;</a>", false},
        {"<a name=\"&#x1B;\"/>", false},
        {"<a>&#0;</a>", false},
        {"<a>&#xFFFE;</a>", false},
        {"<a>&#65535;</a>", false},
        {"<a>&#xD800;</a>", false},
        {"<a>&#x110000;</a>", false},
        {"<a>&#99999999999999999999;</a>", false},
        {"<a>\xEF\xBF\xBE</a>", false},
        {"<a>\xEF\xBF\xBF</a>", false},
        {"<a>a long run of plain text before it: \x0b</a>", false},
        // UTF-16: pugixml converts it before the characters can be looked at.
        {"\xFF\xFE<\0a\0>\0&\0#\0\x31\0;\0<\0/\0a\0>\0"s, false},
        {"\xFF\xFE<\0a\0>\0\x01\0<\0/\0a\0>\0"s, false},
        {"\xFF\xFE<\0a\0>\0\xE4\0<\0/\0a\0>\0"s, true},
    };
    for (const auto& [xml, valid] : cases)
        expectReadOrRefused(xml, valid, "which XML does not allow");
}

// Each limit is hit exactly and then exceeded by one. Four nested elements pass and five are
// refused. a, four b elements and one text node make 6 nodes and pass; a fifth b makes 7 and is
// refused.
TEST(XmlTest, NodeAndDepthCapsAllowTheLimitAndRefuseOneMore)
{
    ReadLimits limits;
    limits.maxXmlDepth = 4;
    limits.maxXmlNodes = 6;
    // Levels and nodes both count the document element; text is a node too.
    struct Case {
        const char* xml;
        const char* refusal; // nullptr: accepted
    };
    const Case cases[] = {
        {"<a><b><c><d/></c></b></a>", nullptr},
        {"<a><b><c><d><e/></d></c></b></a>", "nests XML deeper than 4 levels"},
        {"<a><b/><b/><b>text</b><b/></a>", nullptr},
        {"<a><b/><b/><b>text</b><b/><b/></a>", "has more than 6 XML nodes"},
        {"<a/>", nullptr},
    };
    for (const Case& c : cases) {
        try {
            // A parse that returns must be one with no refusal expected; the catch requires a
            // refusal to be expected and its text to match.
            const pugi::xml_document doc = Xml::parse(c.xml, limits, "deck.pptx", "/ppt/x.xml");
            EXPECT_EQ(c.refusal, nullptr) << c.xml;
            EXPECT_TRUE(doc.document_element()) << c.xml;
        } catch (const AutomationError& e) {
            ASSERT_NE(c.refusal, nullptr) << c.xml << ": " << e.what();
            EXPECT_THAT(e.what(), HasSubstr(c.refusal)) << c.xml;
        }
    }
}

TEST_F(PackageTest, RefusesHostilePackagesWithClearErrors)
{
    // zeros is 8 MiB and bomb is 64 MiB plus one byte of spaces. deep nests 400 b elements inside
    // a, 401 levels in all, which the default limits must refuse.
    const std::string zeros(8 << 20, ' ');
    const std::string bomb((64 << 20) + 1, ' '); // 65 KB deflated
    std::string deep = "<a>";
    for (int i = 0; i < 400; ++i)
        deep += "<b>";
    for (int i = 0; i < 400; ++i)
        deep += "</b>";
    deep += "</a>";
    // The minimal presentation has 11 entries, more than the limit of 5, and some of its entries
    // are longer than 300 bytes.
    ReadLimits few;
    few.maxEntries = 5;
    ReadLimits small;
    small.maxEntrySize = 300;
    ReadLimits tight;
    tight.maxInflatedPart = 1 << 20;

    struct Case {
        const char* name;
        std::vector<ZipItem> items;
        ReadLimits limits;
        const char* message;
    };
    const auto base = fixtures::items(fixtures::minimalPresentation());
    auto with = [&](std::vector<ZipItem> extra) {
        auto list = base;
        list.insert(list.end(), extra.begin(), extra.end());
        return list;
    };
    // The large-part item is stored uncompressed, so its 8 MiB size goes past the 1 MiB tight
    // limit without depending on deflate. The no-types list has no [Content_Types].xml at all.
    const std::vector<Case> cases = {
        {"traversal", with({{"../evil.xml", "<x/>"}}), {}, "'.' or '..' segment"},
        {"case-twin", with({{"PPT/presentation.xml", "<x/>"}}), {}, "occurs twice"},
        {"too-many", base, few, "more than the limit of 5"},
        {"declared-size", base, small, "more than the limit of 300"},
        {"bomb", with({{"ppt/bomb.xml", "<x>" + bomb + "</x>"}}), {}, "more than the limit"},
        {"large-part", with({{"ppt/big.xml", "<x>" + zeros + "</x>", true}}), tight, "more than the limit"},
        {"doctype", with({{"ppt/dtd.xml", "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><x>&a;</x>"}}), {}, "document type declaration"},
        {"deep", with({{"ppt/deep.xml", deep}}), {}, "nests XML deeper"},
        {"no-types", {{"ppt/presentation.xml", "<x/>"}}, {}, "[Content_Types].xml is missing"},
    };
    for (const Case& c : cases) {
        auto list = c.items;
        // In these cases the extra part is the last item, so an override names list.back() and
        // openError parses it as XML.
        if (std::string(c.name) == "case-twin" || std::string(c.name) == "bomb" || std::string(c.name) == "large-part"
            || std::string(c.name) == "doctype" || std::string(c.name) == "deep") {
            // Give the extra parts a content type so that they are read as XML.
            for (ZipItem& item : list) {
                if (item.name == "[Content_Types].xml")
                    item.data.insert(item.data.find("</Types>"),
                                     "<Override PartName=\"/" + list.back().name + "\" ContentType=\"application/xml\"/>");
            }
        }
        const auto path = folder / (std::string(c.name) + ".pptx");
        fixtures::writeZip(path, list);
        // Each case writes its own file, so the file named in the error is that case's file.
        EXPECT_THAT(openError(path, c.limits), HasSubstr(c.message)) << c.name;
    }
}

// One cache with a 3 MiB job limit serves both packages. The first 2 MiB read fits; the second
// would bring the job's total to 4 MiB and must be refused, naming two.pptx. After startJob the
// same read fits again.
TEST_F(PackageTest, PartsReadByOneJobCountTogetherAgainstItsLimit)
{
    ReadLimits limits;
    limits.maxInflatedJob = 3 << 20;
    auto cache = std::make_shared<ArchiveCache>(limits);
    std::vector<std::shared_ptr<Package>> packages;
    for (const char* name : {"one.pptx", "two.pptx"}) {
        auto entries = fixtures::minimalPresentation();
        entries["ppt/big.bin"] = std::string(2 << 20, 'x');
        fixtures::writeZip(folder / name, fixtures::items(entries));
        packages.push_back(Package::open(SourceFile::capture(folder / name), cache));
    }
    EXPECT_EQ(packages[0]->readBytes("/ppt/big.bin").size(), std::size_t{2} << 20);
    try {
        packages[1]->readBytes("/ppt/big.bin");
        ADD_FAILURE() << "the job read more than its limit";
    } catch (const AutomationError& e) {
        EXPECT_THAT(e.what(), HasSubstr("that one merge may read into memory"));
        EXPECT_EQ(e.file(), (folder / "two.pptx").string());
    }
    cache->startJob();
    EXPECT_EQ(packages[1]->readBytes("/ppt/big.bin").size(), std::size_t{2} << 20) << "a new job starts afresh";
}

TEST_F(PackageTest, RefusesFilesThatAreNoZipPackage)
{
    const auto garbage = folder / "garbage.pptx";
    // The file begins with a zip signature but nothing valid follows, so the open must report an
    // invalid package, not a missing one.
    std::ofstream(garbage) << "PK\x03\x04 this is not really a zip file at all";
    EXPECT_THAT(openError(garbage), HasSubstr("not a valid zip package"));
    EXPECT_THAT(openError(folder / "missing.pptx"), HasSubstr("does not exist"));
}

TEST_F(PackageTest, SaveCopiesUnchangedPartsAsRawCompressedEntries)
{
    // A fixed pattern of 200000 bytes, stored uncompressed.
    std::string picture(200000, '\0');
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>((i * 7919) % 251);
    auto list = fixtures::items(fixtures::minimalPresentation());
    list.push_back({"ppt/media/image1.png", picture, true});
    list.push_back({"ppt/media/image2.png", std::string(50000, 'x'), false});
    const auto source = folder / "source.pptx";
    fixtures::writeZip(source, list);

    auto package = openPackage(source);
    package->put("/ppt/media/image1.png", "image/png", package->find("/ppt/media/image1.png")->data);
    const auto output = folder / "output.pptx";
    package->save(output, 0);

    // Reads one entry's method, compressed size and CRC from an archive, without error checks; the
    // compared names exist in both archives.
    auto stat = [](const std::filesystem::path& path, const char* name) {
        int code = 0;
        zip_t* zip = zip_open(Utf8Path(path).c_str(), ZIP_RDONLY, &code);
        zip_stat_t st;
        zip_stat(zip, name, 0, &st);
        zip_discard(zip);
        return st;
    };
    for (const char* name : {"ppt/media/image1.png", "ppt/media/image2.png", "ppt/slides/slide1.xml"}) {
        const zip_stat_t before = stat(source, name);
        const zip_stat_t after = stat(output, name);
        // An equal method, compressed size and CRC before and after shows that the entry's
        // compressed bytes were copied, not inflated and deflated again.
        EXPECT_EQ(after.comp_method, before.comp_method) << name;
        EXPECT_EQ(after.comp_size, before.comp_size) << name;
        EXPECT_EQ(after.crc, before.crc) << name;
    }
    const auto written = fixtures::readZip(output);
    EXPECT_EQ(written.at("ppt/media/image1.png"), picture);
    EXPECT_EQ(written.begin()->first, "[Content_Types].xml");
    // No temporary file is left beside the output.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++files;
    // The folder holds only source.pptx and output.pptx, so any file left behind by the save would
    // raise the count above 2.
    EXPECT_EQ(files, 2u);
}

TEST_F(PackageTest, PartsGivenAsBytesAreWrittenDeflatedWithTheirChecksums)
{
    // Each linear congruential step yields one byte, the top byte of the 32-bit state, giving
    // 300000 bytes of noise.
    std::string noise(300000, '\0');
    std::uint32_t state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    const std::map<std::string, std::string> parts = {
        {"docProps/empty.xml", ""},
        {"docProps/one.xml", "x"},
        {"ppt/media/noise.bin", noise},
        {"ppt/media/repeated.bin", std::string(3 << 20, 'a')},
    };
    // A package built without a source: every part comes from put, so every entry must be deflated
    // by the save itself.
    Package package(std::make_shared<ArchiveCache>());
    for (const auto& [name, bytes] : parts)
        package.put("/" + name, "application/octet-stream", bytes);
    const auto output = folder / "output.pptx";
    package.save(output, 0);

    int code = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency when opening, so a malformed
    // directory fails here.
    zip_t* zip = zip_open(Utf8Path(output).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    ASSERT_NE(zip, nullptr) << code;
    for (const auto& [name, bytes] : parts) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat(zip, name.c_str(), 0, &st), 0) << name;
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << name;
        EXPECT_EQ(st.size, bytes.size()) << name;
        EXPECT_EQ(st.crc, crc32(bytes)) << name;
        // libzip checks the CRC and the length when the entry is read to its end.
        zip_file_t* file = zip_fopen(zip, name.c_str(), 0);
        ASSERT_NE(file, nullptr) << name;
        // One spare byte in the buffer lets the loop read past the expected length, so too much
        // data would show up as a mismatch.
        std::string read(bytes.size() + 1, '\0');
        zip_int64_t got = 0;
        // The loop stops when zip_fread returns 0 at the end or -1 on an error; a checksum error
        // then shows up in zip_fclose's result.
        for (zip_int64_t n; (n = zip_fread(file, read.data() + got, read.size() - static_cast<std::size_t>(got))) > 0;)
            got += n;
        EXPECT_EQ(zip_fclose(file), 0) << name;
        read.resize(static_cast<std::size_t>(got));
        EXPECT_EQ(read, bytes) << name;
    }
    zip_discard(zip);
    // The noise hardly compresses, so the file stays under the limit only if the 3 MiB of repeated
    // 'a' shrink to a small fraction of their size.
    EXPECT_LT(std::filesystem::file_size(output), noise.size() + 100000);
}

TEST_F(PackageTest, SharedParsedPartsFollowEveryChangeOfTheirPart)
{
    const auto source = write("source.pptx", fixtures::minimalPresentation());
    const std::string slide = "/ppt/slides/slide1.xml";
    // marked builds a slide whose root carries mark; mark reads it back, and pugixml gives an
    // empty string when the attribute is absent.
    auto marked = [](const char* mark) {
        return std::string("<?xml version=\"1.0\"?><p:sld xmlns:p=\"") + std::string(ns::presentationML) + "\" mark=\""
               + mark + "\"/>";
    };
    auto mark = [](const std::shared_ptr<const pugi::xml_document>& doc) {
        return std::string(doc->document_element().attribute("mark").value());
    };
    struct Case {
        const char* name;
        std::function<void(Package&)> change;
        const char* expected; // mark seen afterwards; nullptr: the part is gone
    };
    const std::vector<Case> cases = {
        {"setBytes", [&](Package& p) { p.setBytes(slide, marked("bytes")); }, "bytes"},
        {"writeXml", [&](Package& p) {
             pugi::xml_document doc = p.readXml(slide);
             doc.document_element().append_attribute("mark").set_value("written");
             p.writeXml(slide, doc);
         }, "written"},
        {"put", [&](Package& p) { p.put("/PPT/Slides/Slide1.xml", "application/xml", marked("put")); }, "put"},
        {"remove", [&](Package& p) { p.remove(slide); }, nullptr},
    };
    // Each case opens its own package from the same source file. It checks that xmlView gives one
    // shared document for every spelling of the name, and that reading other parts does not evict
    // the slide. After the change, a new view must show it, or the read must throw if the part was
    // removed. The view taken before must stay unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto package = openPackage(source);
        const auto before = package->xmlView(slide);
        EXPECT_EQ(package->xmlView("/PPT/SLIDES/slide1.xml"), before); // one parse for every spelling
        // Other parts read in between do not push the slide out.
        for (const Part* part : package->parts()) {
            if (part->name != slide && part->contentType.find("xml") != std::string::npos)
                package->xmlView(part->name);
        }
        EXPECT_EQ(package->xmlView(slide), before);
        c.change(*package);
        if (c.expected) {
            EXPECT_EQ(mark(package->xmlView(slide)), c.expected);
        } else {
            EXPECT_THROW(package->xmlView(slide), AutomationError);
        }
        // A view taken before the change stays whole for its holder.
        EXPECT_TRUE(before->document_element());
        EXPECT_EQ(mark(before), "");
    }
}

// readXml gives a document meant for changing. While a view of the part is held, that document is
// a separate copy. Once no view is held, the cached parse itself is handed over, and the next view
// is parsed again from the unchanged bytes. keepParsed and writeXml hand a document back so that
// it serves later views.
TEST_F(PackageTest, DocumentsReadForChangingAreNeverSharedWithViews)
{
    const auto source = write("source.pptx", fixtures::minimalPresentation());
    const std::string slide = "/ppt/slides/slide1.xml";
    auto package = openPackage(source);
    auto changeWithoutWriting = [&] {
        pugi::xml_document doc = package->readXml(slide);
        doc.document_element().append_attribute("mark").set_value("unsaved");
    };
    auto marked = [](const std::shared_ptr<const pugi::xml_document>& doc) {
        return bool(doc->document_element().attribute("mark"));
    };

    // While a reader holds the view, a document for changing is a copy of its own.
    auto held = package->xmlView(slide);
    changeWithoutWriting();
    EXPECT_FALSE(marked(held));
    // The unwritten change left the held view untouched, and the cache still serves that same
    // object.
    EXPECT_EQ(package->xmlView(slide), held);

    // Once nobody holds it, the parsed part is handed over and leaves the package.
    held.reset();
    changeWithoutWriting();
    const auto fresh = package->xmlView(slide);
    ASSERT_TRUE(fresh->document_element());
    // The handed-over document was changed without being written, so the fresh view comes from the
    // part's bytes and carries no mark.
    EXPECT_FALSE(marked(fresh));
    EXPECT_TRUE(Xml::child(fresh->document_element(), ns::presentationML, "cSld"));

    // A document handed back unchanged serves later readers until the part changes.
    const auto* handedBack = [&] {
        pugi::xml_document doc = package->readXml(slide);
        // The root node's internal pointer identifies the parse itself, so the later comparison
        // shows that the very document handed back is reused rather than parsed again.
        const auto* root = doc.document_element().internal_object();
        package->keepParsed(slide, std::move(doc));
        return root;
    }();
    EXPECT_EQ(package->xmlView(slide)->document_element().internal_object(), handedBack);

    // A document written and given up serves later readers, and the bytes say the same.
    {
        pugi::xml_document doc = package->readXml(slide);
        doc.document_element().append_attribute("mark").set_value("written");
        package->writeXml(slide, std::move(doc));
    }
    EXPECT_NE(package->readBytes(slide).find("mark=\"written\""), std::string::npos);
    EXPECT_STREQ(package->xmlView(slide)->document_element().attribute("mark").value(), "written");
    package->setBytes(slide, "<p:sld xmlns:p=\"" + std::string(ns::presentationML) + "\" mark=\"new\"/>");
    // setBytes replaces the cached view, so the mark seen is the new bytes' "new", not the earlier
    // "written".
    EXPECT_TRUE(marked(package->xmlView(slide)));
}

TEST_F(PackageTest, StoredPartsOfEverySizeAreCopiedAndACorruptOneFailsTheSave)
{
    // Stored entries of 0, 1, 2 and about 100000 bytes. The picture's marker text lies in the
    // archive unchanged, because stored data is not compressed.
    const std::map<std::string, std::string> stored = {
        {"ppt/media/empty.bin", ""},
        {"ppt/media/one.bin", "1"},
        {"ppt/media/two.bin", "22"},
        {"ppt/media/picture.bin", "PICTURE-START" + std::string(100000, 'p') + "PICTURE-END"},
    };
    auto list = fixtures::items(fixtures::minimalPresentation());
    for (const auto& [name, bytes] : stored)
        list.push_back({name, bytes, true});
    const auto source = folder / "source.pptx";
    fixtures::writeZip(source, list);

    // Each call opens the source again through a new cache, so the second call sees the file as it
    // is on disk then. The target package shares that cache, and parts are passed by their data,
    // not their bytes.
    auto copyAll = [&](const std::filesystem::path& output) {
        auto from = openPackage(source);
        Package to(from->cache());
        for (const auto& [name, bytes] : stored)
            to.put("/" + name, "application/octet-stream", from->find("/" + name)->data);
        to.save(output, 0);
    };
    copyAll(folder / "good.pptx");
    const auto written = fixtures::readZip(folder / "good.pptx"); // checks every CRC
    for (const auto& [name, bytes] : stored)
        EXPECT_EQ(written.at(name), bytes) << name;

    // One byte of the picture changes on disk; its size and the directory stay.
    std::string file;
    {
        std::ifstream in(source, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The marker can be found in the raw file only because the entry is stored; changing one byte
    // keeps its length, so the headers and directory still match in size, but the CRC no longer
    // fits.
    const std::size_t at = file.find("PICTURE-END");
    ASSERT_NE(at, std::string::npos);
    file[at] = 'X';
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out << file;
    }
    const auto output = folder / "corrupt.pptx";
    try {
        copyAll(output);
        FAIL() << "save succeeded";
    } catch (const AutomationError& e) {
        EXPECT_THAT(e.what(), HasSubstr("source.pptx"));
        EXPECT_THAT(e.what(), HasSubstr("picture.bin"));
        EXPECT_THAT(e.what(), HasSubstr("CRC"));
    }
    // The failed save must leave no output and no temporary file: the folder then holds only
    // source.pptx and good.pptx.
    EXPECT_FALSE(std::filesystem::exists(output));
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().extension(), ".pptx") << entry.path();
}

TEST_F(PackageTest, FailedSaveKeepsTheExistingOutputAndNamesTheChangedSource)
{
    const auto source = write("source.pptx", fixtures::minimalPresentation());
    auto package = openPackage(source);
    package->cache()->clear();
    // The source is replaced by another file while its parts are still referenced.
    auto changed = fixtures::minimalPresentation();
    // One added space makes the replacement's slide differ from the one the package holds.
    changed["ppt/slides/slide1.xml"] += " ";
    std::filesystem::remove(source);
    write("source.pptx", changed);

    const auto output = folder / "output.pptx";
    std::ofstream(output) << "previous output";
    try {
        package->save(output, 0);
        FAIL() << "save succeeded";
    } catch (const AutomationError& e) {
        EXPECT_THAT(e.what(), HasSubstr("source.pptx"));
        EXPECT_THAT(e.what(), HasSubstr("changed"));
    }
    std::ifstream in(output);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The save failed, so the earlier output must still hold exactly the text written before it.
    EXPECT_EQ(text, "previous output");
}

TEST_F(PackageTest, ArchiveCacheKeepsABoundedNumberOfArchivesOpen)
{
    // A cache that keeps at most 3 archives open. The test holds only weak pointers, so an archive
    // survives only while the cache holds it.
    auto cache = std::make_shared<ArchiveCache>(ReadLimits{}, 3);
    std::vector<std::weak_ptr<ZipArchive>> opened;
    std::vector<std::shared_ptr<const SourceFile>> files;
    for (int i = 0; i < 10; ++i) {
        files.push_back(SourceFile::capture(write("deck" + std::to_string(i) + ".pptx", fixtures::minimalPresentation())));
        opened.push_back(cache->open(files.back()));
    }
    std::size_t alive = 0;
    for (const auto& archive : opened)
        alive += archive.expired() ? 0 : 1;
    // Of ten archives opened in turn, exactly three may still be held.
    EXPECT_EQ(alive, 3u);
    // An evicted archive is opened again on demand.
    EXPECT_NE(cache->open(files.front())->find("ppt/presentation.xml"), nullptr);
}

TEST(PackageCorpusTest, EveryCorpusPackageOpensWithItsMainPartAndSlides)
{
    // For each deck, the main part and every slide it lists through r:id must be found and parse.
    // An AutomationError is recorded as a failure for that deck, and the loop goes on with the
    // next.
    for (const auto& path : fixtures::deckPackages()) {
        SCOPED_TRACE(path.filename().string());
        try {
            auto package = openPackage(path);
            const std::string main = package->mainPartName();
            const pugi::xml_document presentation = package->readXml(main);
            std::size_t slides = 0;
            for (const pugi::xml_node entry : Xml::descendants(presentation.document_element(), ns::presentationML, "sldId")) {
                const Relationship* rel = package->rels(main).byId(Xml::attribute(entry, ns::officeRels, "id").value());
                ASSERT_NE(rel, nullptr);
                ASSERT_NE(package->find(rel->target), nullptr) << rel->target;
                package->readXml(rel->target);
                ++slides;
            }
            EXPECT_GT(slides, 0u);
        } catch (const AutomationError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// A package held in memory reads, saves and validates as the same bytes in a
// file do: the same parts, the same archive written (unchanged parts copied as
// their compressed bytes), the same report, the name's extension checked.
TEST_F(PackageTest, PackagesInMemoryReadSaveAndValidateAsTheirFilesDo)
{
    // image1 is stored and image2 deflated, so both copy paths of the save are covered.
    auto list = fixtures::items(fixtures::minimalPresentation());
    list.push_back({"ppt/media/image1.png", std::string(3000, 'p'), true});
    list.push_back({"ppt/media/image2.png", std::string(2000, 's'), false});
    const auto source = folder / "source.pptx";
    fixtures::writeZip(source, list);
    const std::string bytes = fixtures::fileBytes(source);

    auto cache = std::make_shared<ArchiveCache>();
    auto fromFile = Package::open(SourceFile::capture(source), cache);
    // Both packages share one cache; the in-memory source takes its file name from the given name,
    // not from any path.
    auto fromMemory = Package::open(SourceFile::inMemory(bytes, "source.pptx"), cache);
    ASSERT_EQ(fromMemory->parts().size(), fromFile->parts().size());
    for (const Part* part : fromFile->parts()) {
        ASSERT_TRUE(fromMemory->find(part->name)) << part->name;
        // Every part of the in-memory package is expected to still be in its archive form.
        EXPECT_TRUE(fromMemory->find(part->name)->isRaw()) << part->name;
        EXPECT_EQ(fromMemory->readBytes(part->name), fromFile->readBytes(part->name)) << part->name;
    }
    EXPECT_EQ(fromMemory->fileName(), "source.pptx");

    const auto saved = folder / "saved.pptx";
    fromFile->save(saved, 0);
    // The same level, 0, is used for both saves, so the archive in memory must match the saved
    // file byte for byte.
    const std::string inMemory = fromMemory->saveToMemory(0);
    EXPECT_EQ(inMemory, fixtures::fileBytes(saved));
    EXPECT_EQ(fixtures::readZip(saved).at("ppt/media/image1.png"), std::string(3000, 'p'));

    // A truncated archive and one whose slide does not parse, beside the good one.
    std::string truncated = bytes.substr(0, bytes.size() - 30);
    auto entries = fixtures::minimalPresentation();
    entries["ppt/slides/slide1.xml"] = "<p:sld";
    const auto broken = write("broken.pptx", entries);
    // Each case is written to a file and validated both from disk and from memory under the same
    // name, and the two reports must match. Only saved.ppsx, which holds a .pptx package, may
    // report that the content does not fit the extension. The truncated and broken cases must
    // produce a report; the saved.pptx case rewrites the earlier saved file with the same bytes.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"saved.pptx", inMemory}, {"saved.ppsx", inMemory}, {"truncated.pptx", truncated},
                 {"broken.pptx", fixtures::fileBytes(broken)}};
    for (const auto& c : cases) {
        const auto file = folder / c.name;
        fixtures::rewriteFile(file, c.bytes);
        const std::string onDisk = PackageValidator::validate(file).text();
        EXPECT_EQ(PackageValidator::validate(SourceFile::inMemory(c.bytes, file)).text(), onDisk) << c.name;
        EXPECT_EQ(std::string(c.name) == "saved.ppsx", onDisk.find("does not fit the extension") != std::string::npos)
            << c.name << ":\n" << onDisk;
        if (std::string(c.name) != "saved.pptx" && std::string(c.name) != "saved.ppsx")
            EXPECT_NE(onDisk, "") << c.name;
    }
}

TEST(InputProbeTest, TellsPackagesEncryptedFilesAndLegacyFilesApart)
{
    // A truncated zip still probes as a zip package; a text file is Unknown and a missing file is
    // Missing.
    const std::pair<const char*, InputKind> cases[] = {
        {"bad/encrypted-agile.pptx", InputKind::EncryptedPackage},
        {"bad/encrypted-password.ppt", InputKind::EncryptedLegacy},
        {"bad/legacy-corrupt-usereditatom.ppt", InputKind::LegacyPresentation},
        {"bad/truncated-zip.pptx", InputKind::ZipPackage},
        {"legacy-sample-notes.ppt", InputKind::LegacyPresentation},
        {"show-basic.ppsx", InputKind::ZipPackage},
        {"README.md", InputKind::Unknown},
        {"no-such-file.pptx", InputKind::Missing},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(probeInput(fixtures::deckFile(name)), kind) << name;
}

TEST(InputProbeTest, BrokenZipFilesGiveClearErrors)
{
    // The truncated deck must be reported as truncated, and the one with a damaged central
    // directory must mention zip.
    EXPECT_THAT(openError(fixtures::deckFile("bad/truncated-zip.pptx")), HasSubstr("truncated"));
    EXPECT_THAT(openError(fixtures::deckFile("bad/fuzz-corrupt-central-dir.pptx")), HasSubstr("zip"));
}

} // namespace
} // namespace tavisk
