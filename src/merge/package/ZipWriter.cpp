#include "merge/package/ZipWriter.h"

#include "merge/automation/AutomationError.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace tavisk {

namespace {

constexpr std::uint16_t methodStored = 0;
constexpr std::uint16_t methodDeflated = 8;
constexpr std::uint16_t madeByUnix = 0x033F;           // Unix, zip 6.3
constexpr std::uint32_t fileAttributes = 0x81B60000u;  // a regular file, rw-rw-rw-
constexpr std::uint16_t utf8NameFlag = 0x0800;

// Results of the compressor waiting for the writer stay below this many bytes
// (plus one part), so a job of large parts never holds them all at once.
constexpr std::size_t deflatedAhead = std::size_t{32} << 20;
// The writing goes out in pieces of this size.
constexpr std::size_t writePiece = std::size_t{1} << 20;

// One whole-buffer raw-deflate compressor, at libdeflate's fastest level: the
// parts are small XML, which even that level compresses to a quarter or less.
class PartDeflater {
public:
    // Larger parts are written stored.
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
    bool stored = false; // not deflated: write the part as it is
};

DeflatedPart deflatePart(PartDeflater& deflater, std::string_view part)
{
    DeflatedPart result;
    result.crc = libdeflate_crc32(0, part.data(), part.size());
    result.stored = !deflater.compress(part, result.bytes);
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

// Little-endian fields of the zip headers.
void put16(std::string& out, std::uint64_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint64_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, (value >> 16) & 0xFFFF);
}

void put64(std::string& out, std::uint64_t value)
{
    put32(out, value & 0xFFFFFFFFu);
    put32(out, value >> 32);
}

bool hasNonAscii(std::string_view name)
{
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// MS-DOS date and time in local time, the way zip stores them: years before
// 1980 become 1980, seconds are halved.
void dosDateTime(std::time_t when, std::uint16_t& time, std::uint16_t& date)
{
    static std::mutex localTime; // std::localtime shares one result
    std::lock_guard<std::mutex> lock(localTime);
    const std::tm* tm = std::localtime(&when);
    if (!tm) {
        date = (1 << 5) | 1; // 1980-01-01
        time = 0;
        return;
    }
    const int year = std::clamp(tm->tm_year + 1900, 1980, 2107);
    date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm->tm_mon + 1) << 5) | tm->tm_mday);
    time = static_cast<std::uint16_t>((tm->tm_hour << 11) | (tm->tm_min << 5) | (tm->tm_sec / 2));
}

std::string lastErrorText()
{
    return std::error_code(errno, std::generic_category()).message();
}

} // namespace

// Buffered writing of the archive, counting the offset.
class ZipWriter::Output {
public:
    Output(std::FILE* file, const ZipWriter& writer)
        : m_file(file)
        , m_writer(writer)
        , m_buffer(writePiece)
    {
    }

    void write(const void* data, std::size_t size)
    {
        if (m_used + size > m_buffer.size()) {
            flush();
            if (size >= m_buffer.size()) {
                put(data, size);
                m_offset += size;
                return;
            }
        }
        std::memcpy(m_buffer.data() + m_used, data, size);
        m_used += size;
        m_offset += size;
    }
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }

    // Free room in the buffer for bytes read straight into it, at least a
    // sixteenth of the buffer; advance() takes them.
    std::pair<char*, std::size_t> room()
    {
        if (m_buffer.size() - m_used < m_buffer.size() / 16)
            flush();
        return {m_buffer.data() + m_used, m_buffer.size() - m_used};
    }
    void advance(std::size_t size)
    {
        m_used += size;
        m_offset += size;
    }

    void flush()
    {
        if (m_used > 0)
            put(m_buffer.data(), m_used);
        m_used = 0;
    }

    std::uint64_t offset() const { return m_offset; }

private:
    void put(const void* data, std::size_t size)
    {
        errno = 0;
        if (std::fwrite(data, 1, size, m_file) != size)
            m_writer.fail(errno != 0 ? lastErrorText() : "the data could not be written");
    }

    std::FILE* m_file;
    const ZipWriter& m_writer;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    std::uint64_t m_offset = 0;
};

ZipWriter::ZipWriter(std::filesystem::path target, std::shared_ptr<ArchiveCache> cache, std::time_t entryTime,
                     std::uint64_t zip64Threshold)
    : m_target(std::move(target))
    , m_cache(std::move(cache))
    , m_zip64Threshold(std::min(zip64Threshold, zip64Limit))
    , m_deflating(std::make_unique<DeflateAhead>())
{
    dosDateTime(entryTime, m_dosTime, m_dosDate);
    std::random_device device;
    std::mt19937 generator(device());
    std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
    for (int attempt = 0; attempt < 100 && !m_file; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06x", digits(generator));
        std::string name = ".";
        name += m_target.filename().string();
        name += '.';
        name += suffix;
        name += ".tmp";
        m_temporary = m_target.parent_path() / name;
        errno = 0;
        m_file = std::fopen(m_temporary.c_str(), "wbx"); // never an existing file
        if (!m_file && errno != EEXIST)
            throw AutomationError("cannot write in the output folder (" + lastErrorText() + ")", m_target.string());
    }
    if (!m_file)
        throw AutomationError("no free temporary file name in the output folder", m_target.string());
    std::setvbuf(m_file, nullptr, _IONBF, 0); // Output buffers
}

ZipWriter::~ZipWriter()
{
    m_deflating.reset(); // stops the compressing before the parts it reads go away
    if (m_file)
        std::fclose(m_file);
    if (!m_committed) {
        std::error_code ec;
        std::filesystem::remove(m_temporary, ec);
    }
}

void ZipWriter::fail(const std::string& why) const
{
    throw AutomationError("cannot be written: " + why, m_target.string());
}

void ZipWriter::add(std::string_view name, Entry entry)
{
    entry.name = std::string(name);
    if (entry.name.size() > 0xFFFF)
        throw AutomationError("cannot add " + entry.name + " (the name is too long)", m_target.string());
    if (!m_names.insert(entry.name).second)
        throw AutomationError("cannot add " + entry.name + " (File already exists)", m_target.string());
    m_entries.push_back(std::move(entry));
}

void ZipWriter::addBorrowed(std::string_view name, std::string_view bytes)
{
    Entry entry;
    entry.bytes = bytes;
    add(name, std::move(entry));
    m_deflating->submit(m_entries.size() - 1, bytes);
}

void ZipWriter::addOwned(std::string_view name, std::string bytes)
{
    m_owned.push_back(std::move(bytes));
    addBorrowed(name, m_owned.back());
}

void ZipWriter::addRaw(std::string_view name, const RawEntry& raw)
{
    Entry entry;
    entry.raw = raw;
    add(name, std::move(entry));
}

// The fields that local and central headers share: the version needed to
// extract, the flags, the method, the time and the CRC.
void ZipWriter::putSharedFields(std::string& header, const Entry& entry) const
{
    const bool zip64 = entry.size >= m_zip64Threshold || entry.compressedSize >= m_zip64Threshold
                       || entry.offset >= m_zip64Threshold;
    put16(header, zip64 ? 45 : entry.method == methodDeflated ? 20 : 10);
    put16(header, hasNonAscii(entry.name) ? utf8NameFlag : 0);
    put16(header, entry.method);
    put16(header, m_dosTime);
    put16(header, m_dosDate);
    put32(header, entry.crc);
}

void ZipWriter::writeLocalHeader(Output& out, Entry& entry)
{
    entry.offset = out.offset();
    const bool largeSizes = entry.size >= m_zip64Threshold || entry.compressedSize >= m_zip64Threshold;
    std::string header;
    header.reserve(30 + entry.name.size() + 20);
    put32(header, 0x04034b50);
    putSharedFields(header, entry);
    put32(header, largeSizes ? 0xFFFFFFFFu : entry.compressedSize);
    put32(header, largeSizes ? 0xFFFFFFFFu : entry.size);
    put16(header, entry.name.size());
    put16(header, largeSizes ? 20 : 0);
    header += entry.name;
    if (largeSizes) {
        put16(header, 0x0001); // zip64: both sizes, always, in a local header
        put16(header, 16);
        put64(header, entry.size);
        put64(header, entry.compressedSize);
    }
    out.write(header);
}

void ZipWriter::copyRaw(Output& out, Entry& entry)
{
    const RawEntry& raw = entry.raw;
    const std::string source = raw.file->path.string() + ": the entry " + raw.entry.name;
    std::shared_ptr<ZipArchive> archive;
    try {
        archive = m_cache->open(raw.file);
    } catch (const AutomationError& e) {
        fail(e.what());
    }
    const ZipEntryInfo* found = archive->find(raw.entry.name);
    if (!found || found->crc != raw.entry.crc || found->compressedSize != raw.entry.compressedSize
        || found->size != raw.entry.size || found->method != raw.entry.method)
        fail(source + " changed while the merge was using the file");

    entry.method = static_cast<std::uint16_t>(found->method);
    entry.crc = found->crc;
    entry.size = found->size;
    entry.compressedSize = found->compressedSize;
    writeLocalHeader(out, entry);

    // The source's own errors name its file and entry in the message.
    std::unique_ptr<EntryStream> bytes;
    auto readInto = [&](char* to, std::size_t size) -> std::size_t {
        try {
            if (!bytes)
                bytes = archive->rawStream(*found);
            return bytes->read(to, size);
        } catch (const AutomationError& e) {
            fail(source + " " + e.detail());
        }
    };
    const bool stored = entry.method == methodStored;
    std::uint32_t crc = 0;
    for (std::uint64_t left = entry.compressedSize; left > 0;) {
        const auto [room, roomSize] = out.room();
        const std::size_t got = readInto(room, static_cast<std::size_t>(std::min<std::uint64_t>(left, roomSize)));
        if (got == 0)
            fail(source + " cannot be read: it ends early");
        if (stored)
            crc = libdeflate_crc32(crc, room, got);
        out.advance(got);
        left -= got;
    }
    if (stored && crc != entry.crc)
        fail(source + " cannot be read: CRC error");
}

void ZipWriter::writeEntries(Output& out)
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        if (entry.raw.file) {
            copyRaw(out, entry);
            continue;
        }
        const DeflatedPart part = m_deflating->take(i);
        entry.crc = part.crc;
        entry.size = entry.bytes.size();
        entry.method = part.stored ? methodStored : methodDeflated;
        entry.compressedSize = part.stored ? entry.bytes.size() : part.bytes.size();
        writeLocalHeader(out, entry);
        out.write(part.stored ? entry.bytes : std::string_view(part.bytes));
    }
}

void ZipWriter::writeDirectory(Output& out)
{
    const std::uint64_t start = out.offset();
    std::string header;
    for (const Entry& entry : m_entries) {
        const bool largeSize = entry.size >= m_zip64Threshold;
        const bool largeCompressed = entry.compressedSize >= m_zip64Threshold;
        const bool largeOffset = entry.offset >= m_zip64Threshold;
        const int zip64Fields = int(largeSize) + int(largeCompressed) + int(largeOffset);
        header.clear();
        put32(header, 0x02014b50);
        put16(header, madeByUnix);
        putSharedFields(header, entry);
        put32(header, largeCompressed ? 0xFFFFFFFFu : entry.compressedSize);
        put32(header, largeSize ? 0xFFFFFFFFu : entry.size);
        put16(header, entry.name.size());
        put16(header, zip64Fields > 0 ? 4 + 8 * zip64Fields : 0);
        put16(header, 0); // comment
        put16(header, 0); // disk
        put16(header, 0); // internal attributes
        put32(header, fileAttributes);
        put32(header, largeOffset ? 0xFFFFFFFFu : entry.offset);
        header += entry.name;
        if (zip64Fields > 0) {
            put16(header, 0x0001); // zip64: the fields marked above, in this order
            put16(header, 8 * zip64Fields);
            if (largeSize)
                put64(header, entry.size);
            if (largeCompressed)
                put64(header, entry.compressedSize);
            if (largeOffset)
                put64(header, entry.offset);
        }
        out.write(header);
    }
    const std::uint64_t size = out.offset() - start;
    const std::uint64_t count = m_entries.size();

    header.clear();
    if (count >= 0xFFFF || size >= m_zip64Threshold || start >= m_zip64Threshold) {
        const std::uint64_t record = out.offset();
        put32(header, 0x06064b50); // zip64 end of central directory
        put64(header, 44);
        put16(header, 45);
        put16(header, 45);
        put32(header, 0);
        put32(header, 0);
        put64(header, count);
        put64(header, count);
        put64(header, size);
        put64(header, start);
        put32(header, 0x07064b50); // its locator
        put32(header, 0);
        put64(header, record);
        put32(header, 1);
    }
    put32(header, 0x06054b50);
    put16(header, 0);
    put16(header, 0);
    put16(header, std::min<std::uint64_t>(count, 0xFFFF));
    put16(header, std::min<std::uint64_t>(count, 0xFFFF));
    put32(header, size >= m_zip64Threshold ? 0xFFFFFFFFu : size);
    put32(header, start >= m_zip64Threshold ? 0xFFFFFFFFu : start);
    put16(header, 0); // comment
    out.write(header);
}

void ZipWriter::commit()
{
    if (!m_file)
        fail("the archive was already written");
    {
        Output out(m_file, *this);
        writeEntries(out);
        writeDirectory(out);
        out.flush();
    }
    std::FILE* file = std::exchange(m_file, nullptr);
    if (std::fclose(file) != 0)
        fail(lastErrorText());
    std::error_code ec;
    std::filesystem::rename(m_temporary, m_target, ec);
    if (ec)
        throw AutomationError("cannot be replaced (" + ec.message() + ")", m_target.string());
    m_committed = true;
}

} // namespace tavisk
