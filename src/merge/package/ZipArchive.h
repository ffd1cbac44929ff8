#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

struct zip;

namespace tavisk {

// Limits that keep a hostile or broken package from exhausting memory or time.
// Sizes are checked against the zip headers when an archive is opened and again
// while an entry is inflated, because header sizes can lie.
struct ReadLimits {
    std::uint64_t maxEntries = 1'000'000;  // a merge of a thousand decks writes ~25,000
    std::uint64_t maxEntrySize = std::uint64_t{2} << 30;      // declared size of one entry
    std::uint64_t maxTotalSize = std::uint64_t{8} << 30;      // declared size of all entries
    std::uint64_t maxInflatedPart = std::uint64_t{64} << 20;  // one part read into memory
    std::uint64_t maxInflatedJob = std::uint64_t{32} << 30;   // all parts read into memory by one job
    std::size_t maxXmlDepth = 256;
    std::size_t maxXmlNodes = 4'000'000;
};

// What the file system tells of a file, enough to notice that it was rewritten,
// truncated or replaced since: which file it is, its size and its times.
struct FileStamp {
    std::uint64_t device = 0; // with the inode, which file this is; both 0 when not known
    std::uint64_t inode = 0;
    std::uintmax_t size = 0;
    std::int64_t modified = 0; // nanoseconds
    // The time of the last change of the file or its status, in nanoseconds;
    // no program can set it back, unlike the modification time. 0 when not known.
    std::int64_t changed = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Reads the stamp of the file at `path`; sets `error` when it cannot.
using FileStampReader = FileStamp (*)(const std::filesystem::path& path, std::error_code& error);

// Size and modification time through the standard library. It cannot tell a
// file rewritten in place with its modification time set back; the platform's
// reader can.
FileStamp portableFileStamp(const std::filesystem::path& path, std::error_code& error);

// A file on disk that package data refers to. Its stamp, taken when it was
// first opened, lets a later reopen or a save notice that the file was changed
// or replaced. `keepAlive` holds whatever must outlive every reference to the
// file, such as the private folder of a LibreOffice conversion. A package
// held in memory (inMemory) is read from its bytes and never changes.
struct SourceFile {
    std::filesystem::path path;
    FileStamp stamp;
    FileStampReader stamps = portableFileStamp;
    std::shared_ptr<void> keepAlive;

    // Package bytes held in memory instead of a file; `path` only names them
    // (in messages, and by its extension).
    std::shared_ptr<const std::string> bytes;

    static std::shared_ptr<const SourceFile> capture(const std::filesystem::path& path,
                                                     std::shared_ptr<void> keepAlive = {},
                                                     FileStampReader stamps = portableFileStamp);
    // A package read from `bytes`, never from disk, named `name`.
    static std::shared_ptr<const SourceFile> inMemory(std::string bytes, std::filesystem::path name);
    // True while the file at the path has the stamp it had when captured; always
    // true for bytes in memory.
    bool unchanged() const;
};

struct ZipEntryInfo {
    std::string name;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
    std::int32_t method = 0;
    std::uint32_t crc = 0;
    std::time_t modified = 0;
};

// An entry of another archive, copied into an output archive as its compressed
// bytes: never inflated, never held in memory.
struct RawEntry {
    std::shared_ptr<const SourceFile> file;
    ZipEntryInfo entry;
};

// Reads the inflated bytes of one entry piece by piece. No size limit: for
// comparing entries, never for parsing.
class EntryStream {
public:
    virtual ~EntryStream() = default;
    // Returns the number of bytes read, 0 at the end; throws AutomationError.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

// One open zip archive, read-only, checked against ReadLimits when opened.
// Directory entries are left out of entries().
class ZipArchive {
public:
    // `inflated` counts the bytes inflated into memory by every archive of a
    // job (see ArchiveCache); null: this archive counts alone.
    static std::shared_ptr<ZipArchive> open(std::shared_ptr<const SourceFile> file, const ReadLimits& limits,
                                            std::shared_ptr<std::atomic<std::uint64_t>> inflated = nullptr);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    const std::shared_ptr<const SourceFile>& file() const { return m_file; }
    const std::vector<ZipEntryInfo>& entries() const { return m_entries; }
    // Names of directory entries ("ppt/media/"), which carry no part.
    const std::vector<std::string>& directoryEntries() const { return m_directories; }
    const ZipEntryInfo* find(std::string_view name) const;

    // Inflates an entry into memory, at most limits.maxInflatedPart bytes, and
    // counts it against the job's limits.maxInflatedJob. Throws AutomationError
    // naming the entry.
    std::string read(const ZipEntryInfo& entry) const;

    RawEntry raw(const ZipEntryInfo& entry) const { return RawEntry{m_file, entry}; }

    // The archive must outlive the stream.
    std::unique_ptr<EntryStream> stream(const ZipEntryInfo& entry) const;

    // Reads an entry through once without keeping it: a stored entry must have
    // the CRC-32 its headers declare, a deflated one must inflate cleanly to the
    // size and CRC-32 they declare. Throws AutomationError naming the entry and
    // what is wrong ("is corrupt: CRC error: ..."). Nothing counts against the
    // job's memory limit: at most a piece of the entry is held at a time.
    void verify(const ZipEntryInfo& entry) const;

    // Reads the bytes of an entry as the archive holds them: deflated bytes are
    // not inflated and nothing is checked. Throws AutomationError ("cannot be
    // read: ..."). The archive must outlive the stream.
    std::unique_ptr<EntryStream> rawStream(const ZipEntryInfo& entry) const;

private:
    ZipArchive(std::shared_ptr<const SourceFile> file, struct zip* handle, ReadLimits limits,
               std::shared_ptr<std::atomic<std::uint64_t>> inflated);
    // Counts `bytes` about to be inflated into memory against the job's limit.
    void countInflated(std::uint64_t bytes, const std::string& part) const;
    void loadEntries();
    // read() through libzip's inflating, piece by piece.
    std::string readStreaming(const ZipEntryInfo& entry) const;

    std::shared_ptr<const SourceFile> m_file;
    struct zip* m_zip = nullptr;
    ReadLimits m_limits;
    std::shared_ptr<std::atomic<std::uint64_t>> m_inflated;
    std::vector<ZipEntryInfo> m_entries;
    std::vector<std::string> m_directories;
    std::unordered_map<std::string, std::size_t> m_byName;
};

// Keeps a bounded number of archives open, so that a job over a thousand
// sources does not hold a thousand file descriptors. An archive evicted while a
// caller still holds it closes when the caller lets go.
class ArchiveCache {
public:
    explicit ArchiveCache(ReadLimits limits = {}, std::size_t capacity = 8);

    std::shared_ptr<ZipArchive> open(const std::shared_ptr<const SourceFile>& file);
    const ReadLimits& limits() const { return m_limits; }
    // Closes every archive the cache holds.
    void clear();
    // A new job starts: the bytes inflated so far no longer count.
    void startJob() { *m_inflated = 0; }

private:
    ReadLimits m_limits;
    std::shared_ptr<std::atomic<std::uint64_t>> m_inflated = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::size_t m_capacity;
    std::list<std::pair<const SourceFile*, std::shared_ptr<ZipArchive>>> m_open; // most recent first
};

// True when two raw entries hold the same bytes. Entries of the same file and
// name are the same; others are compared in pieces, never whole in memory.
bool sameContent(ArchiveCache& cache, const RawEntry& a, const RawEntry& b);

// CRC-32 as zip uses it.
std::uint32_t crc32(std::string_view bytes);

} // namespace tavisk
