/*
 * Opens zip packages with libzip, from a file or from bytes in memory, and reads their entries
 * within ReadLimits. SourceFile records a file's size and modification stamp when captured, so
 * ArchiveCache refuses to open a file again once it has changed. ZipArchive::open builds the
 * libzip handle and loadEntries checks every directory entry before any is read; read inflates a
 * whole entry with libdeflate and checks its CRC, falling back to readStreaming through libzip,
 * while verify checks an entry in pieces without keeping it. Inflated bytes of every archive
 * opened through one ArchiveCache add to one shared counter; the cache keeps a most-recently-used
 * list of open archives, and sameContent compares two entries byte by byte.
 */
#include "merge/package/ZipArchive.h"

#include "merge/automation/AutomationError.h"
#include "merge/package/DeflateCheck.h"
#include "merge/package/PartNames.h"

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <system_error>
#include <unordered_set>

namespace tavisk {

namespace {

// Codes with a message of their own are explained here; the rest take libzip's text for the code.
std::string openErrorText(int code)
{
    switch (code) {
    case ZIP_ER_NOENT:
        return "the file does not exist";
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK: {
        zip_error_t error;
        // A zip_error_t is built from the code so zip_error_strerror can word it, then released.
        zip_error_init_with_code(&error, code);
        std::string text = std::string("the file cannot be read (") + zip_error_strerror(&error) + ")";
        zip_error_fini(&error);
        return text;
    }
    case ZIP_ER_NOZIP:
        return "not a valid zip package: the end of its central directory is missing (a truncated file, or not a presentation)";
    case ZIP_ER_INCONS:
        return "the zip package is corrupt: its central directory does not match its entries";
    case ZIP_ER_MULTIDISK:
        return "the zip package is split over several disks, which presentations never are";
    case ZIP_ER_MEMORY:
        return "out of memory while reading the zip directory";
    default: {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = std::string("the zip package cannot be opened (") + zip_error_strerror(&error) + ")";
        zip_error_fini(&error);
        return text;
    }
    }
}

} // namespace

FileStamp portableFileStamp(const std::filesystem::path& path, std::error_code& error)
{
    FileStamp stamp;
    // On failure the caller learns it through `error` and the stamp is returned partly filled.
    stamp.size = std::filesystem::file_size(path, error);
    if (error)
        return stamp;
    const auto modified = std::filesystem::last_write_time(path, error);
    // Nanoseconds since the file clock's epoch; stamps are only compared for equality, so the
    // epoch does not matter.
    stamp.modified = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    return stamp;
}

std::shared_ptr<const SourceFile> SourceFile::capture(const std::filesystem::path& path, std::shared_ptr<void> keepAlive,
                                                      FileStampReader stamps)
{
    auto file = std::make_shared<SourceFile>();
    file->path = path;
    file->keepAlive = std::move(keepAlive);
    // Without a reader of its own, the file is stamped with portableFileStamp.
    file->stamps = stamps ? stamps : portableFileStamp;
    std::error_code ec;
    // This stamp is what unchanged() compares against later.
    file->stamp = file->stamps(path, ec);
    if (ec)
        throw AutomationError(ec == std::errc::no_such_file_or_directory ? "the file does not exist"
                                                                          : "the file cannot be read (" + ec.message() + ")",
                              path.string());
    return file;
}

std::shared_ptr<const SourceFile> SourceFile::inMemory(std::string bytes, std::filesystem::path name)
{
    auto file = std::make_shared<SourceFile>();
    file->path = std::move(name);
    // Only the size is recorded and no stamp reader is set: unchanged() returns before it would
    // use one.
    file->stamp.size = bytes.size();
    file->bytes = std::make_shared<const std::string>(std::move(bytes));
    return file;
}

bool SourceFile::unchanged() const
{
    // Bytes held in memory cannot change under the merge.
    if (bytes)
        return true;
    std::error_code ec;
    const FileStamp now = stamps(path, ec);
    // A stamp that cannot be read counts as a change.
    return !ec && now == stamp;
}

std::shared_ptr<ZipArchive> ZipArchive::open(std::shared_ptr<const SourceFile> file, const ReadLimits& limits,
                                             std::shared_ptr<std::atomic<std::uint64_t>> inflated)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = nullptr;
    if (file->bytes)
        source = zip_source_buffer_create(file->bytes->data(), file->bytes->size(), 0, &error);
    else
#ifdef _WIN32
        // By its UTF-16 name, as Windows keeps it, not through a narrow name.
        source = zip_source_win32w_create(file->path.c_str(), 0, -1, &error);
#else
        source = zip_source_file_create(file->path.c_str(), 0, -1, &error);
#endif
    zip_t* handle = nullptr;
    if (source) {
        // On success the handle owns the source; on failure the source is still this function's
        // and is freed here.
        handle = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!handle)
            zip_source_free(source);
    }
    // The code is read before zip_error_fini releases the error.
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (!handle)
        throw AutomationError(openErrorText(code), file->path.string());
    if (!inflated)
        inflated = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<ZipArchive> archive(new ZipArchive(std::move(file), handle, limits, std::move(inflated)));
    // Entries are loaded and checked before the archive is handed out, so find and read see only
    // entries that passed.
    archive->loadEntries();
    return archive;
}

ZipArchive::ZipArchive(std::shared_ptr<const SourceFile> file, zip_t* handle, ReadLimits limits,
                       std::shared_ptr<std::atomic<std::uint64_t>> inflated)
    : m_file(std::move(file))
    , m_zip(handle)
    , m_limits(limits)
    , m_inflated(std::move(inflated))
{
}

void ZipArchive::countInflated(std::uint64_t bytes, const std::string& part) const
{
    // fetch_add returns the total before this call. With a limit of 4 GiB and 3.9 GiB counted, 200
    // MiB more throws; the counter keeps the added bytes. The limit is shown in whole GiB, rounded
    // down.
    if (m_inflated->fetch_add(bytes) + bytes > m_limits.maxInflatedJob)
        throw AutomationError("inflates past the " + std::to_string(m_limits.maxInflatedJob >> 30)
                                  + " GiB that one merge may read into memory",
                              m_file->path.string(), part);
}

ZipArchive::~ZipArchive()
{
    // The archive is read-only, so it is discarded rather than closed with a write.
    if (m_zip)
        zip_discard(m_zip);
}

void ZipArchive::loadEntries()
{
    const std::string path = m_file->path.string();
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    if (count < 0)
        throw AutomationError("the zip directory cannot be read", path);
    // Checked before reserve, so a directory claiming a huge count cannot force a huge allocation.
    if (static_cast<std::uint64_t>(count) > m_limits.maxEntries)
        throw AutomationError("the package has " + std::to_string(count) + " entries, more than the limit of "
                                  + std::to_string(m_limits.maxEntries),
                              path);

    // Names are folded so "a.xml" and "A.XML" count as the same entry.
    std::unordered_set<std::string> folded;
    std::uint64_t total = 0;
    m_entries.reserve(static_cast<std::size_t>(count));
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            throw AutomationError("zip entry " + std::to_string(i) + " cannot be read", path);
        const std::string name = st.name;
        if (auto problem = PartNames::zipNameProblem(name))
            throw AutomationError("refused zip entry \"" + name + "\": " + *problem, path);
        // Directory entries are kept apart and left out of the duplicate check and the size
        // totals.
        if (name.back() == '/') {
            m_directories.push_back(name); // carries no part
            continue;
        }
        if (!folded.insert(PartNames::fold(name)).second)
            throw AutomationError("the zip entry \"" + name + "\" occurs twice (names are compared without letter case)", path);
        // Only checked when libzip reports an encryption method for the entry.
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            throw AutomationError("the zip entry \"" + name + "\" is encrypted", path);
        if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
            throw AutomationError("the zip entry \"" + name + "\" uses compression method " + std::to_string(st.comp_method)
                                      + ", which presentations do not use",
                                  path);
        // These are the sizes the directory declares; read and verify later hold the data to them.
        if (st.size > m_limits.maxEntrySize)
            throw AutomationError("the zip entry \"" + name + "\" declares " + std::to_string(st.size)
                                      + " bytes, more than the limit of " + std::to_string(m_limits.maxEntrySize),
                                  path);
        // The running total of declared sizes across the entries loaded so far.
        total += st.size;
        if (total > m_limits.maxTotalSize)
            throw AutomationError("the package declares more than " + std::to_string(m_limits.maxTotalSize)
                                      + " bytes in all, more than the limit",
                                  path);
        ZipEntryInfo info;
        info.name = name;
        info.index = i;
        info.size = st.size;
        info.compressedSize = st.comp_size;
        info.method = st.comp_method;
        info.crc = st.crc;
        info.modified = st.mtime;
        // The map stores positions rather than pointers because push_back may move the vector's
        // elements.
        m_byName.emplace(name, m_entries.size());
        m_entries.push_back(std::move(info));
    }
}

const ZipEntryInfo* ZipArchive::find(std::string_view name) const
{
    // A std::string is built for each look-up because the map is keyed by std::string.
    auto it = m_byName.find(std::string(name));
    return it == m_byName.end() ? nullptr : &m_entries[it->second];
}

namespace {

// What inflating and checking entries keep from one entry to the next (a
// decompressor, a check, a buffer), lent to one caller at a time and taken
// back for the next, whatever thread it runs on. Not thread_local objects:
// with the emulated thread-local storage of the Windows toolchain, a thread's
// variables are freed before their destructors run when the thread ends, and
// the destructors then work on freed memory (a crash on a merge thread's end,
// or a program that never exits after main() returns).
template <typename T>
class ReusePool {
public:
    // The deleter of a Lease: it hands the item back to its pool instead of deleting it.
    struct Return {
        ReusePool* pool;
        void operator()(T* item) const { pool->give(std::unique_ptr<T>(item)); }
    };
    using Lease = std::unique_ptr<T, Return>;

    // The lock is held only to pop an item; a new one is allocated outside it.
    Lease take()
    {
        std::unique_ptr<T> item;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_free.empty()) {
                item = std::move(m_free.back());
                m_free.pop_back();
            }
        }
        if (!item)
            item = std::make_unique<T>();
        // Ownership passes to the Lease, whose deleter gives the item back when the lease ends.
        return Lease(item.release(), Return{this});
    }

private:
    void give(std::unique_ptr<T> item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(std::move(item));
    }

    std::mutex m_mutex;
    std::vector<std::unique_ptr<T>> m_free;
};

// The pools live as long as the program: a thread may still give back what
// it holds while static objects are destroyed.
template <typename T>
ReusePool<T>& poolOf()
{
    static auto* pool = new ReusePool<T>;
    return *pool;
}

struct Decompressor {
    // If allocation fails this stays null; read then finds no decompressor and streams the entry
    // through libzip.
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    ~Decompressor()
    {
        if (decompressor)
            libdeflate_free_decompressor(decompressor);
    }
};

} // namespace

std::string ZipArchive::read(const ZipEntryInfo& entry) const
{
    // A stored entry, or a deflated one whose sizes pass the limits, is read
    // whole from its bytes in the archive and inflated into a buffer of the
    // size its header declares; the header cannot make it larger than the
    // limits allow, and the CRC is checked here.
    const bool stored = entry.method == ZIP_CM_STORE;
    ReusePool<Decompressor>::Lease lease;
    libdeflate_decompressor* decompressor = nullptr;
    // A deflated entry with no compressed bytes, or with more than the per-part limit, is streamed
    // instead, and readStreaming enforces the limit as it inflates.
    if (entry.method == ZIP_CM_DEFLATE && entry.compressedSize > 0 && entry.compressedSize <= m_limits.maxInflatedPart) {
        lease = poolOf<Decompressor>().take();
        decompressor = lease->decompressor;
    }
    if (!stored && !decompressor)
        return readStreaming(entry);

    const std::string path = m_file->path.string();
    const std::string part = PartNames::fromZipName(entry.name);
    // Absolute limits only: real parts compress very well (a table slide of a
    // megabyte deflates 150:1), so no ratio can tell a bomb from them.
    if (entry.size > m_limits.maxInflatedPart)
        throw AutomationError("inflates to more than " + std::to_string(m_limits.maxInflatedPart)
                                  + " bytes, more than the limit",
                              path, part);
    // Counted before any byte is read, so a job past its limit stops before the allocation.
    countInflated(entry.size, part);
    // A stored entry's data is its raw bytes, so its two declared sizes must agree.
    if (stored && entry.compressedSize != entry.size)
        throw AutomationError("is corrupt (checksum or length mismatch)", path, part);

    // The raw bytes are read in a loop because a read may return fewer bytes than asked for; 0
    // means the entry ended early.
    std::string compressed(static_cast<std::size_t>(entry.compressedSize), '\0');
    {
        const auto bytes = rawStream(entry);
        std::size_t got = 0;
        while (got < compressed.size()) {
            const std::size_t more = bytes->read(compressed.data() + got, compressed.size() - got);
            if (more == 0)
                throw AutomationError("is corrupt (checksum or length mismatch)", path, part);
            got += more;
        }
    }
    std::string data;
    if (stored) {
        data = std::move(compressed);
    } else {
        data.assign(static_cast<std::size_t>(entry.size), '\0');
        // With no actual-size pointer given, libdeflate succeeds only when the data inflates to
        // exactly entry.size bytes; shorter or longer output gives a result other than success.
        const libdeflate_result result = libdeflate_deflate_decompress(decompressor, compressed.data(), compressed.size(),
                                                                        data.data(), data.size(), nullptr);
        if (result == LIBDEFLATE_BAD_DATA)
            throw AutomationError("is corrupt: Compressed data invalid", path, part);
        if (result != LIBDEFLATE_SUCCESS)
            throw AutomationError("is corrupt (checksum or length mismatch)", path, part);
    }
    // The CRC is checked for both methods, here with libdeflate's CRC-32.
    if (libdeflate_crc32(0, data.data(), data.size()) != entry.crc)
        throw AutomationError("is corrupt (checksum or length mismatch)", path, part);
    return data;
}

std::string ZipArchive::readStreaming(const ZipEntryInfo& entry) const
{
    const std::string path = m_file->path.string();
    const std::string part = PartNames::fromZipName(entry.name);
    zip_file_t* file = zip_fopen_index(m_zip, entry.index, 0);
    if (!file)
        throw AutomationError(std::string("cannot be read: ") + zip_strerror(m_zip), path, part);
    std::string data;
    // The reservation is capped at the limit, so a declared size cannot reserve more than a part
    // may take.
    data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(entry.size, m_limits.maxInflatedPart)));
    char buffer[64 * 1024];
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
        if (got < 0) {
            std::string reason = zip_file_strerror(file);
            zip_fclose(file);
            throw AutomationError("is corrupt: " + reason, path, part);
        }
        if (got == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(got));
        // Checked after each append, so the string exceeds the limit by at most one 64 KiB buffer
        // before the throw.
        if (data.size() > m_limits.maxInflatedPart) {
            zip_fclose(file);
            throw AutomationError("inflates to more than " + std::to_string(m_limits.maxInflatedPart)
                                      + " bytes, more than the limit",
                                  path, part);
        }
        // countInflated throws when the job limit is passed; the file is closed first so the
        // handle is not lost.
        try {
            countInflated(static_cast<std::uint64_t>(got), part);
        } catch (...) {
            zip_fclose(file);
            throw;
        }
    }
    // libzip reports on closing a fault it found in the entry, such as a CRC mismatch.
    if (zip_fclose(file) != 0)
        throw AutomationError("is corrupt (checksum or length mismatch)", path, part);
    return data;
}

namespace {

class LibzipEntryStream final : public EntryStream {
public:
    LibzipEntryStream(zip_file_t* file, std::string path, std::string part)
        : m_file(file)
        , m_path(std::move(path))
        , m_part(std::move(part))
    {
    }
    // The stream owns the libzip file and closes it when destroyed.
    ~LibzipEntryStream() override { zip_fclose(m_file); }

    std::size_t read(char* buffer, std::size_t size) override
    {
        const zip_int64_t got = zip_fread(m_file, buffer, size);
        if (got < 0)
            throw AutomationError(std::string("is corrupt: ") + zip_file_strerror(m_file), m_path, m_part);
        // 0 marks the end of the entry.
        return static_cast<std::size_t>(got);
    }

private:
    zip_file_t* m_file;
    std::string m_path;
    std::string m_part;
};

// The bytes of an entry as the archive holds them. libzip checks the CRC of a
// stored entry read whole, with zlib's slower CRC; a stored entry is therefore
// read as two byte ranges, which libzip reads without a check.
class RawEntryStream final : public EntryStream {
public:
    RawEntryStream(zip_t* handle, const ZipEntryInfo& entry, std::string path, std::string part)
        : m_path(std::move(path))
        , m_part(std::move(part))
    {
        // A stored entry of 10 bytes becomes range 0 with bytes 0 to 8 and range 1 with byte 9; a
        // stored entry of 0 or 1 byte goes through the path below.
        if (entry.method == ZIP_CM_STORE && entry.size >= 2) {
            const auto last = static_cast<zip_int64_t>(entry.size - 1);
            m_ranges[0] = zip_source_zip(handle, handle, entry.index, 0, 0, last);
            // The second range is created only once the first exists.
            m_ranges[1] = m_ranges[0] ? zip_source_zip(handle, handle, entry.index, 0, entry.size - 1, 1) : nullptr;
            // Only the first range is opened now; the second is opened when the first is used up.
            if (!m_ranges[1] || zip_source_open(m_ranges[0]) < 0)
                fail(zip_strerror(handle));
            return;
        }
        // ZIP_FL_COMPRESSED gives the bytes as stored in the archive, deflated data without
        // inflating it.
        m_file = zip_fopen_index(handle, entry.index, ZIP_FL_COMPRESSED);
        if (!m_file)
            fail(zip_strerror(handle));
    }

    ~RawEntryStream() override { release(); }

    std::size_t read(char* buffer, std::size_t size) override
    {
        if (m_file) {
            const zip_int64_t got = zip_fread(m_file, buffer, size);
            if (got < 0)
                fail(zip_file_strerror(m_file));
            return static_cast<std::size_t>(got);
        }
        // Reads the current range until it returns 0, closes it and opens the next; after both,
        // every read returns 0.
        while (m_range < 2) {
            zip_source_t* source = m_ranges[m_range];
            const zip_int64_t got = zip_source_read(source, buffer, size);
            if (got < 0)
                fail(zip_error_strerror(zip_source_error(source)));
            if (got > 0)
                return static_cast<std::size_t>(got);
            zip_source_close(source);
            // When the second range cannot be opened, m_range goes to 2 so no later read touches
            // it.
            if (++m_range < 2 && zip_source_open(m_ranges[m_range]) < 0) {
                m_range = 2;
                fail(zip_error_strerror(zip_source_error(m_ranges[1])));
            }
        }
        return 0;
    }

private:
    void release()
    {
        if (m_file)
            zip_fclose(m_file);
        m_file = nullptr;
        for (zip_source_t*& source : m_ranges) {
            zip_source_free(source); // closes it when open
            source = nullptr;
        }
    }

    [[noreturn]] void fail(const std::string& reason)
    {
        // The message is built before release because `reason` may come from libzip state that
        // release frees.
        std::string text = "cannot be read: " + reason;
        release();
        throw AutomationError(std::move(text), m_path, m_part);
    }

    zip_file_t* m_file = nullptr;
    zip_source_t* m_ranges[2] = {nullptr, nullptr};
    int m_range = 0; // the range being read; 2 when both are done
    std::string m_path;
    std::string m_part;
};

} // namespace

void ZipArchive::verify(const ZipEntryInfo& entry) const
{
    const std::string path = m_file->path.string();
    const std::string part = PartNames::fromZipName(entry.name);
    const bool stored = entry.method == ZIP_CM_STORE;
    if (stored && entry.compressedSize != entry.size)
        throw AutomationError("is corrupt: its headers declare " + std::to_string(entry.size) + " bytes stored in "
                                  + std::to_string(entry.compressedSize),
                              path, part);
    // The bytes as the archive holds them, in pieces of at most a mebibyte;
    // deflated ones are inflated as they come and dropped.
    constexpr std::size_t piece = std::size_t{1} << 20;
    struct Tools {
        std::unique_ptr<DeflateCheck> check;
        std::vector<char> buffer;
    };
    // Taken from a pool so the check and the buffer are reused from one entry to the next; the
    // lease gives them back when verify returns or throws.
    const auto tools = poolOf<Tools>().take();
    std::unique_ptr<DeflateCheck>& check = tools->check;
    std::vector<char>& buffer = tools->buffer;
    if (!stored) {
        if (!check)
            check = std::make_unique<DeflateCheck>();
        // Restarted for each entry with its declared compressed size, size and CRC.
        check->start(entry.compressedSize, entry.size, entry.crc);
    }
    buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(entry.compressedSize, 1), piece)));
    const auto bytes = rawStream(entry);
    std::uint64_t left = entry.compressedSize;
    std::uint32_t crc = 0;
    std::string problem;
    // An empty deflated entry is still passed to the check once, so the check judges an empty
    // stream.
    if (!stored && left == 0)
        problem = check->add(buffer.data(), 0);
    while (left > 0 && problem.empty()) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        std::size_t got = 0;
        while (got < wanted) {
            const std::size_t more = bytes->read(buffer.data() + got, wanted - got);
            // The archive holds fewer bytes than the directory declares.
            if (more == 0)
                throw AutomationError("cannot be read: it ends early", path, part);
            got += more;
        }
        left -= got;
        // A stored entry's raw bytes are its data, so its CRC is taken over them directly.
        if (stored)
            crc = libdeflate_crc32(crc, buffer.data(), got);
        else
            problem = check->add(buffer.data(), got);
    }
    if (stored && crc != entry.crc)
        problem = "CRC error: its data does not have the CRC-32 its headers declare";
    if (!problem.empty())
        throw AutomationError("is corrupt: " + problem, path, part);
}

std::unique_ptr<EntryStream> ZipArchive::rawStream(const ZipEntryInfo& entry) const
{
    return std::make_unique<RawEntryStream>(m_zip, entry, m_file->path.string(), PartNames::fromZipName(entry.name));
}

std::unique_ptr<EntryStream> ZipArchive::stream(const ZipEntryInfo& entry) const
{
    zip_file_t* file = zip_fopen_index(m_zip, entry.index, 0);
    if (!file)
        throw AutomationError(std::string("cannot be read: ") + zip_strerror(m_zip), m_file->path.string(),
                              PartNames::fromZipName(entry.name));
    return std::make_unique<LibzipEntryStream>(file, m_file->path.string(), PartNames::fromZipName(entry.name));
}

bool sameContent(ArchiveCache& cache, const RawEntry& a, const RawEntry& b)
{
    // Differing sizes or CRCs settle the answer without reading anything.
    if (a.entry.size != b.entry.size || a.entry.crc != b.entry.crc)
        return false;
    // The same entry of the same file is always equal to itself.
    if (a.file == b.file && a.entry.name == b.entry.name)
        return true;
    const std::shared_ptr<ZipArchive> first = cache.open(a.file);
    // Both archives are held here, so an archive the second open pushes out of the cache stays
    // open for the comparison.
    const std::shared_ptr<ZipArchive> second = cache.open(b.file);
    const ZipEntryInfo* entryA = first->find(a.entry.name);
    const ZipEntryInfo* entryB = second->find(b.entry.name);
    if (!entryA || !entryB)
        return false;
    auto streamA = first->stream(*entryA);
    // These streams inflate through libzip, so the data is compared, not how it was compressed.
    auto streamB = second->stream(*entryB);
    std::string bufferA(64 * 1024, '\0');
    std::string bufferB(64 * 1024, '\0');
    for (;;) {
        const std::size_t gotA = streamA->read(bufferA.data(), bufferA.size());
        std::size_t gotB = 0;
        // B is read until it has as many bytes as A just gave; B ending first means it is shorter.
        while (gotB < gotA) {
            const std::size_t more = streamB->read(bufferB.data() + gotB, gotA - gotB);
            if (more == 0)
                return false;
            gotB += more;
        }
        if (gotA == 0)
            return streamB->read(bufferB.data(), 1) == 0;
        if (std::memcmp(bufferA.data(), bufferB.data(), gotA) != 0)
            return false;
    }
}

std::uint32_t crc32(std::string_view bytes)
{
    return libdeflate_crc32(0, bytes.data(), bytes.size());
}

ArchiveCache::ArchiveCache(ReadLimits limits, std::size_t capacity)
    : m_limits(limits)
    , m_capacity(capacity == 0 ? 1 : capacity)
{
}

std::shared_ptr<ZipArchive> ArchiveCache::open(const std::shared_ptr<const SourceFile>& file)
{
    // Found by the identity of the SourceFile object, not by path; a hit moves to the front as the
    // most recently used.
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
        if (it->first == file.get()) {
            m_open.splice(m_open.begin(), m_open, it);
            return m_open.front().second;
        }
    }
    // Checked only when an archive is opened, not when a cached one is returned.
    if (!file->unchanged())
        throw AutomationError("the file was changed or removed while the merge was using it", file->path.string());
    auto archive = ZipArchive::open(file, m_limits, m_inflated);
    m_open.emplace_front(file.get(), archive);
    // The least recently used archives leave from the back; callers still holding one keep it
    // open.
    while (m_open.size() > m_capacity)
        m_open.pop_back();
    return archive;
}

void ArchiveCache::clear()
{
    // Only the cache's references are dropped; the shared inflated-byte counter keeps its total.
    m_open.clear();
}

} // namespace tavisk
