#pragma once

#include "merge/package/ContentTypes.h"
#include "merge/package/Relationships.h"
#include "merge/package/ZipArchive.h"

#include <pugixml.hpp>

#include <ctime>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace tavisk {

class ZipWriter;

// Bytes held in memory, or an entry of a zip file on disk copied as it is.
using PartData = std::variant<RawEntry, std::string>;

struct Part {
    std::string name;        // absolute part name, as written
    std::string contentType;
    PartData data;
    std::uint64_t revision = 0; // new whenever the part is put or its bytes are set

    bool isRaw() const { return std::holds_alternative<RawEntry>(data); }
};

// Changes that apply to one save only: parts left out (with every
// relationship to them) and parts written with other bytes. Keys are part
// names folded with PartNames::fold.
struct SaveOverlay {
    std::set<std::string> omit;
    std::map<std::string, std::string> replace;
    // Relationship ids left out of one part's relationships (folded owner -> ids).
    std::map<std::string, std::set<std::string>> dropRelationships;
};

// An OPC package: parts with content types and relationships. A package read
// from a file keeps its parts as raw zip entries and reads them on demand;
// parts put into a package may be raw entries of other files or bytes. Part
// names are looked up without ASCII letter case.
class Package {
public:
    explicit Package(std::shared_ptr<ArchiveCache> cache);

    // Reads the zip directory, [Content_Types].xml and the package relationships.
    // Throws AutomationError naming the file when it is not a usable package.
    static std::shared_ptr<Package> open(std::shared_ptr<const SourceFile> file, std::shared_ptr<ArchiveCache> cache);

    // The file this package was read from (empty for a new package).
    std::string fileName() const;
    const std::shared_ptr<ArchiveCache>& cache() const { return m_cache; }
    const ReadLimits& limits() const { return m_cache->limits(); }
    // True for a Strict Office Open XML package; its XML is translated when read.
    bool strict() const { return m_strict; }

    const Part* find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // Every part, in the order they were added.
    std::vector<const Part*> parts() const;

    // Adds a part or replaces the part of that name.
    void put(std::string name, std::string contentType, PartData data);
    void setBytes(std::string_view name, std::string bytes);
    void setContentType(std::string_view name, std::string contentType);
    // Removes a part and its relationships.
    bool remove(std::string_view name);

    std::string readBytes(std::string_view name) const;
    // Reads a part that is a raw entry through once, without keeping it, and
    // throws AutomationError naming the part when its bytes are not those its
    // headers declare (see ZipArchive::verify) or its file changed since it was
    // opened. Parts held as bytes pass.
    void verifyBytes(std::string_view name) const;
    // A document of its own, for a caller that changes it. A parsed part that no
    // reader holds any more is handed over instead of parsed again.
    pugi::xml_document readXml(std::string_view name) const;
    // The parsed part for a caller that only reads it, shared with other
    // readers: the latest few parts read are kept parsed until they change.
    std::shared_ptr<const pugi::xml_document> xmlView(std::string_view name) const;
    // Hands back a document from readXml that was left unchanged, for later
    // readers, before anything else changes the part.
    void keepParsed(std::string_view name, pugi::xml_document&& doc) const;
    void writeXml(std::string_view name, const pugi::xml_document& doc);
    // Writes a document the caller is done with and keeps it parsed for the
    // next reader, who would otherwise parse the bytes just written.
    void writeXml(std::string_view name, pugi::xml_document&& doc);
    // Told of a parsed part that the package stops keeping while the part is
    // unchanged, for a caller that wants to note something of it first.
    using ParsedObserver = std::function<void(const Part&, const pugi::xml_document&)>;
    void setParsedObserver(ParsedObserver observer) { m_parsedObserver = std::move(observer); }
    // The data to put into another package for a copy of this part: the raw
    // entry while the bytes are those of the file, else the bytes.
    PartData dataForCopy(const Part& part) const;

    // Relationships of a part, or of the package for owner "/".
    Relationships& rels(std::string_view owner);
    const Relationships& rels(std::string_view owner) const;

    // The part the package's officeDocument relationship names. Throws when absent.
    std::string mainPartName() const;

    // "/ppt/slides/slide", ".xml" -> the first "/ppt/slides/slideN.xml" not in use.
    std::string freeName(std::string_view stem, std::string_view extension);

    // Writes the package as a zip file (content types first). Relationships
    // that were never parsed are copied as they are.
    void save(const std::filesystem::path& path, std::time_t entryTime, const SaveOverlay& overlay = {}) const;
    // The same zip package as bytes in memory.
    std::string saveToMemory(std::time_t entryTime, const SaveOverlay& overlay = {}) const;

private:
    struct RelsSlot {
        std::string owner;
        std::optional<RawEntry> raw;
        std::optional<Relationships> parsed;
    };

    // What save() writes, handed to `writer`, which is then committed.
    void write(ZipWriter& writer, const SaveOverlay& overlay) const;
    const Part* findExact(std::string_view name) const;
    void forgetParsed(std::string_view name);
    void dropOldestParsed() const;
    RelsSlot* slotFor(std::string_view owner) const;
    const Relationships& parsedRels(RelsSlot& slot) const;
    std::string readData(const Part& part) const;
    void reindex();

    // Keys are folded names; look-ups take names as written, without a folded copy.
    // The hash is deliberately not noexcept: the standard library then keeps each key's hash in
    // its node instead of hashing the stored name again at every step along a bucket.
    struct FoldedHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const;
    };
    struct FoldedEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };

    std::shared_ptr<ArchiveCache> m_cache;
    std::shared_ptr<const SourceFile> m_file;
    bool m_strict = false;
    std::vector<Part> m_parts;
    std::unordered_map<std::string, std::size_t, FoldedHash, FoldedEqual> m_index; // folded name -> position
    mutable std::unordered_map<std::string, RelsSlot, FoldedHash, FoldedEqual> m_rels; // folded owner -> relationships
    // Folded names that relationships point at but no part has (a damaged package):
    // freeName never hands them out, or the old link would reach the new part.
    std::set<std::string> m_danglingTargets;
    bool m_danglingTargetsRead = false;
    std::map<std::string, unsigned> m_nextNumber;          // folded stem+extension -> next N to try
    // Parsed parts shared by xmlView, most recently used first (folded name -> document).
    mutable std::vector<std::pair<std::string, std::shared_ptr<pugi::xml_document>>> m_parsed;
    ParsedObserver m_parsedObserver;
    std::uint64_t m_lastRevision = 0;
};

} // namespace tavisk
