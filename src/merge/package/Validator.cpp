/*
 * Checks an Office Open XML presentation package and collects every finding as an error or warning
 * in a ValidationReport, instead of throwing. Checker::run opens the file through one ArchiveCache
 * and runs the checks in a fixed order: zip and content types, .rels parts, reachability, and
 * relationship attributes in XML parts. Then come the presentation part with its masters, slides,
 * notes, sections, custom shows, comments, links and table styles, and finally shared parts and
 * document properties. Later checks read state filled by earlier ones: m_layoutOwner from
 * checkMasters, m_slideIds and m_slideOrder from checkSlides, and m_customShowIds from
 * checkCustomShowsAndProps. XML parts are parsed once and cached; a part that fails to parse is
 * reported once and skipped afterwards.
 */
#include "merge/package/Validator.h"

#include "merge/automation/AutomationError.h"
#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/PartNames.h"
#include "merge/package/Xml.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace tavisk {

namespace {


// The allowed children of p:presentation in the order checkPresentation requires. An element's
// index is its rank, so sldIdLst (3) after sldSz (4) is out of order.
constexpr std::array<std::string_view, 15> presentationChildOrder{
    "sldMasterIdLst", "notesMasterIdLst", "handoutMasterIdLst", "sldIdLst", "sldSz",
    "notesSz", "smartTags", "embeddedFontLst", "custShowLst", "photoAlbum",
    "custDataLst", "kinsoku", "defaultTextStyle", "modifyVerifier", "extLst"};

// Relationship types whose targets belong to one slide only.
constexpr std::array<std::string_view, 9> cloneClassTypes{
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesSlide",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramData",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/oleObject",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/package",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/tags",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments",
    "http://schemas.microsoft.com/office/2018/10/relationships/comments",
    "http://schemas.microsoft.com/office/2014/relationships/chartEx"};

// A type ending in "+xml", or exactly "application/xml", counts as XML.
// "...presentationml.slide+xml" matches and "image/png" does not; "+xml" alone is too short to
// match.
bool isXmlType(std::string_view type)
{
    return type == "application/xml" || (type.size() > 4 && type.substr(type.size() - 4) == "+xml");
}

// The first byte must be an ASCII letter, an underscore or 0x80 and above. Later bytes may also be
// digits, '-' or '.'. Empty text is refused.
bool isXsdId(std::string_view id)
{
    if (id.empty())
        return false;
    const auto first = static_cast<unsigned char>(id.front());
    if (!(std::isalpha(first) || first == '_' || first >= 0x80))
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || u == '_' || u == '-' || u == '.' || u >= 0x80;
    });
}

// Accepts plain unsigned decimal only: no sign, no spaces, no empty text. The 19-digit cap keeps
// stoull from overflowing, since every 19-digit number is below 2^64. "256" gives 256, while "-1"
// and any 20-digit text give nothing.
std::optional<std::uint64_t> number(pugi::xml_attribute attribute)
{
    const std::string_view text = attribute.value();
    if (text.empty() || text.size() > 19 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoull(std::string(text));
}

// The extension is folded, so ".PPTX" matches. Any other extension gives empty text, which makes
// checkPresentation skip the content-type comparison.
std::string expectedMainType(const std::filesystem::path& path)
{
    const std::string extension = PartNames::fold(path.extension().string());
    if (extension == ".pptx")
        return std::string(mainpart::presentation);
    if (extension == ".pptm")
        return std::string(mainpart::presentationMacro);
    if (extension == ".ppsx")
        return std::string(mainpart::slideshow);
    if (extension == ".ppsm")
        return std::string(mainpart::slideshowMacro);
    if (extension == ".potx")
        return std::string(mainpart::templ);
    if (extension == ".potm")
        return std::string(mainpart::templateMacro);
    return {};
}

// Searches the last 65578 bytes for either of the two record signatures. The bytes come from
// memory when they were captured, otherwise from disk. A file that cannot be opened or sized reads
// as having none.
bool hasZip64Records(const SourceFile& file)
{
    constexpr std::size_t tailSize = 65536 + 22 + 20;
    std::string tail;
    if (file.bytes) {
        tail = file.bytes->substr(file.bytes->size() - std::min(file.bytes->size(), tailSize));
    } else {
        std::ifstream in(file.path, std::ios::binary);
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(file.path, ec);
        if (!in || ec)
            return false;
        const std::uintmax_t length = std::min<std::uintmax_t>(size, tailSize);
        // A file shorter than tailSize is read whole from offset 0.
        in.seekg(static_cast<std::streamoff>(size - length));
        tail.assign(static_cast<std::size_t>(length), '\0');
        in.read(tail.data(), static_cast<std::streamsize>(length));
    }
    return tail.find(std::string("PK\x06\x07", 4)) != std::string::npos
        || tail.find(std::string("PK\x06\x06", 4)) != std::string::npos;
}

// One validation run. It holds the opened package, caches parsed XML and collects the cross-part
// state that later checks depend on. It writes into the caller's report by reference, so the
// report must outlive it.
class Checker {
public:
    // `file` null: the file at `path` is captured when the check runs.
    Checker(const std::filesystem::path& path, std::shared_ptr<const SourceFile> file, ValidationReport& report)
        : m_path(path)
        , m_file(std::move(file))
        , m_report(report)
    {
    }

    void run();

private:
    // error and warning differ only in the flag, and only errors make ValidationReport::ok false.
    void error(const std::string& part, const std::string& message) { m_report.issues.push_back({true, part, message}); }
    void warning(const std::string& part, const std::string& message) { m_report.issues.push_back({false, part, message}); }

    const pugi::xml_document* xml(const std::string& part);
    // Relationships that are not well-formed count as none here: checkRelationshipParts reports them.
    const Relationships& rels(const std::string& owner)
    {
        // The fallback is an empty member, so the returned reference stays valid for the Checker's
        // whole life and callers simply see no relationships.
        try {
            return m_package->rels(owner);
        } catch (const AutomationError&) {
            return m_unreadableRels;
        }
    }
    // Null when the id is unknown, external or unresolved, so callers may use rel->target directly
    // as a part name.
    const Relationship* target(const std::string& owner, std::string_view id)
    {
        const Relationship* rel = rels(owner).byId(id);
        return rel && !rel->external && !rel->target.empty() ? rel : nullptr;
    }
    // Maps a name to the part's own spelling, so map keys such as those of m_slideIds agree when
    // targets differ only by ASCII case. A name with no part is returned as given.
    std::string canonical(const std::string& name) const
    {
        const Part* part = m_package->find(name);
        return part ? part->name : name;
    }

    void checkZipAndContentTypes(const ZipArchive& archive);
    void checkRelationshipParts(const ZipArchive& archive);
    void checkReachability();
    void checkXmlParts();
    void checkPresentation();
    void checkMasters(pugi::xml_node presentation, const std::string& main);
    void checkSlides(pugi::xml_node presentation, const std::string& main);
    void checkNotes(pugi::xml_node presentation, const std::string& main);
    void checkSections(pugi::xml_node presentation);
    void checkCustomShowsAndProps(pugi::xml_node presentation, const std::string& main);
    void checkShapeIds(const std::string& part, pugi::xml_node root);
    void checkComments(const std::string& main);
    void checkLinks();
    void checkTableStyles(const std::string& main);
    void checkSharedCloneParts();
    void checkDocProps();

    std::filesystem::path m_path;
    std::shared_ptr<const SourceFile> m_file;
    ValidationReport& m_report;
    std::shared_ptr<ArchiveCache> m_cache = std::make_shared<ArchiveCache>();
    std::shared_ptr<Package> m_package;
    // A std::map keeps its elements in place as others are inserted, so the pointers xml() hands
    // out stay valid for the whole run.
    std::map<std::string, pugi::xml_document> m_docs;
    // Parts whose parse failed, so the failure is reported once and not on every later lookup.
    std::set<std::string> m_badXml;
    const Relationships m_unreadableRels{};

    std::map<std::string, std::uint64_t> m_slideIds;   // slide part -> sldId
    std::vector<std::string> m_slideOrder;             // slide parts in list order
    // Filled by checkCustomShowsAndProps and read by checkLinks, which runs after it.
    std::set<std::uint64_t> m_customShowIds;
    // Filled at the end of checkMasters. checkSlides, which runs after it, tests each slide's
    // layout against it.
    std::map<std::string, std::string> m_layoutOwner; // layout part -> master part
};

// Each part is parsed at most once. A cached document is returned, a known failure returns null,
// and a new parse error is recorded as an error on that part.
const pugi::xml_document* Checker::xml(const std::string& part)
{
    if (auto it = m_docs.find(part); it != m_docs.end())
        return &it->second;
    if (m_badXml.count(part))
        return nullptr;
    try {
        auto [it, inserted] = m_docs.emplace(part, m_package->readXml(part));
        return &it->second;
    } catch (const AutomationError& e) {
        m_badXml.insert(part);
        error(part, e.detail());
        return nullptr;
    }
}

// Compares the zip listing with [Content_Types].xml. Overrides must name existing entries, matched
// through fold so case is ignored, and every part of the package needs a content type. ZIP64
// records are flagged only when the entry count is below 65535.
void Checker::checkZipAndContentTypes(const ZipArchive& archive)
{
    for (const std::string& directory : archive.directoryEntries())
        error(directory, "directory entry in the zip");
    if (hasZip64Records(*archive.file()) && archive.entries().size() < 65535)
        error("", "ZIP64 records in a package that does not need them");

    const ZipEntryInfo* typesEntry = archive.find("[Content_Types].xml");
    if (!typesEntry) {
        error("/[Content_Types].xml", "missing");
        // Without the content types there is nothing to compare here, but run still goes on with
        // the other checks.
        return;
    }
    const ContentTypes types = ContentTypes::parse(archive.read(*typesEntry), m_path.string());
    if (!types.defaultFor("rels"))
        error("/[Content_Types].xml", "no Default for the extension rels");
    if (!types.defaultFor("xml"))
        error("/[Content_Types].xml", "no Default for the extension xml");
    std::set<std::string> entryNames;
    for (const ZipEntryInfo& entry : archive.entries())
        entryNames.insert(PartNames::fold(PartNames::fromZipName(entry.name)));
    for (const auto& [name, type] : types.overrides()) {
        if (!entryNames.count(PartNames::fold(name)))
            error("/[Content_Types].xml", "Override for a missing part " + name);
    }
    for (const Part* part : m_package->parts()) {
        if (!types.typeOf(part->name))
            error(part->name, "has no content type");
    }
}

// Parses every .rels entry as raw XML rather than through Relationships::parse, because parse
// drops the invalid and repeated ids that this check must report.
void Checker::checkRelationshipParts(const ZipArchive& archive)
{
    for (const ZipEntryInfo& entry : archive.entries()) {
        const std::string relsName = PartNames::fromZipName(entry.name);
        const auto owner = PartNames::ownerOfRels(relsName);
        if (!owner)
            continue;
        // A .rels of a missing owner is only a warning, and its entries are still checked.
        if (*owner != "/" && !m_package->find(*owner))
            warning(relsName, "relationships of a part that does not exist");
        pugi::xml_document doc;
        try {
            doc = Xml::parse(archive.read(entry), ReadLimits{}, m_path.string(), relsName);
        } catch (const AutomationError& e) {
            error(relsName, e.detail());
            continue;
        }
        std::set<std::string> ids;
        // Every element child is checked as a relationship, whatever its name.
        for (pugi::xml_node node : doc.document_element().children()) {
            if (node.type() != pugi::node_element)
                continue;
            const std::string id = node.attribute("Id").value();
            if (!isXsdId(id))
                error(relsName, "relationship id \"" + id + "\" is not a valid xsd:ID");
            if (!ids.insert(id).second)
                error(relsName, "relationship id " + id + " occurs twice");
            const std::string_view mode = node.attribute("TargetMode").value();
            const std::string targetText = node.attribute("Target").value();
            // External targets are not resolved, and an absent TargetMode counts as internal.
            if (mode == "External")
                continue;
            if (!mode.empty() && mode != "Internal")
                error(relsName, id + " has TargetMode \"" + std::string(mode) + "\"");
            // Text containing "://" is a URI. An internal relationship may not hold one, so this
            // is reported and resolution is skipped.
            if (targetText.find("://") != std::string::npos) {
                error(relsName, id + " points outside the package without TargetMode=\"External\"");
                continue;
            }
            const auto resolved = PartNames::resolveTarget(*owner, targetText);
            if (!resolved || !m_package->find(*resolved))
                error(relsName, id + " targets a missing part \"" + targetText + "\"");
        }
    }
}

// Walks breadth-first from the package relationships ("/") over internal targets. Names are folded
// before being marked, so a part reached under two spellings is queued once and cycles end. Any
// part never reached is an orphan.
void Checker::checkReachability()
{
    std::set<std::string> reached;
    std::deque<std::string> queue{"/"};
    while (!queue.empty()) {
        const std::string owner = queue.front();
        queue.pop_front();
        for (const Relationship& rel : rels(owner).items()) {
            if (rel.external || rel.target.empty())
                continue;
            const Part* part = m_package->find(rel.target);
            if (part && reached.insert(PartNames::fold(part->name)).second)
                queue.push_back(part->name);
        }
    }
    for (const Part* part : m_package->parts()) {
        if (!reached.count(PartNames::fold(part->name)))
            error(part->name, "is not reachable through relationships (orphan part)");
    }
}

// In each XML part, strict namespace declarations are errors, and every attribute in the
// officeDocument relationships namespace must name a relationship in the part's own .rels. For the
// pairs in expectedType, keyed by local names, the type must also match: <a:blip r:embed="rId2">
// gives "blip@embed" and needs an image relationship.
void Checker::checkXmlParts()
{
    // Elements whose relationship attribute must name a relationship of a given type.
    static const std::map<std::string, std::string_view> expectedType{
        {"blip@embed", reltype::image},
        {"sldId@id", reltype::slide},
        {"sldLayoutId@id", reltype::slideLayout},
        {"sldMasterId@id", reltype::slideMaster},
        {"notesMasterId@id", reltype::notesMaster},
        {"handoutMasterId@id", reltype::handoutMaster},
    };
    for (const Part* part : m_package->parts()) {
        if (!isXmlType(part->contentType))
            continue;
        const pugi::xml_document* doc = xml(part->name);
        if (!doc)
            continue;
        const Relationships& owned = rels(part->name);
        Xml::forEachElement(doc->document_element(), [&](pugi::xml_node element) {
            for (pugi::xml_attribute attribute : element.attributes()) {
                const std::string_view name = attribute.name();
                if (name == "xmlns" || name.substr(0, 6) == "xmlns:") {
                    if (std::string_view(attribute.value()).substr(0, 26) == "http://purl.oclc.org/ooxml")
                        error(part->name, "strict namespace " + std::string(attribute.value()));
                    continue;
                }
                // Unprefixed attributes are in no namespace, so only prefixed ones are resolved.
                if (Xml::prefixOf(name).empty() || Xml::namespaceOf(element, attribute) != ns::officeRels)
                    continue;
                const std::string_view id = attribute.value();
                // An empty id is allowed and skipped.
                if (id.empty())
                    continue;
                const Relationship* rel = owned.byId(id);
                if (!rel) {
                    error(part->name, "<" + std::string(element.name()) + " " + std::string(name) + "=\"" + std::string(id)
                                          + "\"> names no relationship");
                    continue;
                }
                const std::string key = std::string(Xml::localName(element.name())) + "@" + std::string(Xml::localName(name));
                if (auto it = expectedType.find(key); it != expectedType.end() && rel->type != it->second)
                    error(part->name, "<" + std::string(element.name()) + "> " + std::string(id) + " has relationship type "
                                          + rel->type);
            }
            return true;
        });
    }
}

// The package needs exactly one officeDocument relationship; with several it reports that and
// still checks the first. It then checks the main part's content type against the file extension,
// macro parts in a package without macros, the order and size of the p:presentation children, and
// finally runs the sub-checks.
void Checker::checkPresentation()
{
    const auto mains = rels("/").ofType(reltype::officeDocument);
    if (mains.size() != 1) {
        error("/_rels/.rels", "needs exactly one officeDocument relationship, has " + std::to_string(mains.size()));
        if (mains.empty())
            return;
    }
    const std::string main = canonical(mains.front()->target);
    const Part* mainPart = m_package->find(main);
    if (!mainPart)
        return;
    const std::string expected = expectedMainType(m_path);
    if (!expected.empty() && mainPart->contentType != expected)
        error(main, "content type " + mainPart->contentType + " does not fit the extension " + m_path.extension().string());
    // A content type containing "macroEnabled" allows macros. Without it, a vbaProject
    // relationship of the main part and any part of the vbaProject content type are both errors.
    const bool macroEnabled = mainPart->contentType.find("macroEnabled") != std::string::npos;
    if (!macroEnabled) {
        if (rels(main).firstOfType(reltype::vbaProject))
            error(main, "macro project in a package without macros");
        for (const Part* part : m_package->parts()) {
            if (part->contentType == "application/vnd.ms-office.vbaProject")
                error(part->name, "macro project in a package without macros");
        }
    }

    const pugi::xml_document* doc = xml(main);
    if (!doc)
        return;
    const pugi::xml_node presentation = doc->document_element();
    if (!Xml::is(presentation, ns::presentationML, "presentation")) {
        error(main, "root element is not p:presentation");
        return;
    }
    // last holds the highest rank seen so far. Unknown elements are reported and leave it alone,
    // so a stray element does not hide an ordering error after it.
    std::size_t last = 0;
    for (pugi::xml_node child : presentation.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const auto local = Xml::localName(child.name());
        const auto it = std::find(presentationChildOrder.begin(), presentationChildOrder.end(), local);
        if (it == presentationChildOrder.end() || Xml::namespaceOf(child) != ns::presentationML) {
            error(main, "unexpected element <" + std::string(child.name()) + ">");
            continue;
        }
        const std::size_t position = static_cast<std::size_t>(it - presentationChildOrder.begin());
        if (position < last)
            error(main, "<" + std::string(child.name()) + "> is out of schema order");
        last = std::max(last, position);
    }

    const pugi::xml_node size = Xml::child(presentation, ns::presentationML, "sldSz");
    if (!size) {
        error(main, "no p:sldSz");
    } else {
        const auto cx = number(size.attribute("cx"));
        const auto cy = number(size.attribute("cy"));
        // Both values must lie in 914400..51206400 inclusive, and a missing or non-numeric
        // attribute fails too.
        if (!cx || !cy || *cx < 914400 || *cx > 51206400 || *cy < 914400 || *cy > 51206400)
            error(main, "p:sldSz outside 914400..51206400");
        const std::string_view type = size.attribute("type").value();
        // Exact ratios are checked with integer products. For screen16x9 with cx 12192000 and cy
        // 6858000, 12192000*9 = 109728000 = 6858000*16, so it passes. Other type values are not
        // checked.
        if (cx && cy && ((type == "screen4x3" && *cx * 3 != *cy * 4) || (type == "screen16x9" && *cx * 9 != *cy * 16)
                         || (type == "screen16x10" && *cx * 10 != *cy * 16)))
            error(main, "p:sldSz type " + std::string(type) + " contradicts its size");
    }
    if (!Xml::child(presentation, ns::presentationML, "notesSz"))
        error(main, "no p:notesSz");

    // The order matters. checkMasters fills m_layoutOwner for checkSlides, checkSlides fills
    // m_slideIds for every check after it, and checkCustomShowsAndProps fills m_customShowIds
    // before checkLinks.
    checkMasters(presentation, main);
    checkSlides(presentation, main);
    checkNotes(presentation, main);
    checkSections(presentation);
    checkCustomShowsAndProps(presentation, main);
    checkComments(main);
    checkLinks();
    checkTableStyles(main);
}

// Master and layout ids share one set, so a layout reusing a master's id is reported. An absent id
// is allowed, but a present one must be a number in 2147483648..4294967295. Each master needs
// exactly one theme. Each listed layout must be a slide layout owned by one master and point back
// at it. Shape ids are checked in masters and layouts.
void Checker::checkMasters(pugi::xml_node presentation, const std::string& main)
{
    const pugi::xml_node list = Xml::child(presentation, ns::presentationML, "sldMasterIdLst");
    const auto masters = list ? Xml::children(list, ns::presentationML, "sldMasterId") : std::vector<pugi::xml_node>{};
    if (masters.empty())
        error(main, "no slide master listed");
    std::set<std::uint64_t> ids;
    std::map<std::string, std::string> layoutOwner; // layout -> master
    std::set<std::string> creationIds;
    for (pugi::xml_node entry : masters) {
        // The id may be left out; when present it is in the shared master/layout id space.
        const auto id = number(entry.attribute("id"));
        if (entry.attribute("id") && (!id || *id < 2147483648ull || *id > 4294967295ull))
            error(main, "slide master id " + std::string(entry.attribute("id").value()) + " outside 2147483648..4294967295");
        else if (id && !ids.insert(*id).second)
            error(main, "master/layout id " + std::to_string(*id) + " used twice");
        const Relationship* rel = target(main, Xml::attribute(entry, ns::officeRels, "id").value());
        if (!rel)
            continue;
        const std::string master = canonical(rel->target);
        const pugi::xml_document* doc = xml(master);
        if (!doc)
            continue;
        if (rels(master).ofType(reltype::theme).size() != 1)
            error(master, "a slide master needs exactly one theme relationship");
        checkShapeIds(master, doc->document_element());
        const pugi::xml_node layoutList = Xml::child(doc->document_element(), ns::presentationML, "sldLayoutIdLst");
        for (pugi::xml_node layoutEntry : Xml::children(layoutList, ns::presentationML, "sldLayoutId")) {
            const auto layoutId = number(layoutEntry.attribute("id"));
            if (layoutEntry.attribute("id") && (!layoutId || *layoutId < 2147483648ull || *layoutId > 4294967295ull))
                error(master, "layout id " + std::string(layoutEntry.attribute("id").value()) + " outside 2147483648..4294967295");
            else if (layoutId && !ids.insert(*layoutId).second)
                error(master, "master/layout id " + std::to_string(*layoutId) + " used twice");
            const Relationship* layoutRel = target(master, Xml::attribute(layoutEntry, ns::officeRels, "id").value());
            if (!layoutRel)
                continue;
            const std::string layout = canonical(layoutRel->target);
            if (layoutRel->type != reltype::slideLayout)
                error(master, "layout list entry does not point at a slide layout");
            if (layoutOwner.count(layout))
                error(layout, "belongs to two slide masters");
            layoutOwner[layout] = master;
            const Relationship* back = rels(layout).firstOfType(reltype::slideMaster);
            if (!back || !PartNames::equivalent(back->target, master))
                error(layout, "does not point back to its slide master " + master);
            if (const pugi::xml_document* layoutDoc = xml(layout))
                checkShapeIds(layout, layoutDoc->document_element());
        }
    }
    // Part names from the package are their canonical spelling, the same one canonical() returns,
    // so they match the layoutOwner keys.
    for (const Part* part : m_package->parts()) {
        if (part->contentType == ctype::slideLayout && !layoutOwner.count(part->name))
            error(part->name, "slide layout listed by no slide master");
        if (part->contentType == ctype::slideMaster || part->contentType == ctype::slideLayout) {
            if (const pugi::xml_document* doc = xml(part->name)) {
                // Creation ids are compared across masters and layouts together, and a repeat is
                // only a warning.
                const pugi::xml_node creation = Xml::descendant(doc->document_element(), ns::p14, "creationId");
                if (creation && !creationIds.insert(creation.attribute("val").value()).second)
                    warning(part->name, "creation id " + std::string(creation.attribute("val").value()) + " used twice");
            }
        }
    }
    m_layoutOwner = layoutOwner;
}

// Slide ids must be unique numbers in 256..2147483647. A slide reached twice through the list is
// reported and kept once. Only slides whose relationship resolves enter m_slideIds and
// m_slideOrder, with id 0 recorded when the id itself is invalid. Every slide part must then be
// listed and have exactly one layout, owned by a listed master.
void Checker::checkSlides(pugi::xml_node presentation, const std::string& main)
{
    const pugi::xml_node list = Xml::child(presentation, ns::presentationML, "sldIdLst");
    std::set<std::uint64_t> ids;
    std::set<std::string> creationIds;
    for (pugi::xml_node entry : Xml::children(list, ns::presentationML, "sldId")) {
        const auto id = number(entry.attribute("id"));
        if (!id || *id < 256 || *id > 2147483647)
            error(main, "slide id " + std::string(entry.attribute("id").value()) + " outside 256..2147483647");
        else if (!ids.insert(*id).second)
            error(main, "slide id " + std::to_string(*id) + " used twice");
        const Relationship* rel = target(main, Xml::attribute(entry, ns::officeRels, "id").value());
        if (!rel)
            continue;
        const std::string slide = canonical(rel->target);
        if (m_slideIds.count(slide)) {
            error(main, "slide " + slide + " listed twice");
            continue;
        }
        m_slideIds[slide] = id.value_or(0);
        m_slideOrder.push_back(slide);
    }
    for (const Part* part : m_package->parts()) {
        if (part->contentType != ctype::slide)
            continue;
        if (!m_slideIds.count(part->name)) {
            error(part->name, "slide not listed in p:sldIdLst");
            continue;
        }
        const auto layouts = rels(part->name).ofType(reltype::slideLayout);
        if (layouts.size() != 1)
            error(part->name, "needs exactly one slide layout relationship, has " + std::to_string(layouts.size()));
        else if (!m_layoutOwner.count(canonical(layouts.front()->target)))
            error(part->name, "its layout " + layouts.front()->target + " is listed by no slide master");
        // Slide creation ids use their own set, separate from the one for masters and layouts.
        if (const pugi::xml_document* doc = xml(part->name)) {
            checkShapeIds(part->name, doc->document_element());
            const pugi::xml_node creation = Xml::descendant(doc->document_element(), ns::p14, "creationId");
            if (creation && !creationIds.insert(creation.attribute("val").value()).second)
                warning(part->name, "slide creation id " + std::string(creation.attribute("val").value()) + " used twice");
        }
    }
}

// Allows at most one notes master and one handout master, each needing one theme. Each notes slide
// may belong to one slide only, must point at the listed notes master and must point back at its
// owning slide. Without a listed notes master, every notes slide is an error.
void Checker::checkNotes(pugi::xml_node presentation, const std::string& main)
{
    const pugi::xml_node list = Xml::child(presentation, ns::presentationML, "notesMasterIdLst");
    const auto entries = Xml::children(list, ns::presentationML, "notesMasterId");
    if (entries.size() > 1)
        error(main, "more than one notes master listed");
    std::string notesMaster;
    if (!entries.empty()) {
        if (const Relationship* rel = target(main, Xml::attribute(entries.front(), ns::officeRels, "id").value()))
            notesMaster = canonical(rel->target);
        if (!notesMaster.empty() && rels(notesMaster).ofType(reltype::theme).size() != 1)
            error(notesMaster, "a notes master needs exactly one theme relationship");
    }
    const pugi::xml_node handouts = Xml::child(presentation, ns::presentationML, "handoutMasterIdLst");
    const auto handoutEntries = Xml::children(handouts, ns::presentationML, "handoutMasterId");
    if (handoutEntries.size() > 1)
        error(main, "more than one handout master listed");
    for (pugi::xml_node entry : handoutEntries) {
        if (const Relationship* rel = target(main, Xml::attribute(entry, ns::officeRels, "id").value())) {
            if (rels(rel->target).ofType(reltype::theme).size() != 1)
                error(rel->target, "a handout master needs exactly one theme relationship");
        }
    }

    std::map<std::string, std::string> notesOwner;
    // notesOwner maps each notes part to the slide that reaches it; after a share is reported, the
    // later slide is kept.
    for (const auto& [slide, id] : m_slideIds) {
        const auto notes = rels(slide).ofType(reltype::notesSlide);
        if (notes.size() > 1)
            error(slide, "has more than one notes slide");
        for (const Relationship* rel : notes) {
            const std::string name = canonical(rel->target);
            if (notesOwner.count(name))
                error(name, "notes slide shared by two slides");
            notesOwner[name] = slide;
        }
    }
    for (const Part* part : m_package->parts()) {
        if (part->contentType != ctype::notesSlide)
            continue;
        if (notesMaster.empty())
            error(part->name, "notes slide in a presentation without a listed notes master");
        const Relationship* master = rels(part->name).firstOfType(reltype::notesMaster);
        if (!master || (!notesMaster.empty() && !PartNames::equivalent(master->target, notesMaster)))
            error(part->name, "does not point at the presentation's notes master");
        const Relationship* back = rels(part->name).firstOfType(reltype::slide);
        auto owner = notesOwner.find(part->name);
        if (!back || owner == notesOwner.end() || !PartNames::equivalent(back->target, owner->second))
            error(part->name, "does not point back to the one slide that owns it");
    }
}

// Runs only when a p14:sectionLst exists anywhere under p:presentation. Every slide id in a
// section must exist, appear once and directly follow the previous one. Example: ids 256, 257, 258
// at positions 0, 1, 2, listed as 256, 258, 257. Here 258 has position 2 where 1 is expected, so
// the sections are out of order.
void Checker::checkSections(pugi::xml_node presentation)
{
    const pugi::xml_node sectionList = Xml::descendant(presentation, ns::p14, "sectionLst");
    if (!sectionList)
        return;
    std::map<std::uint64_t, std::size_t> position;
    // Since C++17 the right side of this built-in assignment is evaluated first, so the size is
    // read before the new key is added and positions run 0, 1, 2 and so on.
    for (const auto& slide : m_slideOrder)
        position[m_slideIds[slide]] = position.size();
    std::set<std::string> guids;
    std::set<std::uint64_t> covered;
    std::size_t expectedNext = 0;
    bool ordered = true;
    for (pugi::xml_node section : Xml::children(sectionList, ns::p14, "section")) {
        const std::string guid = section.attribute("id").value();
        if (!guids.insert(guid).second)
            error("", "section id " + guid + " used twice");
        for (pugi::xml_node entry : Xml::descendants(section, ns::p14, "sldId")) {
            const auto id = number(entry.attribute("id"));
            if (!id || !position.count(*id)) {
                error("", "section \"" + std::string(section.attribute("name").value()) + "\" lists a missing slide id "
                              + std::string(entry.attribute("id").value()));
                continue;
            }
            if (!covered.insert(*id).second)
                error("", "slide id " + std::to_string(*id) + " is in two sections");
            if (position[*id] != expectedNext)
                ordered = false;
            expectedNext = position[*id] + 1;
        }
    }
    if (covered.size() != m_slideOrder.size())
        error("", "sections do not cover every slide");
    if (!ordered)
        error("", "sections are not in slide order");
}

// Custom show ids must be unique, and each show's p:sld must resolve to a listed slide. Embedded
// font entries must name font relationships. Presentation properties may only name known custom
// shows. View properties may only name listed slides, resolved through the view part's own
// relationships.
void Checker::checkCustomShowsAndProps(pugi::xml_node presentation, const std::string& main)
{
    if (pugi::xml_node shows = Xml::child(presentation, ns::presentationML, "custShowLst")) {
        for (pugi::xml_node show : Xml::children(shows, ns::presentationML, "custShow")) {
            // A custom show without a numeric id is not recorded, so links to it fail in
            // checkLinks.
            if (auto id = number(show.attribute("id")); id && !m_customShowIds.insert(*id).second)
                error(main, "custom show id " + std::to_string(*id) + " used twice");
            for (pugi::xml_node slide : Xml::descendants(show, ns::presentationML, "sld")) {
                const Relationship* rel = target(main, Xml::attribute(slide, ns::officeRels, "id").value());
                if (!rel || rel->type != reltype::slide || !m_slideIds.count(canonical(rel->target)))
                    error(main, "custom show \"" + std::string(show.attribute("name").value()) + "\" names a missing slide");
            }
        }
    }
    if (pugi::xml_node fonts = Xml::child(presentation, ns::presentationML, "embeddedFontLst")) {
        Xml::forEachElement(fonts, [&](pugi::xml_node element) {
            pugi::xml_attribute id = Xml::attribute(element, ns::officeRels, "id");
            if (id) {
                const Relationship* rel = target(main, id.value());
                if (!rel || rel->type != reltype::font)
                    error(main, "embedded font entry " + std::string(id.value()) + " does not point at a font part");
            }
            return true;
        });
    }
    if (const Relationship* props = rels(main).firstOfType(reltype::presProps)) {
        if (const pugi::xml_document* doc = xml(canonical(props->target))) {
            for (pugi::xml_node show : Xml::descendants(doc->document_element(), ns::presentationML, "custShow")) {
                const auto id = number(show.attribute("id"));
                if (!id || !m_customShowIds.count(*id))
                    error(props->target, "slide show settings name a missing custom show");
            }
        }
    }
    if (const Relationship* view = rels(main).firstOfType(reltype::viewProps)) {
        const std::string viewPart = canonical(view->target);
        if (const pugi::xml_document* doc = xml(viewPart)) {
            for (pugi::xml_node slide : Xml::descendants(doc->document_element(), ns::presentationML, "sld")) {
                const Relationship* rel = target(viewPart, Xml::attribute(slide, ns::officeRels, "id").value());
                if (!rel || !m_slideIds.count(canonical(rel->target)))
                    error(viewPart, "view settings name a missing slide");
            }
        }
    }
}

// Two passes over one part. The first collects p:cNvPr ids, and the second checks that animation
// targets and connector ends name one of them. A reference is thus checked against every id in the
// part, wherever its shape sits.
void Checker::checkShapeIds(const std::string& part, pugi::xml_node root)
{
    std::set<std::string> ids;
    Xml::forEachElement(root, [&](pugi::xml_node element) {
        // cNvPr elements in other namespaces are not collected.
        if (Xml::localName(element.name()) == "cNvPr" && Xml::namespaceOf(element) == ns::presentationML) {
            // Shapes in an mc:Fallback repeat the ones of the mc:Choice.
            for (pugi::xml_node up = element.parent(); up; up = up.parent()) {
                if (Xml::is(up, ns::markupCompatibility, "Fallback"))
                    return true;
            }
            const std::string id = element.attribute("id").value();
            if (!ids.insert(id).second)
                error(part, "shape id " + id + " used twice");
        }
        return true;
    });
    Xml::forEachElement(root, [&](pugi::xml_node element) {
        const auto local = Xml::localName(element.name());
        if ((local == "spTgt" || local == "bldP" || local == "bldGraphic" || local == "bldDgm")
            && Xml::namespaceOf(element) == ns::presentationML) {
            const std::string spid = element.attribute("spid").value();
            // Animation elements without a spid are skipped. Missing connector targets are only
            // warnings.
            if (!spid.empty() && !ids.count(spid))
                error(part, "animation names a missing shape " + spid);
        }
        if ((local == "stCxn" || local == "endCxn") && Xml::namespaceOf(element) == ns::drawingML) {
            const std::string id = element.attribute("id").value();
            if (!ids.count(id))
                warning(part, "connector names a missing shape " + id);
        }
        return true;
    });
}

// Legacy comments: the commentAuthors part gives each author id its lastIdx, or 0 when missing or
// not a number. Each p:cm needs a known author, an (author, idx) pair unique across all slides,
// and an idx not above lastIdx. Modern comments: each part must belong to one slide, name authors
// from the authors part, and anchor to that slide's id and creation id.
void Checker::checkComments(const std::string& main)
{
    // Legacy comments.
    std::map<std::string, std::uint64_t> lastIdx;
    if (const Relationship* authors = rels(main).firstOfType(reltype::commentAuthors)) {
        if (const pugi::xml_document* doc = xml(canonical(authors->target))) {
            for (pugi::xml_node author : Xml::descendants(doc->document_element(), ns::presentationML, "cmAuthor")) {
                const std::string id = author.attribute("id").value();
                if (lastIdx.count(id))
                    error(authors->target, "comment author id " + id + " used twice");
                lastIdx[id] = number(author.attribute("lastIdx")).value_or(0);
            }
        }
    }
    std::set<std::pair<std::string, std::string>> seen;
    std::map<std::string, std::string> modernOwner;
    std::set<std::string> authorGuids;
    if (const Relationship* authors = rels(main).firstOfType(reltype::authors)) {
        if (const pugi::xml_document* doc = xml(canonical(authors->target))) {
            for (pugi::xml_node author : Xml::descendants(doc->document_element(), ns::p188, "author"))
                authorGuids.insert(author.attribute("id").value());
        }
    }
    for (const auto& [slide, sldId] : m_slideIds) {
        for (const Relationship& rel : rels(slide).items()) {
            if (rel.external || rel.target.empty())
                continue;
            const std::string name = canonical(rel.target);
            if (rel.type == reltype::comments) {
                const pugi::xml_document* doc = xml(name);
                if (!doc)
                    continue;
                for (pugi::xml_node comment : Xml::descendants(doc->document_element(), ns::presentationML, "cm")) {
                    const std::string author = comment.attribute("authorId").value();
                    const std::string idx = comment.attribute("idx").value();
                    if (!lastIdx.count(author)) {
                        error(name, "comment by unknown author " + author);
                        continue;
                    }
                    if (!seen.insert({author, idx}).second)
                        error(name, "comment (author " + author + ", idx " + idx + ") used twice");
                    // With lastIdx 3, a comment with idx 4 is reported. A non-numeric idx counts
                    // as 0 and passes.
                    if (number(comment.attribute("idx")).value_or(0) > lastIdx[author])
                        error(name, "comment idx " + idx + " above its author's lastIdx");
                }
            } else if (rel.type == reltype::modernComments) {
                if (modernOwner.count(name))
                    error(name, "modern comment part reached from two slides");
                modernOwner[name] = slide;
                const pugi::xml_document* doc = xml(name);
                if (!doc)
                    continue;
                const pugi::xml_document* slideDoc = xml(slide);
                const pugi::xml_node creation = slideDoc ? Xml::descendant(slideDoc->document_element(), ns::p14, "creationId")
                                                         : pugi::xml_node();
                for (pugi::xml_node comment : Xml::descendants(doc->document_element(), ns::p188, "cm")) {
                    if (!authorGuids.count(comment.attribute("authorId").value()))
                        error(name, "comment by unknown author " + std::string(comment.attribute("authorId").value()));
                }
                for (pugi::xml_node marker : Xml::descendants(doc->document_element(), ns::pc, "sldMk")) {
                    // A missing or non-numeric sldId gives nothing, which never equals the slide's
                    // id, so it is reported.
                    if (number(marker.attribute("sldId")) != std::optional<std::uint64_t>(sldId))
                        error(name, "comment anchored to slide id " + std::string(marker.attribute("sldId").value())
                                        + ", its slide has " + std::to_string(sldId));
                    // The creation ids are compared as text, and only when the slide has one.
                    if (creation && std::string_view(marker.attribute("cId").value()) != creation.attribute("val").value())
                        error(name, "comment anchored to creation id " + std::string(marker.attribute("cId").value()));
                }
            }
        }
    }
    for (const Part* part : m_package->parts()) {
        if (part->contentType == ctype::modernComments && !modernOwner.count(part->name))
            error(part->name, "modern comment part reached from no slide");
    }
}

// Examines every element with an action attribute in the listed slides. A slide jump must resolve
// to a listed slide, and a custom show link must give a known custom show id.
void Checker::checkLinks()
{
    for (const auto& entry : m_slideIds) {
        // A reference, not a structured binding: the lambda below captures it, which clang 14 refuses for bindings.
        const std::string& slide = entry.first;
        const pugi::xml_document* doc = xml(slide);
        if (!doc)
            continue;
        Xml::forEachElement(doc->document_element(), [&](pugi::xml_node element) {
            const std::string_view action = element.attribute("action").value();
            if (action == "ppaction://hlinksldjump") {
                const Relationship* rel = target(slide, Xml::attribute(element, ns::officeRels, "id").value());
                if (!rel || rel->type != reltype::slide || !m_slideIds.count(canonical(rel->target)))
                    error(slide, "slide jump to a slide that is not in the presentation");
            } else if (action.substr(0, 24) == "ppaction://customshow?id") {
                const std::string_view rest = action.substr(25);
                const std::string digits(rest.substr(0, rest.find('&')));
                const bool known = !digits.empty() && std::all_of(digits.begin(), digits.end(), ::isdigit)
                    && m_customShowIds.count(std::stoull(digits));
                if (!known)
                    error(slide, "link to a missing custom show " + digits);
            }
            return true;
        });
    }
}

// Custom table style ids come from the tableStyles part. A slide's style id not found there is
// only a warning.
void Checker::checkTableStyles(const std::string& main)
{
    std::set<std::string> styles;
    if (const Relationship* rel = rels(main).firstOfType(reltype::tableStyles)) {
        if (const pugi::xml_document* doc = xml(canonical(rel->target))) {
            for (pugi::xml_node style : Xml::descendants(doc->document_element(), ns::drawingML, "tblStyle"))
                styles.insert(style.attribute("styleId").value());
        }
    }
    for (const auto& [slide, id] : m_slideIds) {
        const pugi::xml_document* doc = xml(slide);
        if (!doc)
            continue;
        for (pugi::xml_node node : Xml::descendants(doc->document_element(), ns::drawingML, "tableStyleId")) {
            if (!styles.count(node.text().get()))
                warning(slide, "table style " + std::string(node.text().get())
                                   + " is not in tableStyles.xml (fine only for a built-in style)");
        }
    }
}

// Warns when a part of a per-slide type in cloneClassTypes is reached from two slides; the first
// slide in m_slideIds order stays the owner. Also warns for an a:videoFile or a:audioFile whose
// parent has no p14:media beneath it.
void Checker::checkSharedCloneParts()
{
    std::map<std::string, std::string> owner;
    for (const auto& [slide, id] : m_slideIds) {
        for (const Relationship& rel : rels(slide).items()) {
            if (rel.external || rel.target.empty()
                || std::find(cloneClassTypes.begin(), cloneClassTypes.end(), rel.type) == cloneClassTypes.end())
                continue;
            const std::string name = canonical(rel.target);
            auto [it, inserted] = owner.emplace(name, slide);
            if (!inserted && it->second != slide)
                warning(name, "used by two slides (" + it->second + ", " + slide + ")");
        }
        // Media need their companion relationship.
        if (const pugi::xml_document* doc = xml(slide)) {
            for (auto local : {"videoFile", "audioFile"}) {
                for (pugi::xml_node media : Xml::descendants(doc->document_element(), ns::drawingML, local)) {
                    const pugi::xml_node nvPr = media.parent();
                    if (!Xml::descendant(nvPr, ns::p14, "media"))
                        warning(slide, std::string(local) + " without its p14:media companion");
                }
            }
        }
    }
}

// Compares the Slides, Notes and HiddenSlides values in the extended properties with the listed
// slides. A slide counts as hidden when its root show attribute is "0" or "false", and counts for
// Notes when it has a notesSlide relationship. An absent element is not checked, and a mismatch is
// only a warning. If checkPresentation stopped early, the slide map is empty and every count
// compared is 0.
void Checker::checkDocProps()
{
    const Relationship* app = rels("/").firstOfType(reltype::extendedProperties);
    if (!app || !m_package->find(app->target))
        return;
    const pugi::xml_document* doc = xml(canonical(app->target));
    if (!doc)
        return;
    const pugi::xml_node root = doc->document_element();
    std::size_t notes = 0;
    std::size_t hidden = 0;
    for (const auto& [slide, id] : m_slideIds) {
        if (rels(slide).firstOfType(reltype::notesSlide))
            ++notes;
        if (const pugi::xml_document* slideDoc = xml(slide)) {
            const std::string_view show = slideDoc->document_element().attribute("show").value();
            if (show == "0" || show == "false")
                ++hidden;
        }
    }
    auto expect = [&](std::string_view name, std::size_t actual) {
        const pugi::xml_node node = Xml::child(root, ns::extendedProperties, name);
        // as_ullong reads non-numeric text as 0.
        if (node && node.text().as_ullong() != actual)
            warning(app->target, std::string(name) + " says " + node.text().get() + ", the package has " + std::to_string(actual));
    };
    expect("Slides", m_slideIds.size());
    expect("Notes", notes);
    expect("HiddenSlides", hidden);
}

// A failure to open ends the run with one package-level error. Once the package is open, every
// check runs even after errors, and a strict package is reported but still checked.
void Checker::run()
{
    std::shared_ptr<ZipArchive> archive;
    try {
        if (!m_file)
            m_file = SourceFile::capture(m_path);
        archive = m_cache->open(m_file);
        m_package = Package::open(m_file, m_cache);
    } catch (const AutomationError& e) {
        error("", e.detail());
        return;
    }
    if (m_package->strict())
        error("", "Strict Office Open XML: the package must use transitional namespaces");
    checkZipAndContentTypes(*archive);
    checkRelationshipParts(*archive);
    checkReachability();
    checkXmlParts();
    checkPresentation();
    checkSharedCloneParts();
    checkDocProps();
}

} // namespace

// Warnings do not affect the result.
bool ValidationReport::ok() const
{
    return errorCount() == 0;
}

std::size_t ValidationReport::errorCount() const
{
    return static_cast<std::size_t>(std::count_if(issues.begin(), issues.end(), [](const ValidationIssue& i) { return i.error; }));
}

// Writes one line per issue, such as "error /ppt/slides/slide1.xml: shape id 2 used twice", with
// "package" in place of the part for an issue not tied to one.
std::string ValidationReport::text() const
{
    std::ostringstream out;
    for (const ValidationIssue& issue : issues)
        out << (issue.error ? "error " : "warning ") << (issue.part.empty() ? "package" : issue.part) << ": " << issue.message
            << "\n";
    return out.str();
}

ValidationReport PackageValidator::validate(const std::filesystem::path& path)
{
    ValidationReport report;
    Checker(path, nullptr, report).run();
    return report;
}

// The path is copied before file is moved into the Checker, since the order in which arguments are
// evaluated is unspecified. file must not be null.
ValidationReport PackageValidator::validate(std::shared_ptr<const SourceFile> file)
{
    ValidationReport report;
    const std::filesystem::path path = file->path;
    Checker(path, std::move(file), report).run();
    return report;
}

} // namespace tavisk
