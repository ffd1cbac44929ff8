#pragma once

#include "merge/package/ZipArchive.h"

#include <cstdint>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct zip;
struct zip_source;

// CRC-32 with zlib's interface and results, computed by libdeflate. Defined in
// ZipWriter.cpp for every caller in the process, libzip included.
extern "C" unsigned long crc32(unsigned long crc, const unsigned char* buf, unsigned int len);

namespace tavisk {

class DeflateAhead;
class DeflateCheck;
class FileBeside;

// Writes a new zip package through libzip, entry after entry, in the order
// they were added. The archive is built under a temporary name in the target's
// folder and renamed into place by commit(), so a failed write never leaves a
// half-written file under the target name.
//
// Parts given as bytes are deflated on a second thread from the moment they
// are added, so that the compressing overlaps the caller's work and the copying
// of raw entries; libzip gets them already deflated, with their size and CRC.
// Raw entries are handed to libzip as their compressed bytes with their own
// method, sizes and CRC, and are checked as they are read: a stored one must
// have the CRC its source declares, a deflated one must inflate cleanly to the
// size and CRC its source declares, or commit() fails. Each source file must
// still be the file that was read, with the stamp taken when it was opened,
// when its first entry is copied and again once all are written; else too
// commit() fails, and no file is left under the target name.
class ZipWriter {
public:
    ZipWriter(std::filesystem::path target, std::shared_ptr<ArchiveCache> cache, std::time_t entryTime);
    // Writes the archive into `memory` instead of a file; it holds the whole
    // archive once commit() returns.
    ZipWriter(std::string& memory, std::shared_ptr<ArchiveCache> cache, std::time_t entryTime);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // `bytes` must stay alive and unchanged until commit(): they are deflated
    // from the moment they are added.
    void addBorrowed(std::string_view name, std::string_view bytes);
    void addOwned(std::string_view name, std::string bytes);
    void addRaw(std::string_view name, const RawEntry& entry);

    void commit();

    // The file being written (empty when writing to memory).
    const std::filesystem::path& temporaryPath() const;

private:
    class Output;
    struct PartSource;
    struct RawSource;

    void openArchive();
    // Adds an entry read from `source`, which libzip then owns (and frees on failure).
    void addSource(const std::string& name, struct zip_source* source, std::int32_t method);
    // Notes the first failure seen inside libzip's callbacks; commit() reports it.
    void noteFailure(const std::string& why);
    // False (with the failure noted) when `file` is no longer the file that was read.
    bool sourceUnchanged(const std::shared_ptr<const SourceFile>& file);
    [[noreturn]] void fail(const std::string& why) const;

    std::filesystem::path m_target;
    std::unique_ptr<FileBeside> m_beside;
    std::shared_ptr<ArchiveCache> m_cache;
    std::time_t m_entryTime;
    std::deque<std::string> m_owned;
    std::unique_ptr<DeflateAhead> m_deflating;
    std::unique_ptr<Output> m_output;
    struct zip* m_zip = nullptr;
    std::size_t m_parts = 0; // parts handed to the compressor
    std::unique_ptr<char[]> m_readBuffer; // raw copies read their source through it
    std::unique_ptr<DeflateCheck> m_deflateCheck; // of the deflated raw copy being read
    std::vector<std::shared_ptr<const SourceFile>> m_sources; // files raw copies came from
    std::unordered_set<const SourceFile*> m_sourceSet;
    std::string m_failure;
};

} // namespace tavisk
