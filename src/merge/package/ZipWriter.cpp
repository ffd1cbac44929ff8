#include "merge/package/ZipWriter.h"

#include "merge/automation/AutomationError.h"

#include <zip.h>
#include <libdeflate.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <system_error>
#include <unordered_map>

namespace tavisk {

// One whole-buffer raw-deflate compressor for every part of an archive, at
// libdeflate's fastest level: the parts are small XML, which even that level
// compresses to a quarter or less.
class PartDeflater {
public:
    // Parts larger than this are left to libzip, which compresses in pieces.
    static constexpr std::size_t maxPart = std::size_t{1} << 30;

    PartDeflater()
        : m_compressor(libdeflate_alloc_compressor(1))
    {
    }
    ~PartDeflater()
    {
        if (m_compressor)
            libdeflate_free_compressor(m_compressor);
    }
    PartDeflater(const PartDeflater&) = delete;
    PartDeflater& operator=(const PartDeflater&) = delete;

    // The deflated bytes as a zip entry holds them; false when that fails.
    bool compress(std::string_view bytes, std::string& out)
    {
        if (!m_compressor || bytes.size() > maxPart)
            return false;
        out.resize(libdeflate_deflate_compress_bound(m_compressor, bytes.size()));
        const std::size_t size = libdeflate_deflate_compress(m_compressor, bytes.data(), bytes.size(), out.data(), out.size());
        if (size == 0)
            return false;
        out.resize(size);
        return true;
    }

private:
    libdeflate_compressor* m_compressor;
};

namespace {

// Feeds the bytes of a part to libzip as a deflated entry with its CRC, so that
// zip_close copies them as they are. The deflated bytes are made when libzip
// first asks for the entry and let go when it has written them.
struct DeflatedBytes {
    std::string_view bytes;
    PartDeflater* deflater = nullptr;
    std::string deflated;
    std::uint64_t deflatedSize = 0;
    std::uint32_t crc = 0;
    bool measured = false;
    std::size_t position = 0;
    zip_error_t error{};

    bool prepare()
    {
        if (!measured || deflated.size() != deflatedSize) {
            if (!deflater->compress(bytes, deflated)) {
                zip_error_set(&error, ZIP_ER_INTERNAL, 0);
                return false;
            }
            deflatedSize = deflated.size();
            crc = libdeflate_crc32(0, bytes.data(), bytes.size());
            measured = true;
        }
        return true;
    }
};

zip_int64_t deflatedBytesCallback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* source = static_cast<DeflatedBytes*>(userdata);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->position = 0;
        return source->prepare() ? 0 : -1;
    case ZIP_SOURCE_READ: {
        const std::size_t left = source->deflated.size() - source->position;
        const std::size_t count = length < left ? static_cast<std::size_t>(length) : left;
        std::memcpy(data, source->deflated.data() + source->position, count);
        source->position += count;
        return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
        std::string().swap(source->deflated);
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source->error);
        if (!st)
            return -1;
        if (!source->measured && !source->prepare())
            return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
        st->size = source->bytes.size();
        st->comp_size = source->deflatedSize;
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = source->crc;
        st->encryption_method = ZIP_EM_NONE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        delete source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Feeds the compressed bytes of an entry of another archive to libzip. The
// source archive is opened through the cache only while libzip copies this
// entry, so the number of open archives stays bounded.
//
// libzip computes the CRC of a stored entry while writing it, and would check
// it once more while reading it whole. A stored entry is therefore read as two
// byte ranges, which libzip reads without a check; ZipWriter::commit compares
// the CRC written with the one the source declares instead.
struct RawEntryReader {
    std::shared_ptr<ArchiveCache> cache;
    RawEntry raw;
    std::string* firstError = nullptr;
    std::shared_ptr<ZipArchive> archive;
    zip_file_t* file = nullptr;
    zip_source_t* ranges[2] = {nullptr, nullptr};
    int range = 0; // the range being read; 2 when both are done
    zip_error_t error{};

    void fail(const std::string& why, int code)
    {
        if (firstError && firstError->empty())
            *firstError = why;
        zip_error_set(&error, code, 0);
    }

    std::string readError(const std::string& reason) const
    {
        return raw.file->path.string() + ": the entry " + raw.entry.name + " cannot be read: " + reason;
    }

    zip_int64_t open()
    {
        try {
            archive = cache->open(raw.file);
        } catch (const AutomationError& e) {
            fail(e.what(), ZIP_ER_OPEN);
            return -1;
        }
        const ZipEntryInfo* entry = archive->find(raw.entry.name);
        if (!entry || entry->crc != raw.entry.crc || entry->compressedSize != raw.entry.compressedSize
            || entry->size != raw.entry.size || entry->method != raw.entry.method) {
            fail(raw.file->path.string() + ": the entry " + raw.entry.name + " changed while the merge was using the file",
                 ZIP_ER_CHANGED);
            archive.reset();
            return -1;
        }
        if (storedInRanges(*entry)) {
            zip_t* handle = archive->handle();
            const auto last = static_cast<zip_int64_t>(entry->size - 1);
            ranges[0] = zip_source_zip(handle, handle, entry->index, 0, 0, last);
            ranges[1] = ranges[0] ? zip_source_zip(handle, handle, entry->index, 0, entry->size - 1, 1) : nullptr;
            range = 0;
            if (!ranges[1] || zip_source_open(ranges[0]) < 0) {
                fail(readError(zip_strerror(handle)), ZIP_ER_READ);
                close();
                return -1;
            }
            return 0;
        }
        file = zip_fopen_index(archive->handle(), entry->index, ZIP_FL_COMPRESSED);
        if (!file) {
            fail(readError(zip_strerror(archive->handle())), ZIP_ER_READ);
            archive.reset();
            return -1;
        }
        return 0;
    }

    zip_int64_t read(void* data, zip_uint64_t length)
    {
        if (!file) {
            while (range < 2) {
                const zip_int64_t got = zip_source_read(ranges[range], data, length);
                if (got < 0) {
                    fail(readError(zip_error_strerror(zip_source_error(ranges[range]))), ZIP_ER_READ);
                    return -1;
                }
                if (got > 0)
                    return got;
                zip_source_close(ranges[range]);
                if (++range < 2 && zip_source_open(ranges[range]) < 0) {
                    fail(readError(zip_error_strerror(zip_source_error(ranges[range]))), ZIP_ER_READ);
                    range = 2;
                    return -1;
                }
            }
            return 0;
        }
        const zip_int64_t got = zip_fread(file, data, length);
        if (got < 0)
            fail(readError(zip_file_strerror(file)), ZIP_ER_READ);
        return got;
    }

    void close()
    {
        if (file)
            zip_fclose(file);
        file = nullptr;
        for (zip_source_t*& source : ranges) {
            zip_source_free(source); // closes it when open
            source = nullptr;
        }
        range = 2;
        archive.reset();
    }

    static bool storedInRanges(const ZipEntryInfo& entry) { return entry.method == ZIP_CM_STORE && entry.size >= 2; }
};

zip_int64_t rawEntryCallback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* reader = static_cast<RawEntryReader*>(userdata);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        return reader->open();
    case ZIP_SOURCE_READ:
        return reader->read(data, length);
    case ZIP_SOURCE_CLOSE:
        reader->close();
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &reader->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
        st->size = reader->raw.entry.size;
        st->comp_size = reader->raw.entry.compressedSize;
        st->comp_method = static_cast<zip_uint16_t>(reader->raw.entry.method);
        st->crc = reader->raw.entry.crc;
        st->encryption_method = ZIP_EM_NONE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&reader->error, data, length);
    case ZIP_SOURCE_FREE:
        reader->close();
        zip_error_fini(&reader->error);
        delete reader;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&reader->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

std::filesystem::path temporaryNameBeside(const std::filesystem::path& target)
{
    std::random_device device;
    std::mt19937 generator(device());
    std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06x", digits(generator));
        std::filesystem::path candidate = target.parent_path() / ("." + target.filename().string() + "." + suffix + ".tmp");
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec))
            return candidate;
    }
    throw AutomationError("no free temporary file name in the output folder", target.string());
}

} // namespace

ZipWriter::ZipWriter(std::filesystem::path target, std::shared_ptr<ArchiveCache> cache, std::time_t entryTime)
    : m_target(std::move(target))
    , m_cache(std::move(cache))
    , m_entryTime(entryTime)
    , m_deflater(std::make_unique<PartDeflater>())
{
    m_temporary = temporaryNameBeside(m_target);
    int code = 0;
    m_zip = zip_open(m_temporary.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!m_zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw AutomationError("cannot write in the output folder (" + why + ")", m_target.string());
    }
}

ZipWriter::~ZipWriter()
{
    if (m_zip)
        zip_discard(m_zip);
    if (!m_committed) {
        std::error_code ec;
        std::filesystem::remove(m_temporary, ec);
    }
}

void ZipWriter::addSource(std::string_view name, void* source, std::int32_t method)
{
    auto* src = static_cast<zip_source_t*>(source);
    const std::string entryName(name);
    const zip_int64_t index = zip_file_add(m_zip, entryName.c_str(), src, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(src);
        throw AutomationError(std::string("cannot add ") + entryName + " (" + zip_strerror(m_zip) + ")", m_target.string());
    }
    const auto idx = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(m_zip, idx, method, 0) != 0 || zip_file_set_mtime(m_zip, idx, m_entryTime, 0) != 0)
        throw AutomationError(std::string("cannot add ") + entryName + " (" + zip_strerror(m_zip) + ")", m_target.string());
}

void ZipWriter::addBorrowed(std::string_view name, std::string_view bytes)
{
    zip_source_t* source = nullptr;
    if (bytes.size() <= PartDeflater::maxPart) {
        auto* deflated = new DeflatedBytes;
        deflated->bytes = bytes;
        deflated->deflater = m_deflater.get();
        zip_error_init(&deflated->error);
        source = zip_source_function(m_zip, deflatedBytesCallback, deflated);
        if (!source) {
            zip_error_fini(&deflated->error);
            delete deflated;
        }
    } else {
        source = zip_source_buffer(m_zip, bytes.data(), bytes.size(), 0);
    }
    if (!source)
        throw AutomationError(std::string("cannot add ") + std::string(name) + " (" + zip_strerror(m_zip) + ")", m_target.string());
    addSource(name, source, ZIP_CM_DEFLATE);
}

void ZipWriter::addOwned(std::string_view name, std::string bytes)
{
    m_owned.push_back(std::move(bytes));
    addBorrowed(name, m_owned.back());
}

void ZipWriter::addRaw(std::string_view name, const RawEntry& entry)
{
    auto* reader = new RawEntryReader;
    reader->cache = m_cache;
    reader->raw = entry;
    reader->firstError = &m_rawError;
    zip_error_init(&reader->error);
    zip_source_t* source = zip_source_function(m_zip, rawEntryCallback, reader);
    if (!source) {
        zip_error_fini(&reader->error);
        delete reader;
        throw AutomationError(std::string("cannot add ") + std::string(name) + " (" + zip_strerror(m_zip) + ")", m_target.string());
    }
    addSource(name, source, entry.entry.method);
    if (RawEntryReader::storedInRanges(entry.entry))
        m_storedChecks.push_back({std::string(name), entry.entry.crc, entry.file->path.string() + ": the entry " + entry.entry.name});
}

// Stored entries were copied without libzip's check of their CRC on reading;
// the CRC it wrote for their bytes must be the one their source declares.
void ZipWriter::checkStoredCopies() const
{
    if (m_storedChecks.empty())
        return;
    int code = 0;
    zip_t* written = zip_open(m_temporary.c_str(), ZIP_RDONLY, &code);
    if (!written)
        throw AutomationError("cannot be written: the written file cannot be read back", m_target.string());
    std::unordered_map<std::string, std::uint32_t> crcs;
    const zip_int64_t count = zip_get_num_entries(written, 0);
    crcs.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(written, static_cast<zip_uint64_t>(i), 0, &st) == 0 && (st.valid & ZIP_STAT_NAME)
            && (st.valid & ZIP_STAT_CRC))
            crcs.emplace(st.name, st.crc);
    }
    zip_discard(written);
    std::string problem;
    for (const StoredCheck& check : m_storedChecks) {
        const auto it = crcs.find(check.name);
        if (it == crcs.end()) {
            problem = check.source + " is missing from the written file";
            break;
        }
        if (it->second != check.crc) {
            problem = check.source + " cannot be read: CRC error";
            break;
        }
    }
    if (!problem.empty())
        throw AutomationError("cannot be written: " + problem, m_target.string());
}

void ZipWriter::commit()
{
    if (zip_close(m_zip) != 0) {
        std::string why = m_rawError.empty() ? std::string(zip_strerror(m_zip)) : m_rawError;
        zip_discard(m_zip);
        m_zip = nullptr;
        throw AutomationError("cannot be written: " + why, m_target.string());
    }
    m_zip = nullptr;
    checkStoredCopies();
    std::error_code ec;
    std::filesystem::rename(m_temporary, m_target, ec);
    if (ec)
        throw AutomationError("cannot be replaced (" + ec.message() + ")", m_target.string());
    m_committed = true;
}

} // namespace tavisk
