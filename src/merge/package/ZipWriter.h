#pragma once

#include "merge/package/ZipArchive.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tavisk {

class DeflateAhead;

// Writes a new zip package, entry after entry, in the order they were added.
// The archive is built under a temporary name in the target's folder and
// renamed into place by commit(), so a failed write never leaves a half-written
// file under the target name.
//
// Every size and CRC is known before its entry is written, so local headers
// carry the real values and no data descriptors follow. Zip64 fields appear
// only where a size, an offset or the number of entries needs them: Office
// repairs small packages that carry them.
//
// Parts given as bytes are deflated on a second thread from the moment they
// are added, so that the compressing overlaps the caller's work and the
// copying of raw entries. Raw
// entries are copied as their compressed bytes with their own method, size and
// CRC; a stored one has its CRC computed on the way and checked against the one
// its source declares.
class ZipWriter {
public:
    // Sizes and offsets from this value up are written in zip64 fields. Tests
    // lower it to reach the zip64 layout with small archives.
    static constexpr std::uint64_t zip64Limit = 0xFFFFFFFFu;

    ZipWriter(std::filesystem::path target, std::shared_ptr<ArchiveCache> cache, std::time_t entryTime,
              std::uint64_t zip64Threshold = zip64Limit);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // `bytes` must stay alive and unchanged until commit(): they are deflated
    // from the moment they are added.
    void addBorrowed(std::string_view name, std::string_view bytes);
    void addOwned(std::string_view name, std::string bytes);
    void addRaw(std::string_view name, const RawEntry& entry);

    void commit();

    const std::filesystem::path& temporaryPath() const { return m_temporary; }

    // What an entry's headers say, filled in as it is written.
    struct Entry {
        std::string name;
        std::string_view bytes; // a part to deflate, when `raw` names no file
        RawEntry raw;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t offset = 0;
    };

private:
    class Output;

    void add(std::string_view name, Entry entry);
    void writeEntries(Output& out);
    void copyRaw(Output& out, Entry& entry);
    void writeLocalHeader(Output& out, Entry& entry);
    void putSharedFields(std::string& header, const Entry& entry) const;
    void writeDirectory(Output& out);
    [[noreturn]] void fail(const std::string& why) const;

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::shared_ptr<ArchiveCache> m_cache;
    std::uint16_t m_dosTime = 0;
    std::uint16_t m_dosDate = 0;
    std::uint64_t m_zip64Threshold;
    std::unique_ptr<DeflateAhead> m_deflating;
    std::FILE* m_file = nullptr;
    std::vector<Entry> m_entries;
    std::unordered_set<std::string> m_names;
    std::deque<std::string> m_owned;
    bool m_committed = false;
};

} // namespace tavisk
