#include "merge/package/ZipWriter.h"

#include "merge/automation/AutomationError.h"
#include "merge/package/DeflateCheck.h"
#include "merge/package/PartNames.h"
#include "output/OutputFile.h"

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

// zlib's crc32, for every caller in the process: a definition in the program
// takes precedence over the shared zlib's, so libzip, which computes the CRC of
// every stored entry it writes, gets libdeflate's CRC-32. It is the same CRC,
// computed several times faster.
extern "C" unsigned long crc32(unsigned long crc, const unsigned char* buf, unsigned int len)
{
    if (!buf)
        return 0;
    return libdeflate_crc32(static_cast<std::uint32_t>(crc), buf, len);
}

namespace tavisk {

namespace {

// Results of the compressor waiting for the writer stay below this many bytes
// (plus one part), so a job of large parts never holds them all at once.
constexpr std::size_t deflatedAhead = std::size_t{32} << 20;
// Raw copies are read from their source in pieces of this size, and the
// archive goes out to its file in pieces of this size.
constexpr std::size_t readPiece = std::size_t{1} << 20;
constexpr std::size_t writePiece = std::size_t{1} << 20;

// One whole-buffer raw-deflate compressor, at libdeflate's fastest level: the
// parts are small XML, which even that level compresses to a quarter or less.
class PartDeflater {
public:
    // Larger parts are left to libzip, which deflates in pieces.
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
        m_scratch.resize(libdeflate_deflate_compress_bound(m_compressor, bytes.size()));
        const std::size_t size =
            libdeflate_deflate_compress(m_compressor, bytes.data(), bytes.size(), m_scratch.data(), m_scratch.size());
        if (size == 0)
            return false;
        out.assign(m_scratch.data(), size);
        if (m_scratch.size() > (std::size_t{8} << 20))
            std::string().swap(m_scratch);
        return true;
    }

private:
    libdeflate_compressor* m_compressor;
    std::string m_scratch;
};

struct DeflatedPart {
    std::string bytes;
    std::uint32_t crc = 0;
    bool deflated = false; // else libzip gets the part as it is and deflates it
};

DeflatedPart deflatePart(PartDeflater& deflater, std::string_view part)
{
    DeflatedPart result;
    result.crc = libdeflate_crc32(0, part.data(), part.size());
    result.deflated = deflater.compress(part, result.bytes);
    return result;
}

} // namespace

// Deflates the parts handed to it, in the order they come, on a thread of its
// own: from the first part added, so that the compressing overlaps the rest of
// the caller's work and the writer's raw copies. Results wait for the writer
// up to about `deflatedAhead` bytes. They depend on the parts alone, never on
// the timing of the two threads.
class DeflateAhead {
public:
    DeflateAhead() = default;

    ~DeflateAhead()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    DeflateAhead(const DeflateAhead&) = delete;
    DeflateAhead& operator=(const DeflateAhead&) = delete;

    // `part` must stay alive and unchanged until it is taken.
    void submit(std::size_t index, std::string_view part)
    {
        if (!m_started) {
            m_started = true;
            try {
                m_thread = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                m_inline = std::make_unique<PartDeflater>(); // no thread to be had: deflate when taken
            }
        }
        if (m_inline) {
            m_waiting.emplace_back(index, part);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_waiting.emplace_back(index, part);
        }
        m_changed.notify_all();
    }

    // The part submitted as `index`; parts are taken in the order they came.
    DeflatedPart take(std::size_t index)
    {
        if (m_inline) {
            const std::string_view part = m_waiting.front().second;
            m_waiting.pop_front();
            return deflatePart(*m_inline, part);
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_done.count(index) > 0; });
        auto node = m_done.extract(index);
        m_ahead -= node.mapped().part.bytes.size();
        lock.unlock();
        m_changed.notify_all();
        if (node.mapped().error)
            std::rethrow_exception(node.mapped().error);
        return std::move(node.mapped().part);
    }

private:
    struct Slot {
        DeflatedPart part;
        std::exception_ptr error;
    };

    void run()
    {
        std::unique_ptr<PartDeflater> deflater;
        for (;;) {
            std::pair<std::size_t, std::string_view> next;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || (!m_waiting.empty() && m_ahead < deflatedAhead); });
                if (m_stop)
                    return;
                next = m_waiting.front();
                m_waiting.pop_front();
            }
            Slot slot;
            try {
                if (!deflater)
                    deflater = std::make_unique<PartDeflater>();
                slot.part = deflatePart(*deflater, next.second);
            } catch (...) {
                slot.error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_ahead += slot.part.bytes.size();
                m_done.emplace(next.first, std::move(slot));
            }
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<std::size_t, std::string_view>> m_waiting;
    std::unordered_map<std::size_t, Slot> m_done;
    std::size_t m_ahead = 0;
    bool m_stop = false;
    bool m_started = false;
    std::unique_ptr<PartDeflater> m_inline;
    std::thread m_thread;
};

namespace {

std::string lastErrorText()
{
    return std::error_code(errno, std::generic_category()).message();
}

// What an entry's source tells libzip before it is read: the sizes, the
// method and the CRC, so that libzip copies the bytes as they come, and the
// entry's time.
zip_int64_t describeEntry(void* data, zip_uint64_t length, zip_error_t* error, std::uint64_t size,
                          std::uint64_t compressedSize, std::int32_t method, std::uint32_t crc, std::time_t time)
{
    auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, error);
    if (!st)
        return -1;
    zip_stat_init(st);
    st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD
                | ZIP_STAT_MTIME;
    st->size = size;
    st->comp_size = compressedSize;
    st->comp_method = static_cast<zip_uint16_t>(method);
    st->crc = crc;
    st->encryption_method = ZIP_EM_NONE;
    st->mtime = time;
    return sizeof(zip_stat_t);
}

// The commands an entry's source answers alike, whatever it reads.
template <class Source>
zip_int64_t entrySourceCommand(Source* source, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    switch (command) {
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        source->close();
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

} // namespace

// The file libzip writes the archive into: our temporary file, with a buffer
// of our own. libzip goes back to each local header once the entry's data is
// written; a header still in the buffer is rewritten there, without a seek of
// the file. Or a string in memory, written straight.
class ZipWriter::Output {
public:
    Output(std::FILE* file, ZipWriter& writer)
        : m_file(file)
        , m_writer(writer)
        , m_buffer(new char[writePiece])
    {
        zip_error_init(&m_error);
    }

    Output(std::string& memory, ZipWriter& writer)
        : m_file(nullptr)
        , m_memory(&memory)
        , m_writer(writer)
    {
        m_memory->clear();
        zip_error_init(&m_error);
    }

    ~Output()
    {
        if (m_file)
            std::fclose(m_file);
        zip_error_fini(&m_error);
    }

    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Closes the file; false when what was written may not all be there.
    bool close()
    {
        if (m_memory)
            return true;
        std::FILE* file = std::exchange(m_file, nullptr);
        errno = 0;
        if (std::fclose(file) != 0) {
            m_writer.noteFailure(errno != 0 ? lastErrorText() : "the file cannot be closed");
            return false;
        }
        return true;
    }

    // libzip found nothing to write.
    bool removed() const { return m_removed; }

    static zip_int64_t callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto* out = static_cast<Output*>(userdata);
        switch (command) {
        case ZIP_SOURCE_STAT:
            // A new archive: nothing to read.
            zip_error_set(&out->m_error, ZIP_ER_READ, ENOENT);
            return -1;
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE: // the writer removes the file
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
            zip_error_set(&out->m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        case ZIP_SOURCE_WRITE:
            return out->write(data, length) ? static_cast<zip_int64_t>(length) : -1;
        case ZIP_SOURCE_SEEK_WRITE: {
            const zip_int64_t to = zip_source_seek_compute_offset(out->m_position, out->m_size, data, length, &out->m_error);
            if (to < 0)
                return -1;
            out->m_position = static_cast<std::uint64_t>(to);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return static_cast<zip_int64_t>(out->m_position);
        case ZIP_SOURCE_COMMIT_WRITE:
            return out->flush() ? 0 : -1;
        case ZIP_SOURCE_REMOVE:
            out->m_removed = true;
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&out->m_error, data, length);
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE | zip_source_make_command_bitmap(ZIP_SOURCE_WRITE, -1);
        default:
            zip_error_set(&out->m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

private:
    // Writes at the current position: into the buffer while the bytes fall in
    // or right after what it holds, else through to the file.
    bool write(const void* data, std::size_t size)
    {
        if (m_memory) {
            const auto at = static_cast<std::size_t>(m_position);
            if (at + size > m_memory->size())
                m_memory->resize(at + size);
            std::memcpy(m_memory->data() + at, data, size);
            advance(size);
            return true;
        }
        const bool inBuffer = m_position >= m_bufferStart && m_position <= m_bufferStart + m_used
                              && m_position - m_bufferStart + size <= writePiece;
        if (!inBuffer) {
            if (!flush())
                return false;
            m_bufferStart = m_position;
            if (size >= writePiece) {
                if (!put(m_position, data, size))
                    return false;
                advance(size);
                return true;
            }
        }
        const std::size_t at = static_cast<std::size_t>(m_position - m_bufferStart);
        std::memcpy(m_buffer.get() + at, data, size);
        m_used = std::max(m_used, at + size);
        advance(size);
        return true;
    }

    void advance(std::size_t size)
    {
        m_position += size;
        m_size = std::max(m_size, m_position);
    }

    bool flush()
    {
        if (m_used == 0)
            return true;
        const bool written = put(m_bufferStart, m_buffer.get(), m_used);
        m_used = 0;
        return written;
    }

    bool put(std::uint64_t offset, const void* data, std::size_t size)
    {
        errno = 0;
        if (offset != m_filePosition
            && (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max())
                || std::fseek(m_file, static_cast<long>(offset), SEEK_SET) != 0)) {
            return fail(ZIP_ER_SEEK, "the file cannot be positioned");
        }
        m_filePosition = offset;
        if (std::fwrite(data, 1, size, m_file) != size)
            return fail(ZIP_ER_WRITE, "the data could not be written");
        m_filePosition += size;
        return true;
    }

    bool fail(int code, const char* orElse)
    {
        const int system = errno;
        m_writer.noteFailure(system != 0 ? lastErrorText() : orElse);
        zip_error_set(&m_error, code, system);
        return false;
    }

    std::FILE* m_file;
    std::string* m_memory = nullptr; // instead of the file
    ZipWriter& m_writer;
    std::unique_ptr<char[]> m_buffer; // writePiece bytes
    std::uint64_t m_bufferStart = 0; // where the buffer's bytes go in the file
    std::size_t m_used = 0;
    std::uint64_t m_position = 0;
    std::uint64_t m_size = 0;
    std::uint64_t m_filePosition = 0;
    bool m_removed = false;
    zip_error_t m_error;
};

// A part given as bytes, as libzip reads it: deflated on the compressor's
// thread, taken from there when libzip first asks for the entry, and let go
// once libzip has written it.
struct ZipWriter::PartSource {
    ZipWriter* writer = nullptr;
    std::string_view bytes;
    std::size_t part = 0;
    bool taken = false;
    DeflatedPart deflated;
    std::uint64_t deflatedSize = 0;
    std::size_t position = 0;
    zip_error_t error{};

    bool take()
    {
        if (taken)
            return true;
        try {
            deflated = writer->m_deflating->take(part);
        } catch (const std::exception& e) {
            writer->noteFailure(e.what());
            zip_error_set(&error, ZIP_ER_MEMORY, 0);
            return false;
        }
        taken = true;
        deflatedSize = deflated.bytes.size();
        return true;
    }

    std::string_view data() const { return deflated.deflated ? std::string_view(deflated.bytes) : bytes; }

    // libzip has written the part; only the sizes and the CRC are asked for now.
    void close() { std::string().swap(deflated.bytes); }

    static zip_int64_t callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto* source = static_cast<PartSource*>(userdata);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            source->position = 0;
            return source->take() ? 0 : -1;
        case ZIP_SOURCE_READ: {
            const std::string_view from = source->data();
            const std::size_t count = static_cast<std::size_t>(std::min<zip_uint64_t>(length, from.size() - source->position));
            std::memcpy(data, from.data() + source->position, count);
            source->position += count;
            return static_cast<zip_int64_t>(count);
        }
        case ZIP_SOURCE_CLOSE:
            source->close();
            return 0;
        case ZIP_SOURCE_STAT:
            if (!source->take())
                return -1;
            return describeEntry(data, length, &source->error, source->bytes.size(),
                                 source->deflated.deflated ? source->deflatedSize : source->bytes.size(),
                                 source->deflated.deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, source->deflated.crc,
                                 source->writer->m_entryTime);
        default:
            return entrySourceCommand(source, data, length, command);
        }
    }
};

// An entry of another archive, as libzip reads it: its compressed bytes, read
// from the source archive in large pieces. The source archive is opened
// through the cache only while libzip copies this entry, so the number of
// open archives stays bounded.
struct ZipWriter::RawSource {
    ZipWriter* writer = nullptr;
    RawEntry raw;
    std::shared_ptr<ZipArchive> archive;
    const ZipEntryInfo* found = nullptr;
    std::unique_ptr<EntryStream> stream;
    std::uint64_t left = 0;  // bytes still to read from the source
    std::size_t start = 0;   // what the read buffer holds for libzip
    std::size_t end = 0;
    std::uint32_t crc = 0;   // of the bytes of a stored entry read so far
    zip_error_t error{};

    std::string describe() const { return raw.file->path.string() + ": the part " + PartNames::fromZipName(raw.entry.name); }

    bool deflated() const { return raw.entry.method == ZIP_CM_DEFLATE; }

    zip_int64_t fail(const std::string& why, int code)
    {
        writer->noteFailure(why);
        zip_error_set(&error, code, 0);
        return -1;
    }

    zip_int64_t open()
    {
        if (!writer->sourceUnchanged(raw.file)) {
            zip_error_set(&error, ZIP_ER_CHANGED, 0);
            return -1;
        }
        try {
            archive = writer->m_cache->open(raw.file);
        } catch (const AutomationError& e) {
            return fail(e.what(), ZIP_ER_OPEN);
        }
        found = archive->find(raw.entry.name);
        if (!found || found->crc != raw.entry.crc || found->compressedSize != raw.entry.compressedSize
            || found->size != raw.entry.size || found->method != raw.entry.method) {
            archive.reset();
            return fail(describe() + " changed while the merge was using the file", ZIP_ER_CHANGED);
        }
        if (raw.entry.method == ZIP_CM_STORE && raw.entry.compressedSize != raw.entry.size) {
            archive.reset();
            return fail(describe() + " is corrupt: its headers declare " + std::to_string(raw.entry.size)
                            + " bytes stored in " + std::to_string(raw.entry.compressedSize),
                        ZIP_ER_INCONS);
        }
        left = found->compressedSize;
        start = end = 0;
        crc = 0;
        if (deflated()) {
            std::unique_ptr<DeflateCheck>& check = writer->m_deflateCheck;
            if (!check)
                check = std::make_unique<DeflateCheck>();
            check->start(raw.entry.compressedSize, raw.entry.size, raw.entry.crc);
            if (left == 0) {
                const char nothing = 0;
                if (std::string problem = check->add(&nothing, 0); !problem.empty()) {
                    archive.reset();
                    return fail(describe() + " is corrupt: " + problem, ZIP_ER_INCONS);
                }
            }
        }
        return 0;
    }

    // libzip writes the CRC of the bytes of a stored entry as it reads them,
    // right or wrong: they must have the CRC their source declares.
    void checkStoredCrc()
    {
        if (crc != raw.entry.crc)
            writer->noteFailure(describe() + " is corrupt: CRC error: its data does not have the CRC-32 its headers declare");
    }

    zip_int64_t read(void* data, zip_uint64_t length)
    {
        if (start == end) {
            if (left == 0)
                return 0;
            std::unique_ptr<char[]>& buffer = writer->m_readBuffer;
            if (!buffer)
                buffer.reset(new char[readPiece]);
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, readPiece));
            std::size_t got = 0;
            // The source's own errors name its file and entry in the message.
            try {
                if (!stream)
                    stream = archive->rawStream(*found);
                while (got < wanted) {
                    const std::size_t more = stream->read(buffer.get() + got, wanted - got);
                    if (more == 0)
                        return fail(describe() + " cannot be read: it ends early", ZIP_ER_READ);
                    got += more;
                }
            } catch (const AutomationError& e) {
                return fail(describe() + " " + e.detail(), ZIP_ER_READ);
            } catch (const std::exception& e) {
                return fail(describe() + " cannot be read: " + e.what(), ZIP_ER_READ);
            }
            left -= got;
            start = 0;
            end = got;
            if (raw.entry.method == ZIP_CM_STORE) {
                crc = libdeflate_crc32(crc, buffer.get(), got);
            } else if (std::string problem = writer->m_deflateCheck->add(buffer.get(), got); !problem.empty()) {
                // libzip stops writing here; the temporary file goes with the writer.
                return fail(describe() + " is corrupt: " + problem, ZIP_ER_CRC);
            }
        }
        const std::size_t count = static_cast<std::size_t>(std::min<zip_uint64_t>(length, end - start));
        std::memcpy(data, writer->m_readBuffer.get() + start, count);
        start += count;
        return static_cast<zip_int64_t>(count);
    }

    void close()
    {
        if (found && left == 0 && start == end && raw.entry.method == ZIP_CM_STORE)
            checkStoredCrc();
        stream.reset();
        archive.reset();
        found = nullptr;
    }

    static zip_int64_t callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto* source = static_cast<RawSource*>(userdata);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            return source->open();
        case ZIP_SOURCE_READ:
            return source->read(data, length);
        case ZIP_SOURCE_CLOSE:
            source->close();
            return 0;
        case ZIP_SOURCE_STAT:
            return describeEntry(data, length, &source->error, source->raw.entry.size, source->raw.entry.compressedSize,
                                 source->raw.entry.method, source->raw.entry.crc, source->writer->m_entryTime);
        default:
            return entrySourceCommand(source, data, length, command);
        }
    }
};

namespace {

// A libzip source reading through `source`, which it deletes when freed;
// nullptr when there is none to be had, `source` deleted then too.
template <class Source>
zip_source_t* newSource(zip_t* zip, Source* source)
{
    zip_error_init(&source->error);
    zip_source_t* made = zip ? zip_source_function(zip, &Source::callback, source) : nullptr;
    if (!made) {
        zip_error_fini(&source->error);
        delete source;
    }
    return made;
}

} // namespace

ZipWriter::ZipWriter(std::filesystem::path target, std::shared_ptr<ArchiveCache> cache, std::time_t entryTime)
    : m_target(std::move(target))
    , m_cache(std::move(cache))
    , m_entryTime(entryTime)
    , m_deflating(std::make_unique<DeflateAhead>())
{
    try {
        m_beside = std::make_unique<FileBeside>(m_target);
    } catch (const OutputFolderError& e) {
        throw AutomationError(e.what(), m_target.string());
    }
    std::FILE* file = m_beside->release();
    std::setvbuf(file, nullptr, _IONBF, 0); // Output buffers
    m_output = std::make_unique<Output>(file, *this);
    openArchive();
}

ZipWriter::ZipWriter(std::string& memory, std::shared_ptr<ArchiveCache> cache, std::time_t entryTime)
    : m_target("(memory)")
    , m_cache(std::move(cache))
    , m_entryTime(entryTime)
    , m_deflating(std::make_unique<DeflateAhead>())
    , m_output(std::make_unique<Output>(memory, *this))
{
    openArchive();
}

void ZipWriter::openArchive()
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&Output::callback, m_output.get(), &error);
    if (source) {
        m_zip = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!m_zip)
            zip_source_free(source);
    }
    if (!m_zip) {
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        m_output.reset();
        m_beside.reset();
        throw AutomationError("cannot write in the output folder (" + why + ")", m_target.string());
    }
    zip_error_fini(&error);
}

ZipWriter::~ZipWriter()
{
    if (m_zip)
        zip_discard(m_zip);
    m_deflating.reset(); // stops the compressing before the parts it reads go away
    m_output.reset();
    m_beside.reset(); // removes the temporary file unless it was committed
}

const std::filesystem::path& ZipWriter::temporaryPath() const
{
    static const std::filesystem::path none;
    return m_beside ? m_beside->temporary() : none;
}

void ZipWriter::noteFailure(const std::string& why)
{
    if (m_failure.empty())
        m_failure = why;
}

bool ZipWriter::sourceUnchanged(const std::shared_ptr<const SourceFile>& file)
{
    if (m_sourceSet.count(file.get()))
        return true;
    if (!file->unchanged()) {
        noteFailure(file->path.string() + ": the file was changed or replaced while the merge was using it");
        return false;
    }
    m_sourceSet.insert(file.get());
    m_sources.push_back(file);
    return true;
}

void ZipWriter::fail(const std::string& why) const
{
    throw AutomationError("cannot be written: " + why, m_target.string());
}

void ZipWriter::addSource(const std::string& name, zip_source_t* src, std::int32_t method)
{
    auto refuse = [&](const std::string& why) {
        throw AutomationError("cannot add " + name + " (" + why + ")", m_target.string());
    };
    if (!src)
        refuse(m_zip ? zip_strerror(m_zip) : "the archive was already written");
    if (name.size() > 0xFFFF) {
        zip_source_free(src);
        refuse("the name is too long");
    }
    const zip_int64_t index = zip_file_add(m_zip, name.c_str(), src, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(src);
        refuse(zip_strerror(m_zip));
    }
    // libzip keeps the method the source gives, but deflates a source it is
    // not told to store. The time comes with the source too.
    const auto at = static_cast<zip_uint64_t>(index);
    if (method == ZIP_CM_STORE && zip_set_file_compression(m_zip, at, method, 0) != 0) {
        const std::string why = zip_strerror(m_zip);
        zip_delete(m_zip, at); // lets the source go
        refuse(why);
    }
}

void ZipWriter::addBorrowed(std::string_view name, std::string_view bytes)
{
    auto* part = new PartSource;
    part->writer = this;
    part->bytes = bytes;
    part->part = m_parts;
    addSource(std::string(name), newSource(m_zip, part), ZIP_CM_DEFLATE);
    m_deflating->submit(m_parts, bytes);
    ++m_parts;
}

void ZipWriter::addOwned(std::string_view name, std::string bytes)
{
    m_owned.push_back(std::move(bytes));
    try {
        addBorrowed(name, m_owned.back());
    } catch (...) {
        m_owned.pop_back();
        throw;
    }
}

void ZipWriter::addRaw(std::string_view name, const RawEntry& entry)
{
    auto* raw = new RawSource;
    raw->writer = this;
    raw->raw = entry;
    addSource(std::string(name), newSource(m_zip, raw), entry.entry.method);
}

void ZipWriter::commit()
{
    if (!m_zip)
        fail("the archive was already written");
    zip_t* zip = std::exchange(m_zip, nullptr);
    if (zip_close(zip) != 0) {
        const std::string why = m_failure.empty() ? std::string(zip_strerror(zip)) : m_failure;
        zip_discard(zip);
        fail(why);
    }
    if (!m_failure.empty())
        fail(m_failure);
    if (m_output->removed())
        fail("the archive holds no entries");
    if (!m_output->close())
        fail(m_failure);
    if (!m_beside)
        return; // written to memory
    // A source changed while its entries were copied may have given other bytes
    // than the ones its headers describe.
    for (const auto& file : m_sources) {
        if (!file->unchanged())
            fail(file->path.string() + ": the file was changed or replaced while the merge was using it");
    }
    try {
        m_beside->commit();
    } catch (const OutputFolderError& e) {
        throw AutomationError(e.what(), m_target.string());
    }
}

} // namespace tavisk
