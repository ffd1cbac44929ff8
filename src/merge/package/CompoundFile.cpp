/*
 * Reads and writes compound files, and classifies input files from their first bytes.
 * CompoundReader parses a file's header, its allocation table (from the header's slots and then a
 * chain of locating sectors) and its directory. It finds entries by slash-separated path and reads
 * a stream either from its own sector chain or, below the size cutoff, from the mini stream held
 * by the root entry. entryNames and readStream wrap the reader and turn its Unreadable failures
 * into no answer or an AutomationError. In the other direction, directoryFor builds entries from
 * the streams' paths, linkTree balances each storage's siblings, and writeCompoundFile lays out
 * streams, mini stream, mini table, directory and allocation tables behind a header sector.
 * probeInput uses the signature and the entry names to tell packages, legacy presentations,
 * encrypted files and other files apart.
 */
#include "merge/package/CompoundFile.h"

#include "merge/automation/AutomationError.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <stdexcept>

namespace tavisk {

namespace {

// The eight bytes every compound file starts with; hasSignature and probeInput compare all of
// them, and the writer copies them into the header.
constexpr std::array<unsigned char, 8> signature{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Allocation table value that ends a chain; it is also the start of a stream that has no sectors.
constexpr std::uint32_t endOfChain = 0xFFFFFFFE;
// Sibling or child index meaning that no such entry exists.
constexpr std::uint32_t noEntry = 0xFFFFFFFF;
// The highest value sector() accepts as a sector number; values above it are markers, not sectors.
constexpr std::uint32_t maxRegularSector = 0xFFFFFFFA;
// A directory with more entries than this is read only up to here and flagged incomplete, which
// bounds memory for huge or looping directories.
constexpr std::size_t maxDirectoryEntries = 100000;
// The header has room for the locations of 109 allocation table sectors; further ones are listed
// in chained locating sectors.
constexpr std::uint32_t headerFatSlots = 109;

// The entry types this code acts on; readDirectory turns any other type byte into Unused.
enum EntryType : unsigned char { Unused = 0, Storage = 1, Stream = 2, Root = 5 };

std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const unsigned char* p)
{
    // Little-endian: the first byte is the lowest, so bytes 0x00 0x02 read as 512.
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint64_t le64(const unsigned char* p)
{
    return std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32;
}

// UTF-8 -> UTF-16 code units; an invalid sequence gives a unit no entry name holds.
std::u16string utf16(std::string_view text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the lead byte alone. A continuation byte in lead
        // position, or a sequence cut off by the end, becomes 0xFFFF and skips one byte.
        // Continuation bytes contribute their low six bits: "é" (C3 A9) gives 0x03 from the lead,
        // then 0x03 << 6 | 0x29 = 0xE9.
        const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) {
            out += char16_t(0xFFFF);
            ++i;
            continue;
        }
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k)
            code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        // Code points above the basic plane become surrogate pairs: U+1F600 minus 0x10000 is
        // 0xF600, which gives 0xD83D and 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += char16_t(0xD800 + (code >> 10));
            out += char16_t(0xDC00 + (code & 0x3FF));
        } else {
            out += char16_t(code);
        }
        i += length;
    }
    return out;
}

// Names compare without regard to the case of letters, as the format orders them.
char16_t upper(char16_t unit)
{
    // Only ASCII a–z are folded; every other unit compares as it is.
    return unit >= u'a' && unit <= u'z' ? char16_t(unit - 32) : unit;
}

bool sameName(const std::u16string& a, const std::u16string& b)
{
    // Lengths must be equal, and then the units match one by one with ASCII case folded, so "root
    // entry" matches "Root Entry".
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return upper(x) == upper(y);
           });
}

// left, right and child are indexes into the directory, noEntry when absent. start is the first
// sector or mini sector, and size is the declared byte count.
struct DirectoryEntry {
    std::u16string name;
    unsigned char type = Unused;
    std::uint32_t left = noEntry;
    std::uint32_t right = noEntry;
    std::uint32_t child = noEntry;
    std::uint32_t start = endOfChain;
    std::uint64_t size = 0;
};

// A failure to read the file's structure; readStream turns it into an
// AutomationError, entryNames into no answer.
struct Unreadable {
    std::string detail;
};

// One compound file opened for reading: its header, allocation table and
// directory. Every chain it follows is checked against the table's size and
// against sectors met before, so a broken or hostile file ends in Unreadable,
// never in a loop or an allocation larger than the file.
class CompoundReader {
public:
    // The header is checked before anything depends on it: at least 512 bytes, the signature, a
    // sector shift of 9 or 12 (512- or 4096-byte sectors) and a mini shift of 6 (64-byte mini
    // sectors). The allocation table is read before the directory because the directory's chain is
    // followed through it. The mini table's location is only stored here; loadMiniStream reads the
    // table on first need.
    explicit CompoundReader(const std::filesystem::path& path)
        : m_in(path, std::ios::binary)
    {
        if (!m_in)
            throw Unreadable{"the file cannot be opened"};
        std::error_code ec;
        m_fileSize = std::filesystem::file_size(path, ec);
        // A failed size query counts as not a compound file.
        if (ec || m_fileSize < 512)
            throw Unreadable{"it is not a compound file"};
        std::array<unsigned char, 512> header{};
        m_in.read(reinterpret_cast<char*>(header.data()), header.size());
        if (m_in.gcount() != 512 || !std::equal(signature.begin(), signature.end(), header.begin()))
            throw Unreadable{"it is not a compound file"};

        const std::uint16_t sectorShift = le16(&header[0x1E]);
        if (sectorShift != 9 && sectorShift != 12)
            throw Unreadable{"its sector size is not one the format allows"};
        m_sectorSize = 1u << sectorShift;
        const std::uint16_t miniShift = le16(&header[0x20]);
        if (miniShift != 6)
            throw Unreadable{"its mini sector size is not one the format allows"};
        m_miniSectorSize = 1u << miniShift;
        // Streams shorter than this value live in the mini stream; readStream compares against it.
        m_miniCutoff = le32(&header[0x38]);

        readAllocationTable(header);
        readDirectory(le32(&header[0x30]));
        m_miniFatStart = le32(&header[0x3C]);
        m_miniFatSectors = le32(&header[0x40]);
    }

    const std::vector<DirectoryEntry>& entries() const { return m_entries; }
    // False when readDirectory stopped before the end of its chain, so an entry that is not found
    // may exist unread.
    bool directoryComplete() const { return m_directoryComplete; }

    // The index of the entry at `path` ("Storage/Stream"), or noEntry.
    std::uint32_t find(std::string_view path) const
    {
        // A directory whose first entry is not the root has no tree to search.
        if (m_entries.empty() || m_entries[0].type != Root)
            return noEntry;
        std::uint32_t current = 0;
        // visited is shared by every level of the path, so an entry reached once cannot be entered
        // again through a looping link.
        std::vector<bool> visited(m_entries.size());
        while (true) {
            const std::size_t slash = path.find('/');
            const std::u16string wanted = utf16(path.substr(0, slash));
            // Each path segment is matched among the children of the entry found for the previous
            // one; "A/B/C" descends through two storages before reaching the last entry.
            current = findChild(current, wanted, visited);
            if (current == noEntry || slash == std::string_view::npos)
                return current;
            // Only a storage has children to descend into; a stream in the middle of a path ends
            // the search.
            if (m_entries[current].type != Storage)
                return noEntry;
            path.remove_prefix(slash + 1);
        }
    }

    // The stream's declared size; a file of 512-byte sectors keeps only the
    // low 32 bits, older writers left anything in the high ones.
    std::uint64_t streamSize(const DirectoryEntry& entry) const
    {
        // For example, a declared size of 0x100001000 in a file of 512-byte sectors reads as
        // 0x1000, which is 4096 bytes.
        return m_sectorSize == 512 ? entry.size & 0xFFFFFFFFu : entry.size;
    }

    std::string readStream(const DirectoryEntry& entry)
    {
        const std::uint64_t size = streamSize(entry);
        // An empty stream is returned without following any chain, since its start need not name a
        // sector.
        if (size == 0)
            return {};
        // Below the cutoff the bytes live in the mini stream; at or above it they have sectors of
        // their own.
        if (size < m_miniCutoff)
            return readMiniStream(entry.start, size);
        const std::vector<std::uint32_t> sectors = chain(m_fat, sectorCount(), entry.start, size, m_sectorSize);
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(size));
        for (std::size_t i = 0; i < sectors.size();) {
            // Consecutive sectors are read in one go.
            std::size_t run = 1;
            // For example, sectors 5, 6, 7 and 10 are read as one run of three and then one.
            while (i + run < sectors.size() && sectors[i + run] == sectors[i] + run)
                ++run;
            // The last run is trimmed to what the size still needs: 1300 bytes over three 512-byte
            // sectors reads 1300 bytes, not 1536.
            const std::uint64_t want = std::min<std::uint64_t>(std::uint64_t(run) * m_sectorSize, size - bytes.size());
            readAt(offsetOf(sectors[i]), want, bytes);
            i += run;
        }
        return bytes;
    }

private:
    // Sector 0 starts after the first sector-sized block, which holds the header: at byte 512 with
    // 512-byte sectors and at 4096 with 4096-byte ones.
    std::uint64_t offsetOf(std::uint32_t sector) const { return (std::uint64_t(sector) + 1) * m_sectorSize; }
    // The sectors after the header, a short last one included: a 2000-byte file of 512-byte
    // sectors rounds up to 4 blocks and has 3 sectors.
    std::uint64_t sectorCount() const { return (m_fileSize + m_sectorSize - 1) / m_sectorSize - 1; }

    // Appends `length` bytes from `offset`; a short last sector reads as zeros.
    void readAt(std::uint64_t offset, std::uint64_t length, std::string& out)
    {
        if (offset >= m_fileSize)
            throw Unreadable{"a sector lies past the end of the file"};
        const std::size_t before = out.size();
        // resize fills the new space with zeros and only the part inside the file is read, so a
        // sector cut off by the end of the file reads as zeros beyond it.
        out.resize(before + static_cast<std::size_t>(length));
        // clear() drops the end-of-file state that an earlier short read left, which would
        // otherwise make seekg and read fail.
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(offset));
        m_in.read(out.data() + before, static_cast<std::streamsize>(std::min(length, m_fileSize - offset)));
        // Reaching the end of the file is accepted; any other stream failure is not.
        if (!m_in && !m_in.eof())
            throw Unreadable{"the file cannot be read"};
    }

    std::vector<unsigned char> sector(std::uint32_t index)
    {
        // Marker values and sectors beyond the file are refused before any read.
        if (index > maxRegularSector || index >= sectorCount())
            throw Unreadable{"a sector lies past the end of the file"};
        std::string bytes;
        readAt(offsetOf(index), m_sectorSize, bytes);
        return {bytes.begin(), bytes.end()};
    }

    void readAllocationTable(const std::array<unsigned char, 512>& header)
    {
        const std::uint32_t fatSectors = le32(&header[0x2C]);
        // Bounds the table before anything is allocated, since a file cannot have more table
        // sectors than sectors.
        if (fatSectors > sectorCount())
            throw Unreadable{"its allocation table is declared larger than the file"};
        std::vector<std::uint32_t> locations;
        // The first table sector locations, at most 109, come from the header starting at byte
        // 0x4C.
        for (std::uint32_t i = 0; i < headerFatSlots && locations.size() < fatSectors; ++i)
            locations.push_back(le32(&header[0x4C + 4 * i]));
        std::uint32_t difatSector = le32(&header[0x44]);
        // A locating sector holds a quarter of its size in 32-bit values, and its last value
        // points to the next locating sector: 127 locations in a 512-byte sector.
        const std::uint32_t perSector = m_sectorSize / 4 - 1;
        std::vector<bool> seen(sectorCount());
        while (locations.size() < fatSectors) {
            // seen refuses a locating sector met twice, so a looping chain ends in Unreadable.
            if (difatSector >= seen.size() || seen[difatSector])
                throw Unreadable{"its allocation table is broken"};
            seen[difatSector] = true;
            const auto buffer = sector(difatSector);
            for (std::uint32_t i = 0; i < perSector && locations.size() < fatSectors; ++i)
                locations.push_back(le32(&buffer[4 * i]));
            difatSector = le32(&buffer[4 * perSector]);
        }
        m_fat.reserve(std::size_t(fatSectors) * (m_sectorSize / 4));
        // Each table sector adds sectorSize / 4 entries, so a file of 512-byte sectors has 128
        // table entries per table sector.
        for (std::uint32_t location : locations) {
            const auto buffer = sector(location);
            for (std::uint32_t i = 0; i < m_sectorSize / 4; ++i)
                m_fat.push_back(le32(&buffer[4 * i]));
        }
    }

    // The directory: every entry in order, unused ones included (entries
    // refer to each other by index). A chain that breaks after the first
    // sector keeps what was read.
    void readDirectory(std::uint32_t first)
    {
        std::vector<bool> seen(m_fat.size());
        for (std::uint32_t index = first; index != endOfChain;) {
            // The chain must stay inside both the table and the file and must not revisit a
            // sector. A break before any entry was read is fatal; a later break keeps the entries
            // already read and marks the directory incomplete.
            if (index >= m_fat.size() || seen[index] || index >= sectorCount()) {
                if (m_entries.empty())
                    throw Unreadable{"its directory is broken"};
                m_directoryComplete = false;
                return;
            }
            seen[index] = true;
            const auto buffer = sector(index);
            // Each entry is 128 bytes: 4 fit in a 512-byte sector and 32 in a 4096-byte one.
            for (std::uint32_t offset = 0; offset + 128 <= m_sectorSize; offset += 128) {
                if (m_entries.size() >= maxDirectoryEntries) {
                    m_directoryComplete = false;
                    return;
                }
                const unsigned char* raw = &buffer[offset];
                DirectoryEntry entry;
                entry.type = raw[0x42];
                // The name length is capped at 64 bytes, which is at most 31 units besides the
                // terminating zero; "Root Entry", stored with length 22, yields its 10 units.
                const std::uint16_t nameBytes = std::min<std::uint16_t>(le16(raw + 0x40), 64);
                // The length counts the terminating zero.
                for (std::uint16_t i = 0; i + 2 < nameBytes; i += 2)
                    entry.name += char16_t(le16(raw + i));
                entry.left = le32(raw + 0x44);
                entry.right = le32(raw + 0x48);
                entry.child = le32(raw + 0x4C);
                entry.start = le32(raw + 0x74);
                entry.size = le64(raw + 0x78);
                // Unknown type bytes become Unused, so find and entryNames skip those entries.
                if (entry.type != Storage && entry.type != Stream && entry.type != Root)
                    entry.type = Unused;
                m_entries.push_back(std::move(entry));
            }
            // The next directory sector comes from the allocation table.
            index = m_fat[index];
        }
    }

    // Searches the siblings below `parent` for `name`. The siblings form a
    // tree ordered by name; every node is visited rather than trusting that
    // order, since writers differ in how they compare names.
    std::uint32_t findChild(std::uint32_t parent, const std::u16string& name, std::vector<bool>& visited) const
    {
        // Walks depth-first over the left and right links, starting from the parent's child. An
        // Unused entry or an index out of range ends that branch, and the root can never match
        // because only storages and streams are compared.
        std::vector<std::uint32_t> pending{m_entries[parent].child};
        while (!pending.empty()) {
            const std::uint32_t index = pending.back();
            pending.pop_back();
            if (index >= m_entries.size() || visited[index])
                continue;
            visited[index] = true;
            const DirectoryEntry& entry = m_entries[index];
            if (entry.type == Unused)
                continue;
            if ((entry.type == Storage || entry.type == Stream) && sameName(entry.name, name))
                return index;
            pending.push_back(entry.left);
            pending.push_back(entry.right);
        }
        return noEntry;
    }

    // The chain of `size` bytes in units of `unit` bytes from `start` in
    // `table` (the allocation table or the mini one): exactly as many units as
    // the size needs, each met once and inside the table, or Unreadable.
    // `limit` bounds the unit numbers (the sectors the file has).
    static std::vector<std::uint32_t> chain(const std::vector<std::uint32_t>& table, std::uint64_t limit,
                                            std::uint32_t start, std::uint64_t size, std::uint32_t unit)
    {
        // Clipping the limit to the table size keeps table[index] in range for every index the
        // loop accepts.
        limit = std::min<std::uint64_t>(limit, table.size());
        // Units needed, rounded up: 1300 bytes at 512 per sector need 3.
        const std::uint64_t count = (size + unit - 1) / unit;
        // Checked before reserving, so a huge declared size cannot cause a huge allocation.
        if (count > limit)
            throw Unreadable{"a stream is declared larger than the file"};
        std::vector<std::uint32_t> units;
        units.reserve(static_cast<std::size_t>(count));
        std::vector<bool> seen(static_cast<std::size_t>(limit));
        // The walk stops once enough units are collected; anything the chain holds after them is
        // not read.
        for (std::uint32_t index = start; units.size() < count; index = table[index]) {
            if (index == endOfChain)
                throw Unreadable{"a stream is declared larger than its sectors"};
            if (index >= limit)
                throw Unreadable{"a sector chain leads past the end of the file"};
            if (seen[index])
                throw Unreadable{"a sector chain runs in a loop"};
            seen[index] = true;
            units.push_back(index);
        }
        return units;
    }

    std::string readMiniStream(std::uint32_t start, std::uint64_t size)
    {
        // The mini stream is the root entry's stream, so without a root there is none.
        if (m_entries.empty() || m_entries[0].type != Root)
            throw Unreadable{"its directory has no root entry"};
        // The mini table and the container sectors are loaded on first use and then reused for
        // later small streams.
        if (m_miniFat.empty())
            loadMiniStream();
        // A quick bound before walking the chain: the mini stream cannot hold more bytes than its
        // container sectors.
        if (size > std::uint64_t(m_miniContainer.size()) * m_sectorSize)
            throw Unreadable{"a small stream is declared larger than the mini stream"};
        const std::vector<std::uint32_t> units = chain(m_miniFat, m_miniFat.size(), start, size, m_miniSectorSize);
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(size));
        // Mini sectors per sector, e.g. 512 / 64 = 8. Mini sector 19 then lies in container sector
        // 2, at byte 3 × 64 = 192.
        const std::uint32_t perSector = m_sectorSize / m_miniSectorSize;
        for (std::uint32_t unit : units) {
            const std::uint32_t container = unit / perSector;
            if (container >= m_miniContainer.size())
                throw Unreadable{"a small stream lies past the end of the mini stream"};
            const std::uint64_t offset = offsetOf(m_miniContainer[container]) + (unit % perSector) * m_miniSectorSize;
            // Each mini sector is read on its own, and the last one only up to the declared size.
            readAt(offset, std::min<std::uint64_t>(m_miniSectorSize, size - bytes.size()), bytes);
        }
        return bytes;
    }

    // The mini allocation table, and the sectors of the root entry's stream
    // that hold the small streams.
    void loadMiniStream()
    {
        std::vector<bool> seen(m_fat.size());
        // Reads at most the declared number of mini table sectors and stops earlier at the end of
        // the chain; revisits and indexes outside the table end in Unreadable.
        for (std::uint32_t index = m_miniFatStart, n = 0; index != endOfChain && n < m_miniFatSectors; ++n) {
            if (index >= m_fat.size() || seen[index])
                throw Unreadable{"its mini allocation table is broken"};
            seen[index] = true;
            const auto buffer = sector(index);
            for (std::uint32_t i = 0; i < m_sectorSize / 4; ++i)
                m_miniFat.push_back(le32(&buffer[4 * i]));
            index = m_fat[index];
        }
        if (m_miniFat.empty())
            throw Unreadable{"it has no mini allocation table"};
        const DirectoryEntry& root = m_entries[0];
        const std::uint64_t rootSize = streamSize(root);
        // The root's sectors, in order, hold the mini stream; their count is checked against the
        // root's declared size like any stream's.
        m_miniContainer = chain(m_fat, sectorCount(), root.start, rootSize, m_sectorSize);
    }

    std::ifstream m_in;
    std::uint64_t m_fileSize = 0;
    std::uint32_t m_sectorSize = 512;
    std::uint32_t m_miniSectorSize = 64;
    std::uint32_t m_miniCutoff = 4096;
    std::uint32_t m_miniFatStart = endOfChain;
    std::uint32_t m_miniFatSectors = 0;
    // One entry per sector: the next sector of its chain, or a marker.
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_miniFat;
    // The file sectors that make up the mini stream, in order; readMiniStream turns a mini sector
    // number into one of these sectors and an offset inside it.
    std::vector<std::uint32_t> m_miniContainer;
    std::vector<DirectoryEntry> m_entries;
    bool m_directoryComplete = true;
};

} // namespace

bool CompoundFile::hasSignature(const std::filesystem::path& path)
{
    // A file shorter than the signature, or one that cannot be opened, gives false.
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 8> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    return in.gcount() == static_cast<std::streamsize>(head.size()) && head == signature;
}

std::optional<std::vector<std::string>> CompoundFile::entryNames(const std::filesystem::path& path)
{
    // Each call opens and parses the file anew.
    try {
        CompoundReader reader(path);
        std::vector<std::string> names;
        for (const DirectoryEntry& entry : reader.entries()) {
            // Unused and nameless entries are left out, and the entries of every storage are
            // listed together without their paths.
            if (entry.type == Unused || entry.name.empty())
                continue;
            std::string name;
            for (char16_t unit : entry.name)
                name += unit < 0x80 ? static_cast<char>(unit) : '?';
            names.push_back(std::move(name));
        }
        return names;
    } catch (const Unreadable&) {
        return std::nullopt;
    }
}

std::optional<std::string> CompoundFile::readStream(const std::filesystem::path& path, std::string_view name,
                                                    std::uint64_t maxSize)
{
    try {
        CompoundReader reader(path);
        const std::uint32_t index = reader.find(name);
        // An entry missing from a directory that was read only in part may lie in the unread part,
        // so this is an error rather than an absent stream.
        if (index == noEntry && !reader.directoryComplete())
            throw Unreadable{"its directory is broken or larger than this program reads"};
        // A missing path, or one that names a storage or the root, gives no stream.
        if (index == noEntry || reader.entries()[index].type != Stream)
            return std::nullopt;
        const DirectoryEntry& entry = reader.entries()[index];
        // The declared size is checked against maxSize before any byte is read; with 512-byte
        // sectors only its low 32 bits count.
        if (reader.streamSize(entry) > maxSize)
            throw AutomationError("the compound file's stream \"" + std::string(name) + "\" is larger than the "
                                      + std::to_string(maxSize) + " bytes allowed",
                                  path.string());
        return reader.readStream(entry);
    } catch (const Unreadable& e) {
        // Structural failures are reported with the stream's name and the reason.
        throw AutomationError("cannot read \"" + std::string(name) + "\" from the compound file: " + e.detail,
                              path.string());
    }
}

namespace {

// Allocation table value for a sector that no chain uses; the trailing entries of the last table
// sector get it.
constexpr std::uint32_t freeSector = 0xFFFFFFFF;
// Marks the sectors that hold the allocation table itself.
constexpr std::uint32_t fatMarker = 0xFFFFFFFD;
// Marks the locating sectors that list further table sector locations.
constexpr std::uint32_t difatMarker = 0xFFFFFFFC;
// Streams shorter than 4096 bytes go to the mini stream; the same value is written into the
// header.
constexpr std::uint32_t miniCutoff = 4096;
constexpr std::uint32_t miniSectorSize = 64;
// Entry names hold at most 31 UTF-16 units, which with the terminating zero fill the 64-byte name
// field.
constexpr std::size_t maxNameUnits = 31;

void put16(std::string& out, std::size_t at, std::uint16_t value)
{
    // Little-endian writes into space that out already holds.
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8);
}

void put32(std::string& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

void put64(std::string& out, std::size_t at, std::uint64_t value)
{
    put32(out, at, static_cast<std::uint32_t>(value));
    put32(out, at + 4, static_cast<std::uint32_t>(value >> 32));
}

// The order of siblings in a storage: shorter names first, names of the same
// length by their upper-case units.
bool nameBefore(const std::u16string& a, const std::u16string& b)
{
    // "Zz" sorts before "abc" because it is shorter, and "AB" and "ab" are equal, neither before
    // the other.
    if (a.size() != b.size())
        return a.size() < b.size();
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return upper(x) < upper(y); });
}

struct NewEntry {
    std::u16string name;
    unsigned char type = Stream;
    // Points at the caller's CompoundStream bytes, which must stay alive until the file is
    // written; null for storages and the root.
    const std::string* bytes = nullptr;
    // Directory indexes of the children, in the order first met; linkTree sorts them by name.
    std::vector<std::uint32_t> children; // storages and the root
    std::uint32_t left = noEntry;
    std::uint32_t right = noEntry;
    std::uint32_t child = noEntry;
    // The colour written for the sibling tree; entries that linkSiblings leaves unmarked are
    // written black.
    bool red = false;
    std::uint32_t start = endOfChain;
};

// The entries of the directory: the root first, then every storage and
// stream on the streams' paths.
std::vector<NewEntry> directoryFor(const std::vector<CompoundStream>& streams)
{
    // Entry 0 is the root; new entries take the next index as their paths are met.
    std::vector<NewEntry> entries(1);
    entries[0].name = u"Root Entry";
    entries[0].type = Root;
    // Each storage's entries by upper-case name.
    std::map<std::pair<std::uint32_t, std::u16string>, std::uint32_t> names;
    for (const CompoundStream& stream : streams) {
        std::uint32_t parent = 0;
        std::string_view path = stream.path;
        while (true) {
            const std::size_t slash = path.find('/');
            const bool last = slash == std::string_view::npos;
            const std::u16string name = utf16(path.substr(0, slash));
            // "a//b", "/a" and "a/" each contain an empty segment and are refused, as is any
            // segment longer than 31 units.
            if (name.empty() || name.size() > maxNameUnits)
                throw std::invalid_argument("compound file entry name empty or longer than 31 characters: "
                                            + stream.path);
            std::u16string key = name;
            std::transform(key.begin(), key.end(), key.begin(), upper);
            // try_emplace offers entries.size(), the index the entry gets if it is new; an
            // existing key returns the index already assigned.
            const auto [place, added] = names.try_emplace({parent, std::move(key)}, std::uint32_t(entries.size()));
            const std::uint32_t found = place->second;
            if (added) {
                entries[parent].children.push_back(found);
                NewEntry entry;
                entry.name = name;
                entry.type = last ? Stream : Storage;
                entries.push_back(std::move(entry));
            } else if ((entries[found].type == Stream) != last) {
                throw std::invalid_argument("compound file path is both a stream and a storage: " + stream.path);
            }
            if (last) {
                // When a stream path repeats, its last occurrence supplies the bytes.
                entries[found].bytes = &stream.bytes;
                break;
            }
            parent = found;
            path.remove_prefix(slash + 1);
        }
    }
    return entries;
}

// Makes the siblings in `sorted[from, to)` a balanced tree and returns its
// root. The nodes on the deepest level of a tree that is not full are red, the
// others black, so that every path down holds as many black nodes.
std::uint32_t linkSiblings(std::vector<NewEntry>& entries, const std::vector<std::uint32_t>& sorted, std::size_t from,
                           std::size_t to, int depth, int deepest)
{
    if (from >= to)
        return noEntry;
    // The middle of the sorted range becomes the subtree's root, so the two sides differ in size
    // by at most one.
    const std::size_t middle = from + (to - from) / 2;
    NewEntry& node = entries[sorted[middle]];
    // The top node is always black.
    node.red = depth == deepest && depth > 0;
    const std::uint32_t left = linkSiblings(entries, sorted, from, middle, depth + 1, deepest);
    const std::uint32_t right = linkSiblings(entries, sorted, middle + 1, to, depth + 1, deepest);
    entries[sorted[middle]].left = left;
    entries[sorted[middle]].right = right;
    return sorted[middle];
}

void linkTree(std::vector<NewEntry>& entries)
{
    for (NewEntry& parent : entries) {
        if (parent.children.empty())
            continue;
        std::vector<std::uint32_t> sorted = parent.children;
        std::sort(sorted.begin(), sorted.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return nameBefore(entries[a].name, entries[b].name); });
        int deepest = 0;
        // deepest is the smallest level d at which a full tree of levels 0 to d, 2^(d+1) − 1
        // nodes, holds all siblings: 5 siblings give d = 2.
        while ((std::size_t(2) << deepest) - 1 < sorted.size())
            ++deepest;
        const bool full = (std::size_t(2) << deepest) - 1 == sorted.size();
        // A full tree is black on every level, so -1 is passed and no depth matches it. With 5
        // siblings sorted 0–4, sibling 2 is the root, 1 and 4 sit on level 1, and 0 and 3 are red
        // on level 2, so each path down meets two black nodes.
        parent.child = linkSiblings(entries, sorted, 0, sorted.size(), 0, full ? -1 : deepest);
    }
}

// The sectors of a file being laid out, and their allocation table.
class SectorLayout {
public:
    explicit SectorLayout(std::uint32_t sectorSize)
        : m_sectorSize(sectorSize)
    {
    }

    // Places `bytes` in new consecutive sectors and returns the first, or
    // endOfChain when there are none.
    std::uint32_t place(std::string_view bytes)
    {
        // An empty block takes no sector, just as an empty stream needs none.
        if (bytes.empty())
            return endOfChain;
        // Every placed sector has one table entry, so the table's size is the index of the next
        // sector.
        const std::uint32_t first = static_cast<std::uint32_t>(m_fat.size());
        const std::size_t count = (bytes.size() + m_sectorSize - 1) / m_sectorSize;
        for (std::size_t i = 0; i < count; ++i)
            m_fat.push_back(i + 1 == count ? endOfChain : first + std::uint32_t(i) + 1);
        m_body.append(bytes);
        m_body.append(count * m_sectorSize - bytes.size(), '\0');
        return first;
    }

    std::uint32_t sectorSize() const { return m_sectorSize; }
    std::vector<std::uint32_t>& fat() { return m_fat; }
    std::string& body() { return m_body; }

private:
    std::uint32_t m_sectorSize;
    std::vector<std::uint32_t> m_fat;
    std::string m_body;
};

std::string writeCompoundFile(const std::vector<CompoundStream>& streams, std::uint32_t sectorShift)
{
    // Version 3 gives 512-byte sectors and version 4 gives 4096-byte ones.
    const std::uint32_t sectorSize = 1u << sectorShift;
    std::vector<NewEntry> entries = directoryFor(streams);
    linkTree(entries);

    // Small streams go to the mini stream, the others to sectors of their own.
    SectorLayout layout(sectorSize);
    std::string miniStream;
    std::vector<std::uint32_t> miniFat;
    for (NewEntry& entry : entries) {
        // Storages and empty streams get no data, and their start stays endOfChain.
        if (entry.type != Stream || !entry.bytes || entry.bytes->empty())
            continue;
        // Streams of 4096 bytes or more get sectors of their own.
        if (entry.bytes->size() >= miniCutoff) {
            entry.start = layout.place(*entry.bytes);
            continue;
        }
        // A small stream's start is its first mini sector, and its chain is consecutive like those
        // SectorLayout builds: 100 bytes take two mini sectors, padded to 128.
        entry.start = static_cast<std::uint32_t>(miniFat.size());
        const std::size_t count = (entry.bytes->size() + miniSectorSize - 1) / miniSectorSize;
        for (std::size_t i = 0; i < count; ++i)
            miniFat.push_back(i + 1 == count ? endOfChain : entry.start + std::uint32_t(i) + 1);
        miniStream.append(*entry.bytes);
        miniStream.append(count * miniSectorSize - entry.bytes->size(), '\0');
    }
    // The mini stream becomes the root entry's stream and is placed after all large streams. With
    // no small streams it is empty, so the root's start stays endOfChain.
    entries[0].start = layout.place(miniStream);
    std::string miniFatBytes(miniFat.size() * 4, '\0');
    for (std::size_t i = 0; i < miniFat.size(); ++i)
        put32(miniFatBytes, 4 * i, miniFat[i]);
    // The mini table follows in sectors of its own, and its sector count goes into the header.
    const std::uint32_t miniFatStart = layout.place(miniFatBytes);
    const std::uint32_t miniFatSectors = static_cast<std::uint32_t>((miniFatBytes.size() + sectorSize - 1) / sectorSize);

    // The directory, 128 bytes an entry; unused entries fill its last sector.
    const std::size_t perSector = sectorSize / 128;
    // The directory fills whole sectors: 5 entries take two 512-byte sectors, which hold 8 slots.
    std::string directory(((entries.size() + perSector - 1) / perSector) * sectorSize, '\0');
    // Every slot first gets noEntry links, so the unused slots at the end name no siblings and no
    // child; the used slots overwrite these values.
    for (std::size_t at = 0; at < directory.size(); at += 128) {
        put32(directory, at + 0x44, noEntry);
        put32(directory, at + 0x48, noEntry);
        put32(directory, at + 0x4C, noEntry);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const NewEntry& entry = entries[i];
        const std::size_t at = i * 128;
        for (std::size_t k = 0; k < entry.name.size(); ++k)
            put16(directory, at + 2 * k, entry.name[k]);
        // The byte length includes the terminating zero: "Root Entry" gives 22.
        put16(directory, at + 0x40, static_cast<std::uint16_t>(2 * (entry.name.size() + 1)));
        directory[at + 0x42] = static_cast<char>(entry.type);
        // The colour byte is 0 for red and 1 for black.
        directory[at + 0x43] = entry.red ? 0 : 1;
        put32(directory, at + 0x44, entry.left);
        put32(directory, at + 0x48, entry.right);
        put32(directory, at + 0x4C, entry.child);
        // The root's size is the mini stream's, and storages have no size.
        const std::uint64_t size = entry.type == Root ? miniStream.size() : entry.bytes ? entry.bytes->size() : 0;
        // Storages are written with start 0 rather than endOfChain.
        put32(directory, at + 0x74, entry.type == Storage ? 0 : entry.start);
        put64(directory, at + 0x78, size);
    }
    const std::uint32_t directoryStart = layout.place(directory);

    // The allocation table covers every sector, its own and those of the
    // table of its sectors (beyond the header's 109 places) as well.
    const std::uint32_t entriesPerSector = sectorSize / 4;
    const std::uint64_t used = layout.fat().size();
    std::uint64_t fatSectors = 0;
    std::uint64_t difatSectors = 0;
    // The table needs an entry for every sector: those used so far, its own and those of any
    // locating sectors. Locating sectors are needed only past the header's 109 slots, and each
    // lists one location fewer than a sector holds entries. For example, 1000 used 512-byte
    // sectors need 8 table sectors (1024 ≥ 1008) and no locating sector, while 110 table sectors
    // need one.
    while (fatSectors * entriesPerSector < used + fatSectors + difatSectors) {
        ++fatSectors;
        difatSectors = fatSectors > headerFatSlots
            ? (fatSectors - headerFatSlots + entriesPerSector - 2) / (entriesPerSector - 1) : 0;
    }
    // The table's own sectors come right after the directory, followed by the locating sectors;
    // their entries carry the markers.
    const std::uint32_t fatStart = static_cast<std::uint32_t>(layout.fat().size());
    layout.fat().insert(layout.fat().end(), fatSectors, fatMarker);
    const std::uint32_t difatStart = static_cast<std::uint32_t>(layout.fat().size());
    layout.fat().insert(layout.fat().end(), difatSectors, difatMarker);
    std::vector<std::uint32_t>& fat = layout.fat();
    // Pads the table to whole sectors with free entries.
    fat.resize(fatSectors * entriesPerSector, freeSector);
    std::string& body = layout.body();
    const std::size_t fatOffset = body.size();
    body.append(fatSectors * sectorSize, '\0');
    for (std::size_t i = 0; i < fat.size(); ++i)
        put32(body, fatOffset + 4 * i, fat[i]);
    const std::size_t difatOffset = body.size();
    body.append(difatSectors * sectorSize, '\0');
    for (std::uint64_t d = 0; d < difatSectors; ++d) {
        const std::size_t at = difatOffset + d * sectorSize;
        for (std::uint32_t i = 0; i + 1 < entriesPerSector; ++i) {
            // Locating sector d lists table sectors from 109 + d × (entriesPerSector − 1) onward;
            // slots past the last table sector are free.
            const std::uint64_t n = headerFatSlots + d * (entriesPerSector - 1) + i;
            put32(body, at + 4 * i, n < fatSectors ? fatStart + std::uint32_t(n) : freeSector);
        }
        // The last slot points to the next locating sector, or ends the chain.
        put32(body, at + 4 * (entriesPerSector - 1),
              d + 1 < difatSectors ? difatStart + std::uint32_t(d) + 1 : endOfChain);
    }

    // The header block is one sector long. With 4096-byte sectors the bytes after the header
    // fields are zeros, and sector 0 still starts at the sector size, as offsetOf expects when
    // reading.
    std::string header(sectorSize, '\0');
    std::copy(signature.begin(), signature.end(), header.begin());
    put16(header, 0x18, 0x3E);
    // The version field follows the sector size: 3 for 512-byte sectors and 4 for 4096-byte ones.
    put16(header, 0x1A, sectorShift == 9 ? 3 : 4);
    put16(header, 0x1C, 0xFFFE);
    put16(header, 0x1E, static_cast<std::uint16_t>(sectorShift));
    put16(header, 0x20, 6);
    // The directory sector count is written only for 4096-byte sectors and is zero otherwise.
    put32(header, 0x28, sectorShift == 9 ? 0 : static_cast<std::uint32_t>(directory.size() / sectorSize));
    // These are the header fields the reader reads: table sector count, directory start, mini
    // cutoff, mini table start and count, and the first locating sector.
    put32(header, 0x2C, static_cast<std::uint32_t>(fatSectors));
    put32(header, 0x30, directoryStart);
    put32(header, 0x38, miniCutoff);
    put32(header, 0x3C, miniFatStart);
    put32(header, 0x40, miniFatSectors);
    put32(header, 0x44, difatSectors ? difatStart : endOfChain);
    put32(header, 0x48, static_cast<std::uint32_t>(difatSectors));
    // The header lists the first 109 table sectors, and its unused slots are free.
    for (std::uint32_t i = 0; i < headerFatSlots; ++i)
        put32(header, 0x4C + 4 * i, i < fatSectors ? fatStart + i : freeSector);
    // The body follows the header block directly, so sector n lies at (n + 1) × the sector size.
    header.reserve(header.size() + body.size());
    header += body;
    return header;
}

} // namespace

std::string WriteCompoundFile(const std::vector<CompoundStream>& streams, unsigned version)
{
    // Any other version is refused with invalid_argument.
    if (version != 3 && version != 4)
        throw std::invalid_argument("compound files are written in version 3 or 4");
    return writeCompoundFile(streams, version == 3 ? 9 : 12);
}

InputKind probeInput(const std::filesystem::path& path)
{
    // Opening a pipe would wait for a writer for ever; a folder or a device is
    // no presentation either.
    std::error_code ec;
    // Because an error code is passed, a failed status query returns a status that exists()
    // rejects, and the file is reported as Missing.
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status))
        return InputKind::Missing;
    if (!std::filesystem::is_regular_file(status))
        return InputKind::NotAFile;
    std::ifstream in(path, std::ios::binary);
    // A file that exists but cannot be opened is also reported as Missing.
    if (!in)
        return InputKind::Missing;
    std::array<unsigned char, 8> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    const std::streamsize got = in.gcount();
    if (got == 0)
        return InputKind::Empty;
    // "PK" followed by the byte values checked here marks a ZIP archive, which is what OOXML
    // packages are; four bytes are enough for this test.
    if (got >= 4 && head[0] == 'P' && head[1] == 'K' && (head[2] == 3 || head[2] == 5) && (head[3] == 4 || head[3] == 6))
        return InputKind::ZipPackage;
    // Anything shorter than the signature, or not starting with it, is Unknown.
    if (got < 8 || head != signature)
        return InputKind::Unknown;

    // A compound file whose structure cannot be read is still a compound file, just not one this
    // code recognizes.
    const auto names = CompoundFile::entryNames(path);
    if (!names)
        return InputKind::OtherCompoundFile;
    auto has = [&](std::string_view wanted) { return std::find(names->begin(), names->end(), wanted) != names->end(); };
    // The encryption streams are checked first, since an encrypted package is itself a compound
    // file and may hold other names too. Names are matched wherever they stand in the tree.
    if (has("EncryptedPackage") || has("EncryptionInfo"))
        return InputKind::EncryptedPackage;
    if (has("PowerPoint Document"))
        return has("EncryptedSummary") ? InputKind::EncryptedLegacy : InputKind::LegacyPresentation;
    return InputKind::OtherCompoundFile;
}

} // namespace tavisk
