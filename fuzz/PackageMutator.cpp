#include "PackageMutator.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace tavisk::fuzz {

namespace {

struct Entry {
    std::string name;
    std::string data;
    bool directory = false;
};

// Inflated entries larger than this are not worth a round trip.
constexpr std::size_t maxUnpacked = 16u << 20;

std::optional<std::vector<Entry>> unpack(const std::uint8_t* data, std::size_t size)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return std::nullopt;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        return std::nullopt;
    }
    std::vector<Entry> entries;
    std::size_t total = 0;
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)
            || !(st.valid & ZIP_STAT_SIZE) || st.size > maxUnpacked - total) {
            ok = false;
            break;
        }
        Entry entry;
        entry.name = st.name;
        entry.directory = !entry.name.empty() && entry.name.back() == '/';
        if (!entry.directory && st.size > 0) {
            zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
            if (!file) {
                ok = false;
                break;
            }
            entry.data.resize(static_cast<std::size_t>(st.size));
            ok = zip_fread(file, entry.data.data(), st.size) == static_cast<zip_int64_t>(st.size);
            ok = zip_fclose(file) == 0 && ok;
            total += entry.data.size();
        }
        entries.push_back(std::move(entry));
    }
    zip_discard(archive); // frees the source
    if (!ok || entries.empty())
        return std::nullopt;
    return entries;
}

std::optional<std::string> pack(const std::vector<Entry>& entries, std::minstd_rand& random)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!buffer)
        return std::nullopt;
    zip_source_keep(buffer);
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(buffer);
        zip_source_free(buffer);
        return std::nullopt;
    }
    bool ok = true;
    for (const Entry& entry : entries) {
        if (entry.directory) {
            ok = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8) >= 0;
        } else {
            zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            const zip_int64_t index = source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0) {
                zip_source_free(source);
                ok = false;
            } else {
                // Mostly deflated, as real packages are; now and then stored.
                const bool stored = random() % 8 == 0;
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                         1);
            }
        }
        if (!ok)
            break;
    }
    if (!ok) {
        zip_discard(archive);
        zip_source_free(buffer);
        return std::nullopt;
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(buffer);
        return std::nullopt;
    }
    std::optional<std::string> bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(buffer) == 0) {
        std::string out(static_cast<std::size_t>(st.size), '\0');
        if (zip_source_read(buffer, out.data(), out.size()) == static_cast<zip_int64_t>(out.size()))
            bytes = std::move(out);
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return bytes;
}

bool isXmlName(const std::string& name)
{
    auto endsWith = [&](std::string_view tail) {
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith(".xml") || endsWith(".rels") || endsWith(".vml");
}

void mutateText(std::string& text, std::size_t room)
{
    const std::size_t size = text.size();
    text.resize(size + room);
    const std::size_t changed = LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(text.data()), size, text.size());
    text.resize(changed);
}

} // namespace

std::size_t mutatePackage(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    std::minstd_rand random(seed);
    std::optional<std::vector<Entry>> entries;
    if (random() % 8 != 0)
        entries = unpack(data, size);
    if (!entries)
        return LLVMFuzzerMutate(data, size, maxSize);

    std::vector<std::size_t> files;
    std::vector<std::size_t> xmlFiles;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        if ((*entries)[i].directory)
            continue;
        files.push_back(i);
        if (isXmlName((*entries)[i].name))
            xmlFiles.push_back(i);
    }
    if (files.empty())
        return LLVMFuzzerMutate(data, size, maxSize);

    const unsigned int action = random() % 16;
    const std::vector<std::size_t>& pool = (!xmlFiles.empty() && random() % 8 != 0) ? xmlFiles : files;
    Entry& chosen = (*entries)[pool[random() % pool.size()]];
    if (action == 0) {
        entries->erase(entries->begin() + (&chosen - entries->data()));
    } else if (action == 1) {
        // Another name for the entry: a part that moved, or a name of odd bytes.
        mutateText(chosen.name, 16);
        if (chosen.name.empty())
            chosen.name = "x";
    } else if (action == 2) {
        // One entry's bytes in another's place.
        const Entry& other = (*entries)[files[random() % files.size()]];
        chosen.data = other.data;
    } else {
        mutateText(chosen.data, std::max<std::size_t>(64, chosen.data.size() / 8));
    }

    std::optional<std::string> bytes = pack(*entries, random);
    if (!bytes || bytes->size() > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, bytes->data(), bytes->size());
    return bytes->size();
}

} // namespace tavisk::fuzz
