#pragma once

#include "merge/package/ZipArchive.h"

#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace tavisk {

class PartDeflater;

// Writes a new zip package. The archive is built under a temporary name in the
// target's folder and renamed into place by commit(), so a failed write never
// leaves a half-written file under the target name. Raw entries are copied as
// their compressed bytes, with their own compression method, so zip_close does
// not inflate and deflate them again. Bytes are deflated here, through one
// compressor kept for the whole archive, and handed to libzip already
// compressed: a compressor of its own for every entry costs more than the
// compressing of a small part.
class ZipWriter {
public:
    ZipWriter(std::filesystem::path target, std::shared_ptr<ArchiveCache> cache, std::time_t entryTime);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // `bytes` must stay alive until commit().
    void addBorrowed(std::string_view name, std::string_view bytes);
    void addOwned(std::string_view name, std::string bytes);
    void addRaw(std::string_view name, const RawEntry& entry);

    void commit();

    const std::filesystem::path& temporaryPath() const { return m_temporary; }

private:
    void addSource(std::string_view name, void* source, std::int32_t method);
    void checkStoredCopies() const;

    // A stored entry copied raw: its name here, the CRC its source declares, and
    // the source and entry for messages.
    struct StoredCheck {
        std::string name;
        std::uint32_t crc = 0;
        std::string source;
    };

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::shared_ptr<ArchiveCache> m_cache;
    std::time_t m_entryTime;
    struct zip* m_zip = nullptr;
    std::unique_ptr<PartDeflater> m_deflater;
    std::deque<std::string> m_owned;
    std::vector<StoredCheck> m_storedChecks;
    std::string m_rawError; // the first failure of a raw copy, reported by commit()
    bool m_committed = false;
};

} // namespace tavisk
