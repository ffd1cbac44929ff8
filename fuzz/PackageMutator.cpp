#include "PackageMutator.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace tavisk::fuzz {

namespace {

// An entry larger than this inflated is left to the byte mutations.
constexpr zip_uint64_t maxUnpacked = 4u << 20;
// Entries written again get this time, so that a mutation depends on the seed alone.
constexpr time_t entryTime = 1700000000;

bool isXmlName(std::string_view name)
{
    auto endsWith = [&](std::string_view tail) {
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith(".xml") || endsWith(".rels") || endsWith(".vml");
}

// The input opened in place: libzip reads the entries from the fuzzer's
// buffer, and writing the archive again copies every entry left alone as its
// compressed bytes, so only the entry changed is inflated and written anew.
class Archive {
public:
    Archive(const std::uint8_t* data, std::size_t size)
    {
        // libzip owns a copy: writing the archive again may keep the first
        // bytes of the old buffer, which it then frees as its own.
        void* copy = std::malloc(std::max<std::size_t>(size, 1));
        if (!copy)
            return;
        std::memcpy(copy, data, size);
        zip_error_t error;
        zip_error_init(&error);
        m_source = zip_source_buffer_create(copy, size, 1, &error);
        if (!m_source)
            std::free(copy);
        if (m_source) {
            zip_source_keep(m_source); // read back once the archive is written
            m_zip = zip_open_from_source(m_source, 0, &error);
            if (!m_zip) {
                zip_source_free(m_source);
                zip_source_free(m_source);
                m_source = nullptr;
            }
        }
        zip_error_fini(&error);
    }

    ~Archive()
    {
        if (m_zip)
            zip_discard(m_zip);
        if (m_source)
            zip_source_free(m_source);
    }

    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    zip_t* get() const { return m_zip; }

    std::optional<std::string> read(zip_uint64_t index) const
    {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > maxUnpacked)
            return std::nullopt;
        std::string bytes(static_cast<std::size_t>(st.size), '\0');
        if (bytes.empty())
            return bytes;
        zip_file_t* file = zip_fopen_index(m_zip, index, 0);
        if (!file)
            return std::nullopt;
        const bool ok = zip_fread(file, bytes.data(), st.size) == static_cast<zip_int64_t>(st.size);
        if (zip_fclose(file) != 0 || !ok)
            return std::nullopt;
        return bytes;
    }

    // The entry's bytes replaced, stored or deflated (at the fastest level:
    // one entry is quickly deflated, and the input stays as small as it was).
    bool replace(zip_uint64_t index, const std::string& bytes, bool deflate)
    {
        // libzip takes no data of an empty buffer, nor frees it.
        void* copy = bytes.empty() ? nullptr : std::malloc(bytes.size());
        if (copy)
            std::memcpy(copy, bytes.data(), bytes.size());
        else if (!bytes.empty())
            return false;
        zip_source_t* source = zip_source_buffer(m_zip, copy, bytes.size(), copy ? 1 : 0);
        if (!source) {
            std::free(copy);
            return false;
        }
        if (zip_file_replace(m_zip, index, source, 0) != 0) {
            zip_source_free(source);
            return false;
        }
        return zip_set_file_compression(m_zip, index, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1) == 0
            && zip_file_set_mtime(m_zip, index, entryTime, 0) == 0;
    }

    // Writes the archive and returns its bytes.
    std::optional<std::string> close()
    {
        if (zip_close(m_zip) != 0)
            return std::nullopt;
        m_zip = nullptr;
        std::optional<std::string> bytes;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(m_source, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(m_source) == 0) {
            std::string out(static_cast<std::size_t>(st.size), '\0');
            if (zip_source_read(m_source, out.data(), out.size()) == static_cast<zip_int64_t>(out.size()))
                bytes = std::move(out);
            zip_source_close(m_source);
        }
        return bytes;
    }

private:
    zip_source_t* m_source = nullptr;
    zip_t* m_zip = nullptr;
};

void mutateText(std::string& text, std::size_t room)
{
    const std::size_t size = text.size();
    text.resize(size + room);
    const std::size_t changed = LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(text.data()), size, text.size());
    text.resize(changed);
}

// One change to one entry of an archive; false when it could not be made.
bool mutateEntry(Archive& archive, std::minstd_rand& random)
{
    zip_t* zip = archive.get();
    std::vector<zip_uint64_t> files;
    std::vector<zip_uint64_t> xmlFiles;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!name || !*name || name[std::strlen(name) - 1] == '/')
            continue;
        files.push_back(static_cast<zip_uint64_t>(i));
        if (isXmlName(name))
            xmlFiles.push_back(static_cast<zip_uint64_t>(i));
    }
    if (files.empty())
        return false;

    const unsigned int action = random() % 16;
    const std::vector<zip_uint64_t>& pool = (!xmlFiles.empty() && random() % 8 != 0) ? xmlFiles : files;
    const zip_uint64_t chosen = pool[random() % pool.size()];
    // Small entries are stored, larger ones mostly deflated, so that inputs do
    // not grow with every change; stored ones of every size now and then.
    const bool storedAnyway = random() % 8 == 0;
    auto deflate = [&](const std::string& bytes) { return !storedAnyway && bytes.size() > 512; };
    if (action == 0)
        return zip_delete(zip, chosen) == 0;
    if (action == 1) {
        // Another name for the entry: a part that moved, or a name of odd bytes.
        const char* name = zip_get_name(zip, chosen, ZIP_FL_ENC_RAW);
        std::string renamed = name ? name : "";
        mutateText(renamed, 16);
        renamed.erase(std::find(renamed.begin(), renamed.end(), '\0'), renamed.end());
        if (renamed.empty())
            renamed = "x";
        return zip_file_rename(zip, chosen, renamed.c_str(), ZIP_FL_ENC_UTF_8) == 0;
    }
    if (action == 2) {
        // One entry's bytes in another's place.
        const std::optional<std::string> other = archive.read(files[random() % files.size()]);
        return other && archive.replace(chosen, *other, deflate(*other));
    }
    std::optional<std::string> bytes = archive.read(chosen);
    if (!bytes)
        return false;
    mutateText(*bytes, std::max<std::size_t>(64, bytes->size() / 8));
    return archive.replace(chosen, *bytes, deflate(*bytes));
}

} // namespace

std::size_t mutatePackage(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    std::minstd_rand random(seed);
    if (random() % 8 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::optional<std::string> bytes;
    {
        Archive archive(data, size);
        if (archive.get() && mutateEntry(archive, random))
            bytes = archive.close();
    }
    if (!bytes || bytes->empty() || bytes->size() > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, bytes->data(), bytes->size());
    return bytes->size();
}

} // namespace tavisk::fuzz
