/*
 * Holds an OPC package as a list of parts with a letter-case-blind index, relationship parts kept
 * as per-owner slots parsed only when asked for, and a small most-recently-used cache of parsed
 * XML. open records each zip entry as a raw entry, except relationship parts, which become slots
 * keyed by their folded owner name. Reads go through readData, which reopens the source archive
 * through the cache and checks that the entry is unchanged. Edits through put and setBytes bump a
 * revision and drop any cached parse of the part. write emits content types first, then the
 * package relationships, then each part followed by its own relationships, applying a SaveOverlay.
 */
#include "merge/package/Package.h"

#include "merge/automation/AutomationError.h"
#include "merge/package/Namespaces.h"
#include "merge/package/PartNames.h"
#include "merge/package/StrictConformance.h"
#include "merge/package/Xml.h"
#include "merge/package/ZipWriter.h"

#include <algorithm>
#include <utility>

namespace tavisk {

namespace {

// Parsed parts xmlView keeps: a slide paste reads its slide, notes, layout,
// master and theme several times over.
constexpr std::size_t parsedPartsKept = 16;

// True for "application/xml" or any type ending in "+xml" with something before it:
// "image/svg+xml" passes, a bare "+xml" does not. dataForCopy uses it to pick the raw Strict parts
// that must be translated.
bool isXmlContentType(std::string_view type)
{
    return type == "application/xml" || (type.size() > 4 && type.substr(type.size() - 4) == "+xml");
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A plain function, so that its address can be handed to Relationships::parse as the type
// translator for Strict packages.
std::string translateStrictType(std::string_view type)
{
    return StrictConformance::transitionalRelationshipType(type);
}

} // namespace

// The bytes are lowercased before hashing, so names that differ only in ASCII letter case hash
// alike, as FoldedEqual requires. On a 32-bit size_t the 64-bit value is truncated.
std::size_t Package::FoldedHash::operator()(std::string_view name) const
{
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a over the folded bytes
    for (char c : name) {
        hash ^= static_cast<unsigned char>(asciiLower(c));
        hash *= 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

// Must agree with FoldedHash: two names equal here always fold to the same bytes and so the same
// hash.
bool Package::FoldedEqual::operator()(std::string_view a, std::string_view b) const noexcept
{
    return PartNames::equivalent(a, b);
}

Package::Package(std::shared_ptr<ArchiveCache> cache)
    : m_cache(std::move(cache))
{
}

std::shared_ptr<Package> Package::open(std::shared_ptr<const SourceFile> file, std::shared_ptr<ArchiveCache> cache)
{
    auto package = std::make_shared<Package>(cache);
    package->m_file = file;
    const std::string path = file->path.string();
    const std::shared_ptr<ZipArchive> archive = cache->open(file);

    // The exact name is tried first. Otherwise every entry is scanned for a case-blind match, and
    // since the loop does not stop, the last matching entry wins.
    const ZipEntryInfo* typesEntry = archive->find("[Content_Types].xml");
    if (!typesEntry) {
        for (const ZipEntryInfo& entry : archive->entries()) {
            if (PartNames::fold(entry.name) == "[content_types].xml")
                typesEntry = &entry;
        }
    }
    if (!typesEntry)
        throw AutomationError("not an Office Open XML package: [Content_Types].xml is missing", path);
    const ContentTypes types = ContentTypes::parse(archive->read(*typesEntry), path);

    // The content types entry is skipped by address, so it is never taken for a part.
    for (const ZipEntryInfo& entry : archive->entries()) {
        if (&entry == typesEntry)
            continue;
        // Zip names lack the leading slash: "ppt/slides/slide1.xml" becomes
        // "/ppt/slides/slide1.xml".
        const std::string name = PartNames::fromZipName(entry.name);
        // A relationship part is never stored as a part. "/ppt/slides/_rels/slide1.xml.rels" fills
        // the slot of "/ppt/slides/slide1.xml", and a later entry whose owner folds alike replaces
        // the earlier slot.
        if (auto owner = PartNames::ownerOfRels(name)) {
            RelsSlot slot;
            slot.owner = *owner;
            slot.raw = archive->raw(entry);
            package->m_rels[PartNames::fold(*owner)] = std::move(slot);
            continue;
        }
        // An Override or Default from [Content_Types].xml wins; otherwise the type is guessed from
        // the lowercased extension.
        std::string type = types.typeOf(name).value_or(ContentTypes::guessFromExtension(PartNames::extension(name)));
        package->m_parts.push_back(Part{name, std::move(type), archive->raw(entry)});
    }
    package->reindex();

    // This first parse of the root relationships runs without a translator, because m_strict is
    // still false. A package whose only main-document relationship is the Strict one is marked
    // strict. Every slot is then rebuilt unparsed, so each is parsed again, this time with
    // translateStrictType; the root slot would otherwise keep its untranslated parse.
    const Relationships& root = package->rels("/");
    if (!root.firstOfType(reltype::officeDocument) && root.firstOfType(reltype::strictOfficeDocument)) {
        package->m_strict = true;
        package->m_rels.clear();
        // This loop does not skip the content types entry, but ownerOfRels rejects that name.
        for (const ZipEntryInfo& entry : archive->entries()) {
            const std::string name = PartNames::fromZipName(entry.name);
            if (auto owner = PartNames::ownerOfRels(name)) {
                RelsSlot slot;
                slot.owner = *owner;
                slot.raw = archive->raw(entry);
                package->m_rels[PartNames::fold(*owner)] = std::move(slot);
            }
        }
    }
    return package;
}

std::string Package::fileName() const
{
    // A package built with the constructor alone has no file, so names in its error messages are
    // empty.
    return m_file ? m_file->path.string() : std::string();
}

// Rebuilds folded name to position. Needed after an erase shifts positions. If two parts fold
// alike, the later position wins.
void Package::reindex()
{
    m_index.clear();
    for (std::size_t i = 0; i < m_parts.size(); ++i)
        m_index[PartNames::fold(m_parts[i].name)] = i;
}

// The transparent hash and equality let a name as written be looked up without a folded copy. The
// returned pointer is into m_parts, so a put that grows the vector, or a remove, leaves it
// dangling.
const Part* Package::findExact(std::string_view name) const
{
    auto it = m_index.find(name);
    return it == m_index.end() ? nullptr : &m_parts[it->second];
}

// A relationship target may be percent-encoded. "/ppt/media/my%20pic.png" is retried as
// "/ppt/media/my pic.png" when the written name is absent.
const Part* Package::find(std::string_view name) const
{
    if (const Part* part = findExact(name))
        return part;
    if (name.find('%') != std::string_view::npos)
        return findExact(PartNames::percentDecode(name));
    return nullptr;
}

std::vector<const Part*> Package::parts() const
{
    std::vector<const Part*> all;
    all.reserve(m_parts.size());
    for (const Part& part : m_parts)
        all.push_back(&part);
    return all;
}

// Called when a part's bytes change, so the cached document is discarded without telling the
// observer. The emptiness check avoids a folded copy in the common case.
void Package::forgetParsed(std::string_view name)
{
    if (m_parsed.empty())
        return;
    const std::string key = PartNames::fold(name);
    std::erase_if(m_parsed, [&](const auto& entry) { return entry.first == key; });
}

// The back of m_parsed is the least recently used entry; callers only invoke this with the cache
// full, so it is not empty. The observer hears of the document only while its name is still
// indexed.
void Package::dropOldestParsed() const
{
    const auto [key, doc] = std::move(m_parsed.back());
    m_parsed.pop_back();
    if (!m_parsedObserver)
        return;
    if (auto it = m_index.find(key); it != m_index.end())
        m_parsedObserver(m_parts[it->second], *doc);
}

// Replacing keeps the part's position and the name as first written, and only updates type, data
// and revision. A new part is appended. Either way the cached parse under that name is dropped
// first.
void Package::put(std::string name, std::string contentType, PartData data)
{
    forgetParsed(name);
    if (auto it = m_index.find(PartNames::fold(name)); it != m_index.end()) {
        Part& part = m_parts[it->second];
        part.contentType = std::move(contentType);
        part.data = std::move(data);
        part.revision = ++m_lastRevision;
        return;
    }
    m_index[PartNames::fold(name)] = m_parts.size();
    m_parts.push_back(Part{std::move(name), std::move(contentType), std::move(data), ++m_lastRevision});
}

// The part becomes in-memory bytes with a new revision; its content type is left as it is.
void Package::setBytes(std::string_view name, std::string bytes)
{
    auto it = m_index.find(PartNames::fold(name));
    if (it == m_index.end())
        throw AutomationError("is not in the package", fileName(), std::string(name));
    forgetParsed(m_parts[it->second].name);
    m_parts[it->second].data = std::move(bytes);
    m_parts[it->second].revision = ++m_lastRevision;
}

void Package::setContentType(std::string_view name, std::string contentType)
{
    auto it = m_index.find(PartNames::fold(name));
    if (it == m_index.end())
        throw AutomationError("is not in the package", fileName(), std::string(name));
    // Unlike setBytes, this neither bumps the revision nor drops a cached parse.
    m_parts[it->second].contentType = std::move(contentType);
}

// Erasing shifts every later part, so the whole index is rebuilt, costing time linear in the part
// count. The part's own relationship slot goes too, but relationships in other parts that point at
// it are untouched.
bool Package::remove(std::string_view name)
{
    auto it = m_index.find(PartNames::fold(name));
    if (it == m_index.end())
        return false;
    forgetParsed(m_parts[it->second].name);
    m_parts.erase(m_parts.begin() + static_cast<std::ptrdiff_t>(it->second));
    m_rels.erase(PartNames::fold(name));
    reindex();
    return true;
}

// In-memory bytes are returned as a copy. A raw entry may belong to another package's file, so
// that file is reopened through the cache and the entry is looked up by name. A missing entry or a
// CRC differing from the one recorded at open means the file was replaced, and that throws.
std::string Package::readData(const Part& part) const
{
    if (const auto* bytes = std::get_if<std::string>(&part.data))
        return *bytes;
    const RawEntry& raw = std::get<RawEntry>(part.data);
    const std::shared_ptr<ZipArchive> archive = m_cache->open(raw.file);
    const ZipEntryInfo* entry = archive->find(raw.entry.name);
    if (!entry || entry->crc != raw.entry.crc)
        throw AutomationError("changed while the merge was using the file", raw.file->path.string(), part.name);
    return archive->read(*entry);
}

// Stricter than readData: besides the CRC, the size, compressed size and method must match before
// the entry is read through by verify.
void Package::verifyBytes(std::string_view name) const
{
    const Part* part = find(name);
    if (!part)
        throw AutomationError("is missing", fileName(), std::string(name));
    const auto* raw = std::get_if<RawEntry>(&part->data);
    if (!raw)
        return;
    const std::shared_ptr<ZipArchive> archive = m_cache->open(raw->file);
    const ZipEntryInfo* entry = archive->find(raw->entry.name);
    if (!entry || entry->crc != raw->entry.crc || entry->size != raw->entry.size
        || entry->compressedSize != raw->entry.compressedSize || entry->method != raw->entry.method)
        throw AutomationError("changed while the merge was using the file", raw->file->path.string(), part->name);
    archive->verify(*entry);
}

std::string Package::readBytes(std::string_view name) const
{
    const Part* part = find(name);
    if (!part)
        throw AutomationError("is missing", fileName(), std::string(name));
    return readData(*part);
}

// A cached document is moved out only when the cache holds its sole reference (use_count 1), that
// is, when no xmlView reader still has it. It then leaves the cache, so a later xmlView parses
// again. Cached documents are already translated, because they came from here.
pugi::xml_document Package::readXml(std::string_view name) const
{
    const Part* part = find(name);
    if (!part)
        throw AutomationError("is missing", fileName(), std::string(name));
    if (!m_parsed.empty()) {
        const std::string key = PartNames::fold(part->name);
        for (auto it = m_parsed.begin(); it != m_parsed.end(); ++it) {
            if (it->first == key && it->second.use_count() == 1) {
                pugi::xml_document doc(std::move(*it->second));
                m_parsed.erase(it);
                return doc;
            }
        }
    }
    // Only raw parts of a Strict package are translated; bytes held in memory are taken as already
    // transitional.
    pugi::xml_document doc = Xml::parse(readData(*part), limits(), fileName(), part->name);
    if (m_strict && part->isRaw())
        StrictConformance::translateToTransitional(doc);
    return doc;
}

// On a hit, the entry is rotated to the front and the shared document is returned. Any reader
// still holding it stops readXml from taking it over.
std::shared_ptr<const pugi::xml_document> Package::xmlView(std::string_view name) const
{
    const Part* part = find(name);
    if (!part)
        throw AutomationError("is missing", fileName(), std::string(name));
    const std::string key = PartNames::fold(part->name);
    for (auto it = m_parsed.begin(); it != m_parsed.end(); ++it) {
        if (it->first == key) {
            std::rotate(m_parsed.begin(), it, it + 1);
            return m_parsed.front().second;
        }
    }
    // readXml's hand-over search cannot find this key, since the loop above just missed it. So the
    // part is always parsed here. With 16 entries kept, the 17th distinct part read evicts the
    // back entry and notifies the observer.
    auto doc = std::make_shared<pugi::xml_document>(readXml(part->name));
    if (m_parsed.size() >= parsedPartsKept)
        dropOldestParsed();
    m_parsed.emplace(m_parsed.begin(), key, doc);
    return doc;
}

// An unknown name or a document with no root element is ignored. An older cached entry for the
// name is replaced without notifying the observer.
void Package::keepParsed(std::string_view name, pugi::xml_document&& doc) const
{
    const Part* part = find(name);
    if (!part || !doc.document_element())
        return;
    const std::string key = PartNames::fold(part->name);
    std::erase_if(m_parsed, [&](const auto& entry) { return entry.first == key; });
    if (m_parsed.size() >= parsedPartsKept)
        dropOldestParsed();
    m_parsed.emplace(m_parsed.begin(), key, std::make_shared<pugi::xml_document>(std::move(doc)));
}

void Package::writeXml(std::string_view name, const pugi::xml_document& doc)
{
    setBytes(name, Xml::serialize(doc));
}

// setBytes must come first: it drops the stale cached document. Storing the new one before it
// would have setBytes discard that at once.
void Package::writeXml(std::string_view name, pugi::xml_document&& doc)
{
    setBytes(name, Xml::serialize(doc));
    keepParsed(name, std::move(doc));
}

PartData Package::dataForCopy(const Part& part) const
{
    // A raw XML part of a Strict package is re-serialized from its translated document, so the
    // receiving package gets transitional bytes. Going through readXml also takes an unshared
    // cached parse out of m_parsed.
    if (m_strict && part.isRaw() && isXmlContentType(part.contentType)) {
        pugi::xml_document doc = readXml(part.name);
        return Xml::serialize(doc);
    }
    return part.data;
}

// Const yet hands out a mutable slot, which m_rels being mutable allows, so that const readers can
// parse relationships lazily.
Package::RelsSlot* Package::slotFor(std::string_view owner) const
{
    auto it = m_rels.find(owner);
    return it == m_rels.end() ? nullptr : &it->second;
}

const Relationships& Package::parsedRels(RelsSlot& slot) const
{
    // Parsed once and kept in the slot. Only the entry's presence is checked here, not its CRC. A
    // slot with no raw entry yields empty relationships for its owner.
    if (!slot.parsed) {
        if (slot.raw) {
            const std::shared_ptr<ZipArchive> archive = m_cache->open(slot.raw->file);
            const ZipEntryInfo* entry = archive->find(slot.raw->entry.name);
            if (!entry)
                throw AutomationError("changed while the merge was using the file", slot.raw->file->path.string(),
                                      PartNames::relsPartFor(slot.owner));
            slot.parsed = Relationships::parse(archive->read(*entry), slot.owner, fileName(),
                                               m_strict ? &translateStrictType : nullptr);
        } else {
            slot.parsed = Relationships(slot.owner);
        }
    }
    return *slot.parsed;
}

Relationships& Package::rels(std::string_view owner)
{
    // An empty owner means the package itself. A missing slot is created here, empty, so that a
    // caller can add relationships to a part that had none.
    const std::string_view name = owner.empty() ? std::string_view("/") : owner;
    RelsSlot* slot = slotFor(name);
    if (!slot) {
        RelsSlot fresh;
        fresh.owner = std::string(name);
        slot = &(m_rels[PartNames::fold(name)] = std::move(fresh));
    }
    return const_cast<Relationships&>(parsedRels(*slot));
}

const Relationships& Package::rels(std::string_view owner) const
{
    // An unknown owner gets a shared empty set, and no slot is created.
    static const Relationships none;
    RelsSlot* slot = slotFor(owner.empty() ? std::string_view("/") : owner);
    if (!slot)
        return none;
    return parsedRels(*slot);
}

std::string Package::mainPartName() const
{
    const Relationship* main = rels("/").firstOfType(reltype::officeDocument);
    if (!main || main->external || main->target.empty())
        throw AutomationError("not an Office document: the package names no main part", fileName());
    if (!find(main->target))
        throw AutomationError("the main part " + main->target + " is missing", fileName());
    // Returns the part's own name, which may differ in letter case or percent-encoding from the
    // relationship target.
    return find(main->target)->name;
}

std::string Package::freeName(std::string_view stem, std::string_view extension)
{
    const std::string key = PartNames::fold(std::string(stem) + std::string(extension));
    // One counter per folded stem plus extension. It starts at 1 and moves past each name handed
    // out, so later calls do not rescan from 1.
    unsigned& next = m_nextNumber[key];
    if (next == 0)
        next = 1;
    // Dangling targets are collected on the first call only. Relationships added after that are
    // not considered. A relationship part that fails to read is skipped.
    if (!m_danglingTargetsRead) {
        m_danglingTargetsRead = true;
        std::vector<std::string> owners;
        for (const auto& [folded, slot] : m_rels)
            owners.push_back(slot.owner);
        for (const std::string& owner : owners) {
            try {
                for (const Relationship& rel : std::as_const(*this).rels(owner).items()) {
                    if (!rel.external && !rel.target.empty() && !find(rel.target))
                        m_danglingTargets.insert(PartNames::fold(rel.target));
                }
            } catch (const std::exception&) {
                // A relationship part that cannot be read points nowhere.
            }
        }
    }
    // Example: with slide1.xml and slide2.xml present and a relationship naming a missing
    // slide3.xml, a first call tries 1, 2 and 3 and returns "/ppt/slides/slide4.xml", leaving the
    // counter at 5.
    for (;; ++next) {
        std::string candidate = std::string(stem) + std::to_string(next) + std::string(extension);
        if (!find(candidate) && !m_danglingTargets.count(PartNames::fold(candidate))) {
            ++next;
            return candidate;
        }
    }
}

void Package::save(const std::filesystem::path& path, std::time_t entryTime, const SaveOverlay& overlay) const
{
    ZipWriter writer(path, m_cache, entryTime);
    write(writer, overlay);
}

std::string Package::saveToMemory(std::time_t entryTime, const SaveOverlay& overlay) const
{
    std::string bytes;
    ZipWriter writer(bytes, m_cache, entryTime);
    write(writer, overlay);
    return bytes;
}

void Package::write(ZipWriter& writer, const SaveOverlay& overlay) const
{
    // Overlay keys are folded names, so each name is folded before the look-up.
    auto omitted = [&](const std::string& name) { return overlay.omit.count(PartNames::fold(name)) > 0; };

    std::vector<std::pair<std::string, std::string>> types;
    types.reserve(m_parts.size());
    for (const Part& part : m_parts) {
        if (!omitted(part.name))
            types.emplace_back(part.name, part.contentType);
    }

    // [Content_Types].xml is the first entry, and it lists only parts that are not omitted.
    writer.addOwned("[Content_Types].xml", ContentTypes::build(types));

    auto writeRels = [&](const std::string& owner) {
        RelsSlot* slot = slotFor(owner);
        if (!slot)
            return;
        const std::string zipName = PartNames::toZipName(PartNames::relsPartFor(slot->owner));
        const auto dropped = overlay.dropRelationships.find(PartNames::fold(slot->owner));
        // The stored bytes are copied unchanged only when the slot was never parsed, the package
        // is not Strict (it needs translated types), nothing at all is omitted (any omitted part
        // might be a target), and no ids are dropped for this owner.
        if (!slot->parsed && slot->raw && !m_strict && overlay.omit.empty() && dropped == overlay.dropRelationships.end()) {
            writer.addRaw(zipName, *slot->raw);
            return;
        }
        // A copy, so the overlay never alters the package's own relationships. The items are
        // listed beforehand, so removing ids does not disturb the loop. A set left empty is not
        // written at all.
        Relationships rels = parsedRels(*slot);
        const std::vector<Relationship> all = rels.items();
        for (const Relationship& rel : all) {
            if ((!rel.external && !rel.target.empty() && omitted(rel.target))
                || (dropped != overlay.dropRelationships.end() && dropped->second.count(rel.id)))
                rels.remove(rel.id);
        }
        if (!rels.empty())
            writer.addOwned(zipName, rels.serialize());
    };

    // Only the package relationships and those of parts that are written are emitted. A slot whose
    // owner is neither "/" nor a part is never written.
    writeRels("/");
    for (const Part& part : m_parts) {
        if (omitted(part.name))
            continue;
        const std::string zipName = PartNames::toZipName(part.name);
        // A replacement from the overlay wins over the part's data. Overlay and in-memory bytes go
        // to addBorrowed. A translated copy is local, so it is moved in with addOwned.
        if (auto replaced = overlay.replace.find(PartNames::fold(part.name)); replaced != overlay.replace.end()) {
            writer.addBorrowed(zipName, replaced->second);
        } else if (const auto* bytes = std::get_if<std::string>(&part.data)) {
            writer.addBorrowed(zipName, *bytes);
        } else {
            PartData copy = dataForCopy(part);
            if (auto* translated = std::get_if<std::string>(&copy))
                writer.addOwned(zipName, std::move(*translated));
            else
                writer.addRaw(zipName, std::get<RawEntry>(copy));
        }
        writeRels(part.name);
    }
    writer.commit();
}

} // namespace tavisk
