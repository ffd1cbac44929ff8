/*
 * Gathers an output presentation and the slides pasted into it from source presentations, and gets
 * the output ready to be saved. The constructor reads what the output already uses: slide, master,
 * layout and creation ids, sections, custom shows, its notes master, its macro project and its
 * shareable media. Each source is set up once by importFrom, which adopts its size on the first
 * import, reads its sections and custom shows, and copies its embedded fonts and macro project.
 * While pasting, callers use sharedCopy, notesMasterFor, the comment and table-style imports,
 * recordPaste, addPendingJump and carryTextDefaults, and these fill the shared records m_pasted,
 * m_imports, m_pendingJumps and m_notes. Before a save, prepareSave writes sections, custom shows
 * and cached part XML into the package, and records dead links and unused background pictures in a
 * SaveOverlay; dropSlidesOfChangedFiles removes pasted slides whose bytes live in source files
 * that changed after they were read.
 */
#include "merge/native/MergeTarget.h"

#include "merge/automation/AutomationError.h"
#include "merge/native/NativeSession.h"
#include "merge/native/PartCopier.h"
#include "merge/native/PresentationDocument.h"
#include "merge/native/SlideParts.h"
#include "merge/native/SlideFitting.h"
#include "merge/native/SlideScaler.h"
#include "merge/native/TextDefaultCarry.h"
#include "merge/package/Namespaces.h"
#include "merge/package/PartNames.h"
#include "merge/package/Xml.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tavisk {

namespace {

// The start of an element's action attribute that points at a custom show. stripDeadLinks reads
// the number after "id=", up to the first '&', as the show id.
constexpr std::string_view customShowAction = "ppaction://customshow?id=";
// A relationship type that dropUnusedBackgroundPictures treats as a picture, the same as
// reltype::image.
constexpr std::string_view hdPhotoType = "http://schemas.microsoft.com/office/2007/relationships/hdphoto";

// Reads an unprefixed attribute as an unsigned 64-bit number; a missing attribute reads as 0.
// Callers that need 32 bits cast the result down.
std::uint64_t attributeNumber(pugi::xml_node node, const char* name)
{
    return node.attribute(name).as_ullong();
}

// Byte equality of two part payloads. Two raw zip entries go to sameContent; any other pair is
// compared as whole strings, where a zip entry that can no longer be found reads as empty.
bool sameData(ArchiveCache& cache, const PartData& a, const PartData& b)
{
    const auto* rawA = std::get_if<RawEntry>(&a);
    const auto* rawB = std::get_if<RawEntry>(&b);
    if (rawA && rawB)
        return sameContent(cache, *rawA, *rawB);
    // Gives in-memory text as it is, or reads the entry from its archive through the cache.
    auto bytes = [&](const PartData& data) -> std::string {
        if (const auto* text = std::get_if<std::string>(&data))
            return *text;
        const RawEntry& raw = std::get<RawEntry>(data);
        const auto archive = cache.open(raw.file);
        const ZipEntryInfo* entry = archive->find(raw.entry.name);
        return entry ? archive->read(*entry) : std::string();
    };
    try {
        return bytes(a) == bytes(b);
    } catch (const AutomationError&) {
        return false; // too large to compare in memory: keep both
    }
}

// A cheap key (size, CRC-32) that groups parts that may be equal. A raw entry takes both values
// from its zip directory without being read; in-memory text is hashed here. Equal keys only make
// candidates, and sameData decides.
std::pair<std::uint64_t, std::uint32_t> contentKey(const PartData& data)
{
    if (const auto* raw = std::get_if<RawEntry>(&data))
        return {raw->entry.size, raw->entry.crc};
    const std::string& bytes = std::get<std::string>(data);
    return {bytes.size(), crc32(bytes)};
}

} // namespace

MergeTarget::MergeTarget(PresentationDocument& output)
    : m_output(output)
{
    Package& package = output.package();
    const std::vector<SlideRef> slides = output.slides();
    for (const SlideRef& slide : slides) {
        // The next slide id is one past the highest existing id, and every existing id is recorded
        // as the output's own, so that sections can tell these slides from pasted ones.
        m_nextSlideId = std::max<std::uint32_t>(m_nextSlideId, slide.id + 1);
        m_ownSlides.insert(slide.id);
        // A listed slide whose part is missing still counts for ids, but it has no creation id to
        // read.
        if (!package.find(slide.part))
            continue;
        const pugi::xml_document xml = output.readXml(slide.part);
        // Creation ids already on the output's slides are reserved, so claimCreationId never gives
        // a pasted slide one of them.
        if (pugi::xml_node creation = SlideParts::creationId(xml.document_element()))
            m_creationIds.insert(static_cast<std::uint32_t>(attributeNumber(creation, "val")));
    }
    // Entries whose slide is missing (a damaged base deck) still hold their ids.
    for (pugi::xml_node entry : Xml::descendants(Xml::child(output.root(), ns::presentationML, "sldIdLst"),
                                                 ns::presentationML, "sldId")) {
        // An id of 0xFFFFFFFF or more is skipped, because adding 1 after the 32-bit cast would
        // wrap the next id around to 0.
        const std::uint64_t id = attributeNumber(entry, "id");
        if (id < 0xFFFFFFFFull)
            m_nextSlideId = std::max<std::uint32_t>(m_nextSlideId, static_cast<std::uint32_t>(id) + 1);
    }
    // An opened presentation keeps its size, slides or not: its design is made for it.
    m_sizeAdopted = !slides.empty() || !output.isNew();
    readOwnSections();
    noteOwnMedia();

    const Relationships& mainRels = package.rels(output.mainPart());
    for (pugi::xml_node entry : Xml::descendants(Xml::child(output.root(), ns::presentationML, "sldMasterIdLst"),
                                                 ns::presentationML, "sldMasterId")) {
        // Masters and layouts draw their ids from one 64-bit counter, so the next id is above the
        // highest id of either kind; allocateMasterOrLayoutId detects when it runs past 32 bits.
        m_nextMasterId = std::max<std::uint64_t>(m_nextMasterId, attributeNumber(entry, "id") + 1);
        // Masters whose relationship or part is missing still count for ids, but their layouts
        // cannot be read.
        const Relationship* rel = mainRels.byId(Xml::attribute(entry, ns::officeRels, "id").value());
        if (!rel || !package.find(rel->target))
            continue;
        const pugi::xml_document master = package.readXml(rel->target);
        for (pugi::xml_node layout : Xml::descendants(master.document_element(), ns::presentationML, "sldLayoutId"))
            m_nextMasterId = std::max<std::uint64_t>(m_nextMasterId, attributeNumber(layout, "id") + 1);
        // Creation ids of masters and layouts go into their own set, apart from those of slides,
        // so each kind is kept unique on its own.
        auto noteCreationId = [&](const pugi::xml_document& xml) {
            if (pugi::xml_node creation = SlideParts::creationId(xml.document_element()))
                m_designCreationIds.insert(static_cast<std::uint32_t>(attributeNumber(creation, "val")));
        };
        noteCreationId(master);
        for (const Relationship* layout : package.rels(rel->target).ofType(reltype::slideLayout)) {
            if (package.find(layout->target))
                noteCreationId(package.readXml(layout->target));
        }
    }
    // An existing notes master is kept and reused for every source by notesMasterFor.
    if (const Relationship* notes = mainRels.firstOfType(reltype::notesMaster); notes && package.find(notes->target))
        m_notesMaster = package.find(notes->target)->name;
    // With a project already present no source project is carried. The project of an opened file
    // is named so that noteMacroProjects can report it dropped when the save format holds no
    // macros.
    m_macroProjectTaken = mainRels.firstOfType(reltype::vbaProject) != nullptr;
    if (m_macroProjectTaken && !output.isNew())
        m_ownMacroProjectFile = output.displayName();
    // The output's own shows reserve their ids so that source shows are numbered above them, their
    // names so that source show names are made unique against them, and their ids so that
    // writeCustomShows keeps them.
    for (pugi::xml_node show : Xml::descendants(Xml::child(output.root(), ns::presentationML, "custShowLst"),
                                                ns::presentationML, "custShow")) {
        const auto id = static_cast<std::uint32_t>(attributeNumber(show, "id"));
        m_nextCustomShowId = std::max<std::uint32_t>(m_nextCustomShowId, id + 1);
        m_ownCustomShows.insert(id);
        m_ownCustomShowNames.insert(show.attribute("name").value());
    }
}

void MergeTarget::readOwnSections()
{
    // Sections sit in the p14 sectionLst inside the presentation's extLst; when there is none, the
    // loop has nothing to read.
    const pugi::xml_node extensions = Xml::child(m_output.root(), ns::presentationML, "extLst");
    const pugi::xml_node list = Xml::descendant(extensions, ns::p14, "sectionLst");
    for (pugi::xml_node section : Xml::children(list, ns::p14, "section")) {
        // A section's index is its place in m_ownSections, and sourceSections uses it to keep the
        // runs of one section together.
        const int index = static_cast<int>(m_ownSections.size());
        m_ownSections.push_back({section.attribute("name").value(), section.attribute("id").value()});
        for (pugi::xml_node entry : Xml::descendants(section, ns::p14, "sldId")) {
            const auto id = static_cast<std::uint32_t>(attributeNumber(entry, "id"));
            // Only ids of slides the output really lists are mapped; section entries for other ids
            // are ignored.
            if (m_ownSlides.count(id))
                m_ownSectionOfSlide.emplace(id, index);
        }
    }
}

// Pictures, sounds and fonts the output already holds are shared with the
// slides pasted into it like those of earlier pastes.
void MergeTarget::noteOwnMedia()
{
    // `noted` holds folded part names, so a part reached from several owners, or through names
    // that differ only in case, is registered once.
    const Package& package = m_output.package();
    std::set<std::string> noted;
    // A part becomes reusable only when it is internal, of a type PartCopier::isShared accepts,
    // present, and without relationships of its own. It is then filed under its content key, where
    // sharedCopy can find it and share it instead of copying.
    auto note = [&](const std::string& owner) {
        const Relationships* rels = nullptr;
        try {
            rels = &package.rels(owner);
        } catch (const AutomationError&) {
            return; // a damaged part fails where it is used, not here
        }
        for (const Relationship& rel : rels->items()) {
            if (rel.external || rel.target.empty() || !PartCopier::isShared(rel))
                continue;
            const Part* part = package.find(rel.target);
            if (!part || !package.rels(part->name).empty() || !noted.insert(PartNames::fold(part->name)).second)
                continue;
            m_shared[contentKey(part->data)].push_back(part->name);
        }
    };
    // Every part in the package is looked at as an owner, so media linked from layouts, masters
    // and other parts count too.
    for (const Part* part : package.parts())
        note(part->name);
}

SourceImport* MergeTarget::findImport(std::uint64_t serial)
{
    auto it = m_imports.find(serial);
    return it == m_imports.end() ? nullptr : &it->second;
}

SourceImport& MergeTarget::importFrom(PresentationDocument& source)
{
    // Each source is set up once per serial; later pastes from the same source get back the same
    // record.
    if (SourceImport* existing = findImport(source.serial()))
        return *existing;
    // The record goes into m_imports before sections and custom shows are read, so readCustomShows
    // already sees this source's record while it makes show names unique.
    SourceImport& import = m_imports[source.serial()];
    import.serial = source.serial();
    import.fileStem = source.file().stem().string();
    import.file = source.file().string();
    // A source counts as having a macro project only when the relationship is internal and its
    // part exists.
    if (const Relationship* macros = source.package().rels(source.mainPart()).firstOfType(reltype::vbaProject))
        import.hasMacroProject = !macros->external && source.package().find(macros->target);
    // The stem names the section of a source without sections, so an empty stem falls back to
    // "Presentation".
    if (import.fileStem.empty())
        import.fileStem = "Presentation";
    // m_importOrder keeps the order of first import, which writeCustomShows and noteMacroProjects
    // follow.
    m_importOrder.push_back(source.serial());
    // Only the first source to be imported into a size-free output sets its size; after that the
    // size is fixed whatever the later sources use.
    if (!m_sizeAdopted)
        adoptSize(source);
    m_sizeAdopted = true;
    readSections(source, import);
    readCustomShows(source, import);
    importEmbeddedFonts(source);
    import.macroProjectCarried = importMacroProject(source);
    return import;
}

void MergeTarget::setSlideSize(SlideSize size)
{
    // The earlier size is kept so that the blank template is resized only when the size really
    // changes.
    const SlideSize current = m_output.slideSize();
    m_output.setSlideSize(size);
    // A named size also writes its type; a size slideSizeTypeName does not name gets no type
    // attribute here.
    if (const char* type = slideSizeTypeName(size))
        m_output.presentationChild("sldSz", true).append_attribute("type").set_value(type);
    // Only a new output's template parts are rescaled; an opened presentation keeps its own
    // design.
    if (m_output.isNew() && (size.cx != current.cx || size.cy != current.cy))
        BlankTemplate::resize(m_output.package(), size);
    // An explicit size wins over any source, so no later import adopts one.
    m_sizeAdopted = true;
}

void MergeTarget::adoptSize(PresentationDocument& source)
{
    const SlideSize size = source.slideSize();
    const SlideSize current = m_output.slideSize();
    m_output.setSlideSize(size);
    // The size keeps its name (A4, on-screen show ...), so the output offers it as the source did.
    if (const char* type = Xml::child(source.root(), ns::presentationML, "sldSz").attribute("type").value(); *type)
        m_output.presentationChild("sldSz", true).append_attribute("type").set_value(type);
    // The notes page size follows the source too, so the notes pages of the first source fit
    // without scaling.
    m_output.setNotesSize(source.notesSize());
    if (m_output.isNew() && (size.cx != current.cx || size.cy != current.cy))
        BlankTemplate::resize(m_output.package(), size);
}

// Records which section each source slide is in, keyed by its folded part name, so that pasted
// copies can be placed in sections later. Section entries naming ids that are not among the
// source's slides are skipped. The section guid stays empty here, and sourceSections fills it in
// when it first needs one.
void MergeTarget::readSections(PresentationDocument& source, SourceImport& import)
{
    const pugi::xml_node extensions = Xml::child(source.root(), ns::presentationML, "extLst");
    const pugi::xml_node list = Xml::descendant(extensions, ns::p14, "sectionLst");
    if (!list)
        return;
    // Section entries name slides by id, while pastes name them by part, so ids are turned into
    // parts first.
    std::map<std::uint64_t, std::string> partOfId;
    for (const SlideRef& slide : source.slides())
        partOfId[slide.id] = slide.part;
    for (pugi::xml_node section : Xml::children(list, ns::p14, "section")) {
        const int index = static_cast<int>(import.sections.size());
        import.sections.push_back({section.attribute("name").value(), {}});
        for (pugi::xml_node entry : Xml::descendants(section, ns::p14, "sldId")) {
            auto it = partOfId.find(attributeNumber(entry, "id"));
            if (it != partOfId.end())
                import.sectionOfSlide.emplace(PartNames::fold(it->second), index);
        }
    }
    import.hasSections = !import.sections.empty();
}

// Copies the source's custom show definitions into the import with new output ids. The slides of
// each show are kept as folded source slide parts and are resolved to output slides only when
// writeCustomShows runs.
void MergeTarget::readCustomShows(PresentationDocument& source, SourceImport& import)
{
    const pugi::xml_node list = Xml::child(source.root(), ns::presentationML, "custShowLst");
    const Relationships& rels = source.package().rels(source.mainPart());
    for (pugi::xml_node show : Xml::children(list, ns::presentationML, "custShow")) {
        SourceImport::CustomShow custom;
        custom.name = show.attribute("name").value();
        // Each source show gets a fresh id above every id the output already uses, so two sources
        // can both use id 0 without clashing.
        custom.outputId = m_nextCustomShowId++;
        for (pugi::xml_node slide : Xml::descendants(show, ns::presentationML, "sld")) {
            const Relationship* rel = rels.byId(Xml::attribute(slide, ns::officeRels, "id").value());
            // Only internal slide links with a target are kept; a show entry whose relationship is
            // missing drops out of the show.
            if (rel && !rel->external && !rel->target.empty())
                custom.sourceSlides.push_back(PartNames::fold(rel->target));
        }
        // Show names stay unique in the output.
        std::set<std::string> taken = m_ownCustomShowNames;
        // Earlier sources' shows and this source's earlier shows count as taken. For example, if
        // "Tour" is taken and so is "Tour (2)", the next show called "Tour" becomes "Tour (3)".
        for (const auto& [serial, other] : m_imports) {
            for (const auto& existing : other.customShows)
                taken.insert(existing.name);
        }
        const std::string base = custom.name;
        for (int n = 2; taken.count(custom.name); ++n)
            custom.name = base + " (" + std::to_string(n) + ")";
        import.customShowIds[static_cast<std::uint32_t>(attributeNumber(show, "id"))] = custom.outputId;
        import.customShows.push_back(std::move(custom));
    }
}

// Copies the source's embeddedFontLst entries into the output, one per typeface. A typeface the
// output already lists, from itself or from an earlier source, is not copied again.
void MergeTarget::importEmbeddedFonts(PresentationDocument& source)
{
    const pugi::xml_node fonts = Xml::child(source.root(), ns::presentationML, "embeddedFontLst");
    if (!fonts)
        return;
    std::set<std::string> present;
    if (pugi::xml_node existing = m_output.presentationChild("embeddedFontLst", false)) {
        for (pugi::xml_node font : Xml::descendants(existing, ns::presentationML, "font"))
            present.insert(font.attribute("typeface").value());
    }
    const Relationships& sourceRels = source.package().rels(source.mainPart());
    Relationships& outputRels = m_output.package().rels(m_output.mainPart());
    for (pugi::xml_node font : Xml::children(fonts, ns::presentationML, "embeddedFont")) {
        const std::string typeface = Xml::child(font, ns::presentationML, "font").attribute("typeface").value();
        if (typeface.empty() || present.count(typeface))
            continue;
        pugi::xml_node list = m_output.presentationChild("embeddedFontLst", true);
        // The entry is copied first and its r:id attributes are then rewritten in place to
        // relationships of the output's main part.
        pugi::xml_node copy = Xml::importNode(list, font);
        bool complete = true;
        Xml::forEachElement(copy, [&](pugi::xml_node element) {
            pugi::xml_attribute id = Xml::attribute(element, ns::officeRels, "id");
            if (!id)
                return true;
            const Relationship* rel = sourceRels.byId(id.value());
            // A font file reached through an external or missing relationship makes the entry
            // incomplete.
            const Part* part = rel && !rel->external ? source.package().find(rel->target) : nullptr;
            if (!part) {
                complete = false;
                return true;
            }
            // A damaged font file is left behind like a missing one: the text
            // falls back to another font, and the save does not fail on it.
            try {
                source.package().verifyBytes(part->name);
            } catch (const AutomationError&) {
                complete = false;
                return true;
            }
            // The font bytes go through sharedCopy, so a font file with the same content already
            // in the output is reused rather than stored twice.
            id.set_value(outputRels.add(reltype::font, sharedCopy(source.package(), *part)).c_str());
            return true;
        });
        // An entry with any missing or unreadable font file is removed whole, so the output never
        // lists a font it cannot supply.
        if (!complete) {
            list.remove_child(copy);
            continue;
        }
        present.insert(typeface);
    }
}

bool MergeTarget::importMacroProject(PresentationDocument& source)
{
    // The output holds at most one project: the one it had, or the first one carried.
    if (m_macroProjectTaken)
        return false;
    const Relationship* rel = source.package().rels(source.mainPart()).firstOfType(reltype::vbaProject);
    if (!rel || rel->external || !source.package().find(rel->target))
        return false;
    const std::string sourcePart = source.package().find(rel->target)->name;
    // A damaged project stays behind (and is noted as dropped) rather than fail the save.
    try {
        std::set<std::string> checked;
        // The project and everything it reaches are checked before anything is copied, so a failed
        // check leaves the output unchanged.
        PartCopier::verifyClosure(source, sourcePart, checked);
    } catch (const AutomationError&) {
        return false;
    }
    // The copy gets a free name in the output, so it does not overwrite a part that is already
    // there.
    const std::string name = PartCopier::cloneName(m_output.package(), sourcePart);
    PartCopier copier(source, m_output, *this);
    copier.copy(sourcePart, name);
    m_output.package().rels(m_output.mainPart()).add(reltype::vbaProject, name);
    m_macroProjectTaken = true;
    return true;
}

std::uint32_t MergeTarget::allocateSlideId()
{
    // The largest id this hands out is 2147483647; asking for another one throws instead of giving
    // out a larger id.
    if (m_nextSlideId > 2147483647u)
        throw AutomationError("the presentation cannot hold more slides", m_output.displayName());
    return m_nextSlideId++;
}

std::uint32_t MergeTarget::allocateMasterOrLayoutId()
{
    // The counter is 64-bit, so passing the 32-bit limit is detected here instead of wrapping to a
    // used id.
    if (m_nextMasterId > 4294967295ull)
        throw AutomationError("the presentation cannot hold more slide masters and layouts", m_output.displayName());
    return static_cast<std::uint32_t>(m_nextMasterId++);
}

namespace {

// Returns `wanted` when it is non-zero and not yet in `used`; otherwise draws random non-zero ids
// until one is free. In every case the returned id is added to `used`. For example, if 7 is wanted
// but already used, a fresh id is drawn.
std::uint32_t claimIn(std::set<std::uint32_t>& used, std::uint32_t wanted, IdSource& ids)
{
    if (wanted != 0 && used.insert(wanted).second)
        return wanted;
    for (;;) {
        const std::uint32_t fresh = ids.nonZero32();
        if (used.insert(fresh).second)
            return fresh;
    }
}

} // namespace

// Creation ids of slides, unique among the output's slides.
std::uint32_t MergeTarget::claimCreationId(std::uint32_t wanted)
{
    return claimIn(m_creationIds, wanted, m_output.session().ids());
}

// Creation ids of masters and layouts, kept apart from slide creation ids.
std::uint32_t MergeTarget::claimDesignCreationId(std::uint32_t wanted)
{
    return claimIn(m_designCreationIds, wanted, m_output.session().ids());
}

// Stores a media part once in the output and returns its output name. Parts already noted with the
// same size and CRC are compared byte for byte, and an equal one is reused.
std::string MergeTarget::sharedCopy(const Package& source, const Part& part)
{
    Package& output = m_output.package();
    PartData data = source.dataForCopy(part);
    const auto key = contentKey(data);
    // Looking up the key adds an empty candidate list for new content, and the name stored below
    // goes into that list.
    auto& candidates = m_shared[key];
    for (const std::string& candidate : candidates) {
        const Part* existing = output.find(candidate);
        // A candidate that has since left the package is passed over.
        if (existing && sameData(*output.cache(), existing->data, data)) {
            // A reused part whose payload here comes from another source file is noted as an
            // alternative, so that dropSlidesOfChangedFiles can write the part from this file if
            // the file it was first read from changes.
            if (std::holds_alternative<RawEntry>(data))
                m_sharedElsewhere[PartNames::fold(existing->name)].push_back(std::move(data));
            return existing->name;
        }
    }
    // New content is stored under a free name derived from the source part's name.
    const std::string name = PartCopier::cloneName(output, part.name);
    output.put(name, part.contentType, std::move(data));
    candidates.push_back(name);
    return name;
}

// Returns the output's single notes master, copying the first source's when the output has none.
// Later sources reuse the copy, and their notes pages are fitted to it.
std::optional<std::string> MergeTarget::notesMasterFor(PresentationDocument& source, const std::string& sourceNotesMaster)
{
    if (!m_notesMaster.empty())
        return m_notesMaster;
    // A source naming a notes master part that does not exist yields no master, and its notes
    // pages go without one.
    const Part* part = source.package().find(sourceNotesMaster);
    if (!part)
        return std::nullopt;
    if (!SlideParts::themeOf(source, part->name))
        throw AutomationError("the notes master has no theme", source.displayName(), part->name);
    // The check shares the import's set of verified parts, so parts already checked for this
    // source are not read again; importFrom also sets up the import if this is its first use.
    PartCopier::verifyClosure(source, part->name, importFrom(source).verifiedParts);
    const std::string name = m_output.package().freeName("/ppt/notesMasters/notesMaster", ".xml");
    PartCopier copier(source, m_output, *this);
    copier.copy(part->name, name);
    copier.holdXmlInMemory();
    const std::string relId = m_output.package().rels(m_output.mainPart()).add(reltype::notesMaster, name);
    pugi::xml_node list = m_output.presentationChild("notesMasterIdLst", true);
    // The list is cleared, so the output ends up naming exactly one notes master.
    list.remove_children();
    list.append_child(m_output.pName("notesMasterId").c_str()).append_attribute(m_output.rName("id").c_str()).set_value(relId.c_str());
    // The output keeps its notes page size, like its slide size: a notes master
    // of another size is fitted to it, as the notes pages of that source are.
    SlideFitting::fitCopiedParts(source, m_output, copier.copiedParts());
    m_notesMaster = name;
    return m_notesMaster;
}

// Output part XML that several pastes edit (comment authors, table styles) is parsed once and kept
// here. Edits exist only in these documents until prepareSave writes them back.
pugi::xml_document& MergeTarget::partDocument(const std::string& part)
{
    auto it = m_partDocuments.find(part);
    if (it == m_partDocuments.end())
        it = m_partDocuments.emplace(part, m_output.package().readXml(part)).first;
    return it->second;
}

// Finds or creates a part that the presentation links directly. An existing internal link of this
// type wins; otherwise the part is made at `name`, or at a free name with the same stem when
// `name` is taken. For example, "/ppt/authors.xml" gives the stem "/ppt/authors" once its
// four-letter ".xml" is cut off.
std::string MergeTarget::presentationLevelPart(std::string_view relType, const char* name, std::string_view contentType,
                                               const std::string& emptyXml)
{
    Package& package = m_output.package();
    Relationships& rels = package.rels(m_output.mainPart());
    if (const Relationship* rel = rels.firstOfType(relType); rel && !rel->external && package.find(rel->target))
        return package.find(rel->target)->name;
    std::string part = name;
    if (package.find(part)) {
        const std::string stem = part.substr(0, part.size() - 4);
        part = package.freeName(stem, ".xml");
    }
    package.put(part, std::string(contentType), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n" + emptyXml);
    rels.add(relType, part);
    return part;
}

// Copies one source slide's legacy comments part into the output. Its authors are mapped onto the
// output's author list, its comments are renumbered per author, and it returns the new part's
// name.
std::string MergeTarget::copyLegacyComments(PresentationDocument& source, SourceImport& import, const std::string& sourcePart)
{
    const std::string authorsPart = presentationLevelPart(
        reltype::commentAuthors, "/ppt/commentAuthors.xml", ctype::commentAuthors,
        "<p:cmAuthorLst xmlns:p=\"" + std::string(ns::presentationML) + "\"/>");
    pugi::xml_document& authors = partDocument(authorsPart);
    pugi::xml_node authorList = authors.document_element();
    // Authors the output had before its first paste go on from their own last number.
    for (pugi::xml_node author : Xml::children(authorList, ns::presentationML, "cmAuthor"))
        m_authorLastIdx.emplace(author.attribute("id").value(), static_cast<std::uint32_t>(attributeNumber(author, "lastIdx")));

    // An output author matches on name and initials together. A new author gets the highest id
    // plus one: with ids 0 and 3 present, the new author is 4. Its colour index is the source's,
    // or the new id when the source gives none.
    auto outputAuthor = [&](const std::string& name, const std::string& initials, const std::string& colour) {
        std::uint32_t highest = 0;
        for (pugi::xml_node author : Xml::children(authorList, ns::presentationML, "cmAuthor")) {
            const std::uint32_t id = static_cast<std::uint32_t>(attributeNumber(author, "id"));
            highest = std::max(highest, id);
            if (name == author.attribute("name").value() && initials == author.attribute("initials").value()) {
                m_authorLastIdx.emplace(std::to_string(id), static_cast<std::uint32_t>(attributeNumber(author, "lastIdx")));
                return std::to_string(id);
            }
        }
        const std::string id = std::to_string(highest + 1);
        pugi::xml_node author = authorList.append_child(Xml::qualify(authorList, ns::presentationML, "cmAuthor", "p").c_str());
        author.append_attribute("id").set_value(id.c_str());
        Xml::setAttribute(author, "name", name);
        Xml::setAttribute(author, "initials", initials);
        author.append_attribute("lastIdx").set_value("0");
        author.append_attribute("clrIdx").set_value(colour.empty() ? id.c_str() : colour.c_str());
        m_authorLastIdx[id] = 0;
        return id;
    };

    // The source's authors are mapped once per source, and the map is reused for all its slides.
    if (import.legacyAuthors.empty()) {
        if (const Relationship* rel = source.package().rels(source.mainPart()).firstOfType(reltype::commentAuthors);
            rel && source.package().find(rel->target)) {
            const pugi::xml_document sourceAuthors = source.readXml(source.package().find(rel->target)->name);
            for (pugi::xml_node author : Xml::descendants(sourceAuthors.document_element(), ns::presentationML, "cmAuthor"))
                import.legacyAuthors[author.attribute("id").value()] =
                    outputAuthor(author.attribute("name").value(), author.attribute("initials").value(),
                                 author.attribute("clrIdx").value());
        }
    }

    pugi::xml_document comments = source.readXml(sourcePart);
    // Only comments directly under the list's root are counted.
    m_notes.of(source).comments += static_cast<int>(Xml::children(comments.document_element(), ns::presentationML, "cm").size());
    std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> renumbered;
    for (pugi::xml_node comment : Xml::descendants(comments.document_element(), ns::presentationML, "cm")) {
        const std::string oldAuthor = comment.attribute("authorId").value();
        const std::string oldIdx = comment.attribute("idx").value();
        auto mapped = import.legacyAuthors.find(oldAuthor);
        // A comment whose author is not in the source's list gets a made-up author, so its
        // authorId still names a listed author.
        if (mapped == import.legacyAuthors.end())
            mapped = import.legacyAuthors.emplace(oldAuthor, outputAuthor("Unknown author " + oldAuthor, "?", "")).first;
        // Numbers go on per output author from its last number: an author with lastIdx 5 gives
        // this comment idx 6, because two sources can share an author.
        const std::string idx = std::to_string(++m_authorLastIdx[mapped->second]);
        comment.attribute("authorId").set_value(mapped->second.c_str());
        comment.attribute("idx").set_value(idx.c_str());
        // Each old (author, idx) pair is mapped to its new one, so that replies can be repointed
        // below.
        renumbered[{oldAuthor, oldIdx}] = {mapped->second, idx};
    }
    // Replies name their parent comment by author and number.
    Xml::forEachElement(comments.document_element(), [&](pugi::xml_node element) {
        if (Xml::localName(element.name()) == "parentCm") {
            auto it = renumbered.find({element.attribute("authorId").value(), element.attribute("idx").value()});
            if (it != renumbered.end()) {
                element.attribute("authorId").set_value(it->second.first.c_str());
                element.attribute("idx").set_value(it->second.second.c_str());
            }
        }
        return true;
    });
    // Every author's lastIdx is written back, so that the next paste, or another application, goes
    // on after the highest number given out.
    for (pugi::xml_node author : Xml::children(authorList, ns::presentationML, "cmAuthor"))
        author.attribute("lastIdx").set_value(m_authorLastIdx[author.attribute("id").value()]);

    // A marker stands on the slide in master units (1/576 inch), so it moves
    // with a slide fitted to the output's size and keeps pointing at its shape.
    if (const SlideTransform fit = SlideScaler::fit(source.slideSize(), m_output.slideSize()); !fit.isIdentity()) {
        // 914400 EMU per inch over 576 units gives 1587.5 EMU per unit. For example, x = 576 is
        // 914400 EMU; a fit that halves x gives 457200 EMU, which is stored as 288.
        constexpr double emuPerMasterUnit = 914400.0 / 576.0;
        for (pugi::xml_node comment : Xml::descendants(comments.document_element(), ns::presentationML, "cm")) {
            pugi::xml_node position = Xml::child(comment, ns::presentationML, "pos");
            for (const char* axis : {"x", "y"}) {
                pugi::xml_attribute value = position.attribute(axis);
                if (!value)
                    continue;
                const double emu = value.as_double() * emuPerMasterUnit;
                const double moved = static_cast<double>(*axis == 'x' ? fit.x(emu) : fit.y(emu));
                value.set_value(static_cast<long long>(std::llround(moved / emuPerMasterUnit)));
            }
        }
    }

    // The renumbered comments go into a new part under a free name.
    const std::string name = m_output.package().freeName("/ppt/comments/comment", ".xml");
    m_output.package().put(name, std::string(ctype::comments), Xml::serialize(comments));
    return name;
}

void MergeTarget::adoptModernComments(PresentationDocument& source, const std::string& outputPart, std::uint32_t slideId,
                                      std::uint32_t creationId)
{
    // Takes a modern comments part that is already copied into the output, and adapts it to the
    // slide it was pasted onto.
    pugi::xml_document doc = m_output.readXml(outputPart);
    m_notes.of(source).comments += static_cast<int>(Xml::children(doc.document_element(), ns::p188, "cm").size());
    // Slide markers name the slide by its id and creation id, which change on paste, so both are
    // rewritten to the pasted slide's values.
    for (pugi::xml_node marker : Xml::descendants(doc.document_element(), ns::pc, "sldMk")) {
        marker.attribute("sldId").set_value(slideId);
        if (pugi::xml_attribute cId = marker.attribute("cId"))
            cId.set_value(creationId);
    }
    const std::string authorsPart = presentationLevelPart(reltype::authors, "/ppt/authors.xml", ctype::authors,
                                                          "<p188:authorLst xmlns:p188=\"" + std::string(ns::p188) + "\"/>");
    pugi::xml_document& authors = partDocument(authorsPart);
    // Authors are matched by id only; an id the output already lists is not copied again, even if
    // it names someone else.
    std::set<std::string> present;
    for (pugi::xml_node author : Xml::descendants(authors.document_element(), ns::p188, "author"))
        present.insert(author.attribute("id").value());
    pugi::xml_document sourceAuthors;
    // Without an authors part in the source, sourceAuthors stays empty and no author is copied.
    if (const Relationship* rel = source.package().rels(source.mainPart()).firstOfType(reltype::authors);
        rel && source.package().find(rel->target))
        sourceAuthors = source.readXml(source.package().find(rel->target)->name);
    Xml::forEachElement(doc.document_element(), [&](pugi::xml_node element) {
        const std::string id = element.attribute("authorId").value();
        if (id.empty() || present.count(id))
            return true;
        for (pugi::xml_node author : Xml::descendants(sourceAuthors.document_element(), ns::p188, "author")) {
            if (id == author.attribute("id").value()) {
                Xml::importNode(authors.document_element(), author);
                present.insert(id);
                break;
            }
        }
        return true;
    });
    // Written back directly, because this part belongs to one slide and is not edited again.
    m_output.writeXml(outputPart, doc);
}

// Copies into the output's table styles part only the styles the pasted content names that the
// output lacks.
void MergeTarget::importTableStyles(PresentationDocument& source, const std::vector<std::string>& styleIds)
{
    if (styleIds.empty())
        return;
    const Relationship* rel = source.package().rels(source.mainPart()).firstOfType(reltype::tableStyles);
    if (!rel || !source.package().find(rel->target))
        return;
    const std::string outputPart = presentationLevelPart(
        reltype::tableStyles, "/ppt/tableStyles.xml", ctype::tableStyles,
        "<a:tblStyleLst xmlns:a=\"" + std::string(ns::drawingML) + "\" def=\"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}\"/>");
    pugi::xml_document& styles = partDocument(outputPart);
    std::set<std::string> present;
    for (pugi::xml_node style : Xml::children(styles.document_element(), ns::drawingML, "tblStyle"))
        present.insert(style.attribute("styleId").value());
    std::vector<std::string> missing;
    for (const std::string& id : styleIds) {
        if (!present.count(id))
            missing.push_back(id);
    }
    if (missing.empty())
        return;
    const pugi::xml_document sourceStyles = source.readXml(source.package().find(rel->target)->name);
    for (pugi::xml_node style : Xml::children(sourceStyles.document_element(), ns::drawingML, "tblStyle")) {
        const std::string id = style.attribute("styleId").value();
        // present.insert also stops a style id that appears twice in the source from being copied
        // twice.
        if (std::find(missing.begin(), missing.end(), id) != missing.end() && present.insert(id).second)
            Xml::importNode(styles.document_element(), style);
    }
}

// Records a finished paste. The source slide's folded part is mapped to its output copy, and any
// hyperlink already waiting for that source slide is pointed at the copy now.
void MergeTarget::recordPaste(const PastedSlide& slide, SourceImport& import)
{
    m_pasted.push_back(slide);
    // Runs before anything else reads sections, so a slide pasted after the sections were edited
    // joins the last section.
    slideAppended(slide.part);
    const std::string key = PartNames::fold(slide.sourceSlide);
    import.slides.emplace(key, slide.part);
    std::vector<PendingJump> waiting;
    // A jump matches only when both its source serial and its folded slide key match; every other
    // jump stays pending for a later paste or stripDeadLinks.
    for (PendingJump& jump : m_pendingJumps) {
        if (jump.serial == slide.sourceSerial && jump.sourceSlide == key) {
            m_output.package().rels(jump.outputPart).retarget(jump.relId, slide.part);
            m_notes.of(import.serial, import.file).jumpsRepointed++;
        } else
            waiting.push_back(std::move(jump));
    }
    m_pendingJumps = std::move(waiting);
}

const PastedSlide* MergeTarget::pasted(const std::string& outputSlide) const
{
    // Newest first: the slide being pasted is the one asked about most.
    for (auto it = m_pasted.rbegin(); it != m_pasted.rend(); ++it) {
        if (PartNames::equivalent(it->part, outputSlide))
            return &*it;
    }
    return nullptr;
}

void MergeTarget::addPendingJump(const std::string& outputPart, const std::string& relId, std::uint64_t serial,
                                 const std::string& sourceSlide)
{
    // The slide key is folded here the same way as in recordPaste, so the two match whatever the
    // case of the names.
    m_pendingJumps.push_back({outputPart, relId, serial, PartNames::fold(sourceSlide)});
}

// Lists a copied master in the output: a main-part relationship plus a sldMasterIdLst entry whose
// id comes from the counter shared with layouts.
void MergeTarget::addMaster(const std::string& masterPart)
{
    const std::string relId = m_output.package().rels(m_output.mainPart()).add(reltype::slideMaster, masterPart);
    pugi::xml_node list = m_output.presentationChild("sldMasterIdLst", true);
    pugi::xml_node entry = list.append_child(m_output.pName("sldMasterId").c_str());
    entry.append_attribute("id").set_value(allocateMasterOrLayoutId());
    entry.append_attribute(m_output.rName("id").c_str()).set_value(relId.c_str());
}

namespace {

// The levels of a presentation's text defaults as text: the defPPr entry
// holds the language for new text only, which no text shows.
std::string textDefaultsKey(const PresentationDocument& document)
{
    // Only lvl1pPr to lvl9pPr are copied, in level order, into a holder with fixed namespace
    // declarations, so prefixes in the files do not affect the comparison. Two presentations
    // without defaultTextStyle both give an empty holder and compare equal.
    pugi::xml_document copy;
    pugi::xml_node holder = copy.append_child("p:holder");
    holder.append_attribute("xmlns:p").set_value(std::string(ns::presentationML).c_str());
    holder.append_attribute("xmlns:a").set_value(std::string(ns::drawingML).c_str());
    if (pugi::xml_node defaults = Xml::child(document.root(), ns::presentationML, "defaultTextStyle")) {
        for (int level = 1; level <= 9; ++level) {
            if (pugi::xml_node entry = Xml::child(defaults, ns::drawingML, "lvl" + std::to_string(level) + "pPr"))
                Xml::importNode(holder, entry);
        }
    }
    return Xml::serialize(copy);
}

} // namespace

// Per-source state for carryTextDefaults. It sits behind a shared_ptr, so the table-styles
// document whose root node `carry` receives stays in one place.
struct MergeTarget::TextDefaultCarryState {
    pugi::xml_document tableStyles; // the source's, read once
    std::optional<TextDefaultCarry> carry;
};

// Makes an output slide show its text as it was shown in its source, when the source's
// presentation-wide text defaults differ from the output's.
void MergeTarget::carryTextDefaults(PresentationDocument& source, const std::string& outputSlide)
{
    // The output's defaults are settled once, on the first call, before any source is compared
    // with them.
    if (!m_textDefaultsDecided) {
        m_textDefaultsDecided = true;
        // A new output has our template's defaults, which no slide asked for.
        if (m_output.isNew()) {
            // A source without any keeps the applications' built-in defaults.
            pugi::xml_node mine = m_output.presentationChild("defaultTextStyle", true);
            if (pugi::xml_node theirs = Xml::child(source.root(), ns::presentationML, "defaultTextStyle"))
                Xml::importNode(m_output.root(), theirs, mine);
            m_output.root().remove_child(mine);
            pugi::xml_attribute rtl = m_output.root().attribute("rtl");
            // The rtl setting travels with the defaults: the source's value is copied, and when
            // the source has none the template's value is removed.
            if (const char* value = source.root().attribute("rtl").value(); *value) {
                (rtl ? rtl : m_output.root().append_attribute("rtl")).set_value(value);
            } else if (rtl) {
                m_output.root().remove_attribute(rtl);
            }
        }
    }
    // The output's defaults are settled above, before the first comparison.
    auto carry = m_textDefaultCarries.find(source.serial());
    if (carry == m_textDefaultCarries.end()) {
        std::shared_ptr<TextDefaultCarryState> state;
        // Equal defaults store a null state, so this source is never compared again and its slides
        // are left alone. This is always the case for the first source into a new output, whose
        // defaults were just copied.
        if (textDefaultsKey(source) != textDefaultsKey(m_output)) {
            state = std::make_shared<TextDefaultCarryState>();
            const Relationship* rel = source.package().rels(source.mainPart()).firstOfType(reltype::tableStyles);
            if (rel && !rel->external && source.package().find(rel->target))
                state->tableStyles = source.readXml(source.package().find(rel->target)->name);
            state->carry.emplace(Xml::child(source.root(), ns::presentationML, "defaultTextStyle"),
                                 Xml::child(m_output.root(), ns::presentationML, "defaultTextStyle"),
                                 state->tableStyles.document_element(),
                                 SlideScaler::fit(source.slideSize(), m_output.slideSize()));
        }
        carry = m_textDefaultCarries.emplace(source.serial(), std::move(state)).first;
    }
    if (!carry->second)
        return;
    pugi::xml_document slide = m_output.readXml(outputSlide);
    // The slide is written back only when the carry reports a change.
    if (carry->second->carry->apply(slide.document_element()))
        m_output.writeXml(outputSlide, slide);
}

const std::string* MergeTarget::designPart(const std::string& key) const
{
    // Design parts already copied, by the caller's key; registerDesign replaces an earlier part
    // for the same key.
    auto it = m_designs.find(key);
    return it == m_designs.end() ? nullptr : &it->second;
}

void MergeTarget::registerDesign(const std::string& key, const std::string& part)
{
    m_designs[key] = part;
}

// Plans the output's sections from where its slides came from. The result is empty when neither
// the output nor any source has sections; sections() then falls back to what the output itself
// lists.
std::vector<Section> MergeTarget::sourceSections()
{
    bool any = !m_ownSections.empty();
    for (const auto& [serial, import] : m_imports)
        any = any || import.hasSections;
    if (!any)
        return {};

    IdSource& ids = m_output.session().ids();
    std::vector<Section> plan;
    std::set<std::string> usedGuids;
    std::string ownFileGuid;
    // Only the first plan entry of each own section is kept, because emplace does not overwrite.
    std::map<int, std::size_t> firstOfOwnSection; // own section index -> its first entry in `plan`
    // Title slides the output made go with the slides after them.
    std::vector<std::string> waiting;

    // Runs of slides from one section of one origin make one section: a
    // source's section, a source without sections (named after its file),
    // one of the output's own sections, the output's own slides when it has
    // no sections (named after the file it was opened from), other slides.
    enum class Origin { Source, Own, Other };
    // The starting key can never equal a slide's key (an Other slide has serial 0 and index -1),
    // so the first slide always opens a section.
    std::tuple<Origin, std::uint64_t, int> current{Origin::Other, ~std::uint64_t{0}, -2};
    for (const SlideRef& slide : m_output.slides()) {
        // Slides the merge made wait and are put in front of the next slide, in the same section.
        if (m_madeSlides.count(PartNames::fold(slide.part))) {
            waiting.push_back(slide.part);
            continue;
        }
        const PastedSlide* origin = pasted(slide.part);
        SourceImport* import = origin ? findImport(origin->sourceSerial) : nullptr;
        // A slide counts as the output's own only when it was not pasted and its id was there from
        // the start.
        const bool own = !origin && m_ownSlides.count(slide.id);
        int index = -1;
        if (import) {
            auto it = import->sectionOfSlide.find(PartNames::fold(origin->sourceSlide));
            index = it == import->sectionOfSlide.end() ? -1 : it->second;
        } else if (own) {
            auto it = m_ownSectionOfSlide.find(slide.id);
            index = it == m_ownSectionOfSlide.end() ? -1 : it->second;
        }
        const auto key = std::make_tuple(import ? Origin::Source : own ? Origin::Own : Origin::Other,
                                         import ? import->serial : 0, index);
        // Runs from different sources, sections or origins split. For example, source 1 section A,
        // then source 2, then source 1 section A again makes three sections.
        if (key != current) {
            current = key;
            std::string name = "Default Section";
            std::string guid;
            if (import && index >= 0) {
                auto& section = import->sections[static_cast<std::size_t>(index)];
                // A source section's guid is made once and kept in the import, so repeated plans
                // give it the same id.
                if (section.guid.empty())
                    section.guid = ids.guid();
                name = section.name;
                guid = section.guid;
            } else if (import) {
                name = import->fileStem;
                if (import->fileSectionGuid.empty())
                    import->fileSectionGuid = ids.guid();
                guid = import->fileSectionGuid;
            } else if (own && index >= 0) {
                name = m_ownSections[static_cast<std::size_t>(index)].name;
                guid = m_ownSections[static_cast<std::size_t>(index)].guid;
                firstOfOwnSection.emplace(index, plan.size());
            } else if (own && m_ownSections.empty() && !m_output.isNew()) {
                name = m_output.openedFrom().stem().string();
                if (name.empty())
                    name = "Presentation";
                if (ownFileGuid.empty())
                    ownFileGuid = ids.guid();
                guid = ownFileGuid;
            }
            // A section split by slides of another origin gets a second id.
            if (guid.empty() || !usedGuids.insert(guid).second) {
                guid = ids.guid();
                usedGuids.insert(guid);
            }
            plan.push_back({std::move(name), std::move(guid), {}});
        }
        plan.back().slides.insert(plan.back().slides.end(), waiting.begin(), waiting.end());
        waiting.clear();
        plan.back().slides.push_back(slide.part);
    }
    // Made slides at the end join the last section, or a new default section when no other slide
    // exists.
    if (!waiting.empty()) {
        if (plan.empty())
            plan.push_back({"Default Section", ids.guid(), {}});
        plan.back().slides.insert(plan.back().slides.end(), waiting.begin(), waiting.end());
    }

    // The output's own sections that hold no slide stay where they were: after
    // the own section before them.
    std::size_t position = 0;
    // Own sections with no slides are inserted right after the last placed own section before
    // them. For example, with S0 at entry 0, S1 empty and S2 at entry 3, S1 goes in at 1, S2 moves
    // to 4, and the next insert point is 5.
    for (std::size_t index = 0; index < m_ownSections.size(); ++index) {
        if (auto placed = firstOfOwnSection.find(static_cast<int>(index)); placed != firstOfOwnSection.end()) {
            position = std::max(position, placed->second + 1);
            continue;
        }
        std::string guid = m_ownSections[index].guid;
        if (guid.empty() || !usedGuids.insert(guid).second) {
            guid = ids.guid();
            usedGuids.insert(guid);
        }
        plan.insert(plan.begin() + static_cast<std::ptrdiff_t>(position), Section{m_ownSections[index].name, guid, {}});
        // Entries at or after the insert point move down one, so later own sections are still
        // placed next to their own entries.
        for (auto& [other, at] : firstOfOwnSection) {
            if (at >= position)
                ++at;
        }
        ++position;
    }
    return plan;
}

std::vector<Section> MergeTarget::sections()
{
    // Sections edited by the user win over the plan and are matched to the slides the output has
    // now.
    if (m_editedSections)
        return SectionList::resolve(*m_editedSections, m_output.slides());
    std::vector<Section> planned = sourceSections();
    return planned.empty() ? SectionList::read(m_output) : planned;
}

std::vector<SectionStart>& MergeTarget::editSections()
{
    // The first edit takes a snapshot of the current sections, as the slides they start at.
    if (!m_editedSections)
        m_editedSections = SectionList::startsOf(sections());
    return *m_editedSections;
}

void MergeTarget::slideAppended(const std::string& part)
{
    // A slide added after the sections were edited joins the last section,
    // also when that one is still empty.
    if (m_editedSections && !m_editedSections->empty() && m_editedSections->back().firstSlide.empty())
        m_editedSections->back().firstSlide = part;
}

void MergeTarget::addOwnSlide(const std::string& part)
{
    // The part is folded before it is stored, so sourceSections keeps such slides with the slide
    // that follows.
    m_madeSlides.insert(PartNames::fold(part));
    slideAppended(part);
}

void MergeTarget::writeSections()
{
    // The user's edits take precedence. With no edits and no sections planned, the output's own
    // section list is left as it is.
    if (m_editedSections) {
        SectionList::write(m_output, SectionList::resolve(*m_editedSections, m_output.slides()));
        return;
    }
    const std::vector<Section> planned = sourceSections();
    if (!planned.empty())
        SectionList::write(m_output, planned);
}

// Rewrites the output's custom show list: the output's own shows stay, and the sources' shows are
// written afresh with the output slides their pasted copies became.
void MergeTarget::writeCustomShows()
{
    bool any = false;
    for (const auto& [serial, import] : m_imports)
        any = any || !import.customShows.empty();
    if (!any)
        return;
    std::map<std::string, std::string> relOfSlide;
    // Shows list slides by the main part's relationship ids, so each output slide is mapped to its
    // id.
    for (const SlideRef& slide : m_output.slides())
        relOfSlide[PartNames::fold(slide.part)] = slide.relId;

    // The output's own shows stay; those of the sources are written afresh.
    pugi::xml_node list = m_output.presentationChild("custShowLst", true);
    std::vector<pugi::xml_node> written;
    // Every child that is not one of the output's own shows is removed, including source shows
    // written by an earlier save, so writing again does not duplicate them.
    for (pugi::xml_node show : list.children()) {
        if (!Xml::is(show, ns::presentationML, "custShow")
            || !m_ownCustomShows.count(static_cast<std::uint32_t>(attributeNumber(show, "id"))))
            written.push_back(show);
    }
    for (pugi::xml_node show : written)
        list.remove_child(show);
    for (std::uint64_t serial : m_importOrder) {
        SourceImport& import = m_imports[serial];
        for (const auto& show : import.customShows) {
            std::vector<std::string> relIds;
            for (const std::string& sourceSlide : show.sourceSlides) {
                // Source slides that were never pasted, or whose copy is no longer in the slide
                // list, drop out of the show.
                auto copy = import.slides.find(sourceSlide);
                if (copy == import.slides.end())
                    continue;
                auto rel = relOfSlide.find(PartNames::fold(copy->second));
                if (rel != relOfSlide.end())
                    relIds.push_back(rel->second);
            }
            // A show with no slides left is not written, so its id is missing below and
            // stripDeadLinks removes the links to it.
            if (relIds.empty())
                continue;
            pugi::xml_node element = list.append_child(m_output.pName("custShow").c_str());
            Xml::setAttribute(element, "name", show.name);
            element.append_attribute("id").set_value(show.outputId);
            pugi::xml_node slides = element.append_child(m_output.pName("sldLst").c_str());
            for (const std::string& relId : relIds)
                slides.append_child(m_output.pName("sld").c_str()).append_attribute(m_output.rName("id").c_str()).set_value(relId.c_str());
        }
    }
    // An empty list is removed rather than written.
    if (!list.first_child())
        m_output.root().remove_child(list);
}

// Removes links that cannot work from pasted slides, writing the changes into the save overlay.
// The package keeps its pending relationships, so a slide pasted after this save can still resolve
// them.
void MergeTarget::stripDeadLinks(SaveOverlay& overlay)
{
    // Takes the shows as writeCustomShows left them, which prepareSave runs first.
    std::set<std::uint32_t> shows;
    for (pugi::xml_node show : Xml::descendants(Xml::child(m_output.root(), ns::presentationML, "custShowLst"),
                                                ns::presentationML, "custShow"))
        shows.insert(static_cast<std::uint32_t>(attributeNumber(show, "id")));

    std::map<std::string, std::vector<std::string>> deadJumps;
    // The dropped jump counts are reset and recounted on every save, so they always describe the
    // last one.
    for (MergeNotes::Counts* counts : m_notes.all())
        counts->jumpsDropped = 0;
    for (const PendingJump& jump : m_pendingJumps) {
        deadJumps[jump.outputPart].push_back(jump.relId);
        if (const SourceImport* import = findImport(jump.serial))
            m_notes.of(import->serial, import->file).jumpsDropped++;
    }

    for (const PastedSlide& slide : m_pasted) {
        auto jumps = deadJumps.find(slide.part);
        const bool hasJumps = jumps != deadJumps.end();
        if (!hasJumps && !slide.hasCustomShowLinks)
            continue;
        pugi::xml_document doc = m_output.readXml(slide.part);
        bool changed = false;
        if (hasJumps) {
            // The XML references to the dead relationships go, and the relationships themselves
            // are dropped only in what the save writes.
            removeRelationshipReferences(doc.document_element(), jumps->second);
            for (const std::string& id : jumps->second)
                overlay.dropRelationships[PartNames::fold(slide.part)].insert(id);
            changed = true;
        }
        std::vector<pugi::xml_node> deadShowLinks;
        Xml::forEachElement(doc.document_element(), [&](pugi::xml_node element) {
            const std::string_view action = element.attribute("action").value();
            if (action.substr(0, customShowAction.size()) == customShowAction) {
                const std::string_view rest = action.substr(customShowAction.size());
                // The digits after "id=", up to the first '&', are read as the show id:
                // "...customshow?id=3&return=true" gives 3. Text that is not a number reads as 0.
                const auto id = static_cast<std::uint32_t>(std::strtoul(std::string(rest.substr(0, rest.find('&'))).c_str(), nullptr, 10));
                if (!shows.count(id))
                    deadShowLinks.push_back(element);
            }
            return true;
        });
        // Nodes are collected during the walk and removed only afterwards, so the walk never
        // visits a removed node.
        for (pugi::xml_node link : deadShowLinks)
            link.parent().remove_child(link);
        changed = changed || !deadShowLinks.empty();
        if (changed)
            overlay.replace[PartNames::fold(slide.part)] = Xml::serialize(doc);
    }
}

// Leaves out background pictures that pasted slides set aside and no longer use. A slide's
// relationship is dropped when its id appears in the set-aside background but nowhere in the
// slide's current XML; the picture part is left out too when nothing else links to it.
void MergeTarget::dropUnusedBackgroundPictures(SaveOverlay& overlay)
{
    Package& package = m_output.package();
    std::map<std::string, std::set<std::string>> dropped; // folded slide -> relationship ids
    for (const PastedSlide& slide : m_pasted) {
        // A background without r:embed or r:link links to no picture and is skipped without
        // parsing.
        if (slide.ownBackground.find(":embed") == std::string::npos && slide.ownBackground.find(":link") == std::string::npos)
            continue;
        const pugi::xml_document xml = m_output.readXml(slide.part);
        std::set<std::string> used;
        Xml::forEachElement(xml.document_element(), [&](pugi::xml_node element) {
            for (pugi::xml_attribute attribute : element.attributes()) {
                const std::string_view prefix = Xml::prefixOf(attribute.name());
                // Unprefixed attributes have no namespace and xmlns declarations name none, so
                // only prefixed attributes in the relationships namespace count as relationship
                // ids.
                if (!prefix.empty() && prefix != "xmlns" && Xml::namespaceOf(element, attribute) == ns::officeRels)
                    used.insert(attribute.value());
            }
            return true;
        });
        pugi::xml_document background;
        background.load_string(slide.ownBackground.c_str());
        const Relationships& rels = package.rels(slide.part);
        Xml::forEachElement(background.document_element(), [&](pugi::xml_node element) {
            for (pugi::xml_attribute attribute : element.attributes()) {
                const std::string_view prefix = Xml::prefixOf(attribute.name());
                if (prefix.empty() || prefix == "xmlns" || Xml::namespaceOf(element, attribute) != ns::officeRels
                    || used.count(attribute.value()))
                    continue;
                // Only a picture goes: an id that names another relationship
                // (a damaged slide's layout, say) is not the background's.
                const Relationship* rel = rels.byId(attribute.value());
                if (rel && (rel->type == reltype::image || rel->type == hdPhotoType))
                    dropped[PartNames::fold(slide.part)].insert(attribute.value());
            }
            return true;
        });
    }
    if (dropped.empty())
        return;
    // A picture no remaining relationship reaches is left out as well.
    std::map<std::string, int> references;
    std::set<std::string> candidates;
    // Links from every owner are counted, except the ones being dropped, whose targets become
    // candidates for leaving out.
    auto count = [&](const std::string& owner) {
        auto gone = dropped.find(PartNames::fold(owner));
        for (const Relationship& rel : package.rels(owner).items()) {
            if (rel.external || rel.target.empty())
                continue;
            if (gone != dropped.end() && gone->second.count(rel.id))
                candidates.insert(PartNames::fold(rel.target));
            else
                ++references[PartNames::fold(rel.target)];
        }
    };
    // "/" is the package's own relationship list, so parts linked from the package root also count
    // as used.
    count("/");
    for (const Part* part : package.parts())
        count(part->name);
    for (auto& [slide, ids] : dropped)
        overlay.dropRelationships[slide].insert(ids.begin(), ids.end());
    for (const std::string& target : candidates) {
        // A candidate that still has one or more links elsewhere stays in the package.
        if (!references[target])
            overlay.omit.insert(target);
    }
}

const std::string* MergeTarget::setAsideBackground(const std::string& outputSlide) const
{
    // The pointer points into m_pasted and holds only until that list changes.
    const PastedSlide* slide = pasted(outputSlide);
    return slide && !slide->ownBackground.empty() ? &slide->ownBackground : nullptr;
}

void MergeTarget::noteMacroProjects(bool macroFormat)
{
    // The output's own project survives only in a macro format.
    if (!m_ownMacroProjectFile.empty())
        m_notes.of(m_output.serial(), m_ownMacroProjectFile).macrosDropped = !macroFormat;
    for (std::uint64_t serial : m_importOrder) {
        const SourceImport& import = m_imports[serial];
        // An output holds one project: with a macro format, those of later sources are left out too.
        if (import.hasMacroProject)
            m_notes.of(serial, import.file).macrosDropped = !macroFormat || !import.macroProjectCarried;
    }
}

// Before a save, removes pasted slides whose parts still read their bytes from a source file that
// has changed since it was read. The layouts and masters that need such a file go with them, and
// the slides that go are reported per source.
void MergeTarget::dropSlidesOfChangedFiles()
{
    Package& package = m_output.package();
    // Parts whose bytes are still in a source file that no longer is the one read.
    std::map<const SourceFile*, bool> changed;
    std::map<std::string, std::string> stale; // folded part -> its file
    for (const Part* part : package.parts()) {
        const auto* raw = std::get_if<RawEntry>(&part->data);
        if (!raw)
            continue;
        // unchanged() is asked once per source file, and the answer is reused for all its parts.
        auto [known, fresh] = changed.try_emplace(raw->file.get(), false);
        if (fresh)
            known->second = !raw->file->unchanged();
        if (known->second)
            stale.emplace(PartNames::fold(part->name), raw->file->path.string());
    }
    if (stale.empty())
        return;
    // A part stored once for several sources is written from another of them.
    for (auto it = stale.begin(); it != stale.end();) {
        auto elsewhere = m_sharedElsewhere.find(it->first);
        const PartData* other = nullptr;
        if (elsewhere != m_sharedElsewhere.end()) {
            for (const PartData& data : elsewhere->second) {
                const SourceFile* file = std::get<RawEntry>(data).file.get();
                auto [known, fresh] = changed.try_emplace(file, false);
                if (fresh)
                    known->second = !file->unchanged();
                if (!known->second) {
                    other = &data;
                    break;
                }
            }
        }
        if (!other) {
            ++it;
            continue;
        }
        const Part* part = package.find(it->first);
        package.put(part->name, part->contentType, *other);
        it = stale.erase(it);
    }
    if (stale.empty())
        return;

    // The internal targets of a part's relationships, but for the types in `skip`.
    auto targets = [&](const std::string& owner, std::initializer_list<std::string_view> skip) {
        std::vector<std::string> found;
        for (const Relationship& rel : std::as_const(package).rels(owner).items()) {
            if (rel.external || rel.broken() || std::find(skip.begin(), skip.end(), rel.type) != skip.end())
                continue;
            if (const Part* target = package.find(rel.target))
                found.push_back(target->name);
        }
        return found;
    };
    // The changed file a part reaches, through everything but slides and designs; empty: none.
    auto reachesStale = [&](const std::string& root) -> std::string {
        // A depth-first walk that does not cross into slides or designs, so one slide's media do
        // not make another slide or a master go. The result is the path of the first stale part
        // found.
        std::set<std::string> seen;
        std::vector<std::string> queue{root};
        while (!queue.empty()) {
            const std::string name = queue.back();
            queue.pop_back();
            if (!seen.insert(PartNames::fold(name)).second)
                continue;
            if (auto it = stale.find(PartNames::fold(name)); it != stale.end())
                return it->second;
            for (std::string& next : targets(name, {reltype::slide, reltype::slideLayout, reltype::slideMaster,
                                                    reltype::notesMaster, reltype::handoutMaster}))
                queue.push_back(std::move(next));
        }
        return {};
    };

    // What goes: pasted slides that reach such a part themselves or through
    // their layout and master, and those layouts and masters.
    std::map<std::string, std::string> going; // folded part -> the changed file it needs
    std::map<std::string, std::string> designStale; // folded layout or master -> changed file, "" when none
    // Remembered per layout or master. A layout needs a changed file when it reaches one itself or
    // through its master, and each design that does is marked as going.
    auto designFile = [&](const std::string& part) -> std::string {
        const std::string key = PartNames::fold(part);
        if (auto known = designStale.find(key); known != designStale.end())
            return known->second;
        std::string file = reachesStale(part);
        if (file.empty()) {
            if (auto master = SlideParts::masterOf(m_output, part); master && !PartNames::equivalent(*master, part)) {
                if (auto it = designStale.find(PartNames::fold(*master)); it != designStale.end())
                    file = it->second;
                else
                    file = designStale[PartNames::fold(*master)] = reachesStale(*master);
            }
        }
        designStale[key] = file;
        if (!file.empty())
            going.emplace(key, file);
        return file;
    };
    std::map<std::uint64_t, std::vector<std::int32_t>> droppedBySource;
    std::map<std::uint64_t, std::string> fileBySource;
    std::map<std::uint64_t, std::int32_t> pastedBySource;
    for (const PastedSlide& slide : m_pasted) {
        // Places count from 1 among one source's pastes: if a source's second of three pasted
        // slides needs a changed file, it reports [2].
        const std::int32_t place = ++pastedBySource[slide.sourceSerial];
        std::string file = reachesStale(slide.part);
        if (auto layout = SlideParts::layoutOf(m_output, slide.part); layout) {
            // The layout is always checked, even when the slide already goes, so that stale
            // designs are marked as going in every case.
            const std::string viaDesign = designFile(*layout);
            if (file.empty())
                file = viaDesign;
        }
        if (file.empty())
            continue;
        going.emplace(PartNames::fold(slide.part), file);
        droppedBySource[slide.sourceSerial].push_back(place);
        fileBySource.emplace(slide.sourceSerial, file);
    }
    // Masters found stale only while checking their layouts also go.
    for (const auto& [master, file] : std::map<std::string, std::string>(designStale)) {
        if (!file.empty())
            going.emplace(master, file);
    }

    // What stays must need none of those parts, and keep a master: a slide
    // that stays keeps its layout, and a layout its master.
    const std::string main = m_output.mainPart();
    auto isDesign = [&](const Part& part) {
        return part.contentType == ctype::slideLayout || part.contentType == ctype::slideMaster;
    };
    std::set<std::string> kept;
    // Walks everything reachable from the package root, stopping at parts that go. What it reaches
    // is what stays.
    std::vector<std::string> queue{"/"};
    while (!queue.empty()) {
        const std::string name = queue.back();
        queue.pop_back();
        const std::string key = name == "/" ? name : PartNames::fold(name);
        if (!kept.insert(key).second)
            continue;
        if (stale.count(key))
            return; // left to the save, which names the file
        const Part* owner = package.find(name);
        for (std::string& next : targets(name, {})) {
            if (going.count(PartNames::fold(next))) {
                // Only the presentation's list of masters and a master's list of layouts can let go.
                const Part* target = package.find(next);
                // A kept part that needs a design that goes stops the whole drop. Only the main
                // part and a master can give up a design, because their lists are edited below.
                if (isDesign(*target) && name != main && !(owner && owner->contentType == ctype::slideMaster))
                    return;
                continue;
            }
            queue.push_back(std::move(next));
        }
    }
    std::size_t mastersKept = 0;
    for (const std::string& master : targets(main, {})) {
        if (kept.count(PartNames::fold(master)) && package.find(master)->contentType == ctype::slideMaster)
            ++mastersKept;
    }
    // When no master would stay, nothing is dropped, so the output never loses all of its masters.
    if (mastersKept == 0)
        return;

    // The presentation's lists and the masters' lists of layouts lose them.
    auto unlist = [&](const std::string& owner, pugi::xml_node list) {
        std::vector<pugi::xml_node> entries;
        Relationships& rels = package.rels(owner);
        for (pugi::xml_node entry : list.children()) {
            const Relationship* rel = rels.byId(Xml::attribute(entry, ns::officeRels, "id").value());
            if (rel && !rel->external && going.count(PartNames::fold(rel->target)))
                entries.push_back(entry);
        }
        for (pugi::xml_node entry : entries) {
            rels.remove(Xml::attribute(entry, ns::officeRels, "id").value());
            list.remove_child(entry);
        }
        return !entries.empty();
    };
    unlist(main, Xml::child(m_output.root(), ns::presentationML, "sldIdLst"));
    unlist(main, Xml::child(m_output.root(), ns::presentationML, "sldMasterIdLst"));
    for (const std::string& master : targets(main, {})) {
        if (!kept.count(PartNames::fold(master)) || package.find(master)->contentType != ctype::slideMaster)
            continue;
        pugi::xml_document xml = package.readXml(master);
        // A master's XML is written back only when it lost a layout.
        if (unlist(master, Xml::child(xml.document_element(), ns::presentationML, "sldLayoutIdLst")))
            package.writeXml(master, std::move(xml));
    }
    // The slide list was edited in the XML directly, so the document is told to read it again.
    m_output.slideListChanged();

    // Every part no longer reached from what stays goes; links of the parts
    // that stay to them go too.
    std::set<std::string> unreached;
    // Parts reached from the parts that go, but not from what stays, are removed with them.
    for (const auto& [part, file] : going)
        queue.push_back(part);
    while (!queue.empty()) {
        const std::string name = queue.back();
        queue.pop_back();
        const std::string key = PartNames::fold(name);
        if (kept.count(key) || !unreached.insert(key).second)
            continue;
        for (std::string& next : targets(name, {}))
            queue.push_back(std::move(next));
    }
    for (const std::string& part : unreached)
        package.remove(part);
    dropDanglingRelationships(package, {PartNames::fold(main)});

    // The merge's own records forget them.
    auto gone = [&](const std::string& part) { return going.count(PartNames::fold(part)) > 0 || !package.find(part); };
    std::erase_if(m_pasted, [&](const PastedSlide& slide) { return gone(slide.part); });
    std::erase_if(m_pendingJumps, [&](const PendingJump& jump) { return gone(jump.outputPart); });
    std::erase_if(layoutInfos, [&](const auto& entry) { return gone(entry.first); });
    std::erase_if(anchorDesigns, [&](const auto& entry) { return gone(entry.first); });
    std::erase_if(m_designs, [&](const auto& entry) { return gone(entry.second); });
    for (auto& [serial, import] : m_imports) {
        std::erase_if(import.slides, [&](const auto& entry) { return gone(entry.second); });
        std::erase_if(import.destinationLayouts, [&](const auto& entry) { return gone(entry.second); });
        std::erase_if(import.placeholderLayouts, [&](const auto& entry) { return gone(entry.second); });
        std::erase_if(import.keptLayouts, [&](const auto& entry) { return gone(entry.second); });
        std::erase_if(import.keptMasters, [&](const auto& entry) { return gone(entry.second); });
    }
    for (const auto& [serial, places] : droppedBySource) {
        const SourceImport* import = findImport(serial);
        MergeNotes::Counts& counts = m_notes.of(serial, import ? import->file : std::string());
        counts.slidesDropped.insert(counts.slidesDropped.end(), places.begin(), places.end());
        // The first changed file found for a source gives its reason, and drops from later saves
        // keep that reason.
        if (counts.droppedBecause.empty())
            counts.droppedBecause = "the file " + fileBySource[serial] + " was changed or replaced while the merge was using it";
    }
}

void MergeTarget::prepareSave(SaveOverlay& overlay)
{
    // Sections and custom shows go into the presentation first, so stripDeadLinks sees the shows
    // that are really written, and the cached part documents are flushed into the package before
    // the overlay is filled.
    writeSections();
    writeCustomShows();
    for (const auto& [part, doc] : m_partDocuments)
        m_output.writeXml(part, doc);
    stripDeadLinks(overlay);
    dropUnusedBackgroundPictures(overlay);
}

} // namespace tavisk
