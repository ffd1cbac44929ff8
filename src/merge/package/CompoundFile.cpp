#include "merge/package/CompoundFile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <set>

namespace tavisk {

namespace {

constexpr std::array<unsigned char, 8> signature{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint32_t endOfChain = 0xFFFFFFFE;
constexpr std::uint32_t maxRegularSector = 0xFFFFFFFA;
constexpr std::size_t maxDirectoryEntries = 100000;

std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

class SectorReader {
public:
    SectorReader(std::ifstream& in, std::uint64_t fileSize, std::uint32_t sectorSize)
        : m_in(in)
        , m_fileSize(fileSize)
        , m_sectorSize(sectorSize)
    {
    }

    std::uint64_t sectorCount() const { return m_fileSize / m_sectorSize; }

    bool read(std::uint32_t sector, std::vector<unsigned char>& buffer)
    {
        const std::uint64_t offset = (std::uint64_t(sector) + 1) * m_sectorSize;
        if (sector > maxRegularSector || offset + m_sectorSize > m_fileSize + m_sectorSize)
            return false;
        buffer.assign(m_sectorSize, 0);
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(offset));
        m_in.read(reinterpret_cast<char*>(buffer.data()), m_sectorSize);
        return m_in.gcount() > 0; // a short last sector is padded with zeros
    }

private:
    std::ifstream& m_in;
    std::uint64_t m_fileSize;
    std::uint32_t m_sectorSize;
};

} // namespace

bool CompoundFile::hasSignature(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 8> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    return in.gcount() == static_cast<std::streamsize>(head.size()) && head == signature;
}

std::optional<std::vector<std::string>> CompoundFile::entryNames(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::error_code ec;
    const std::uint64_t fileSize = std::filesystem::file_size(path, ec);
    if (ec || fileSize < 512)
        return std::nullopt;
    std::array<unsigned char, 512> header{};
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    if (!std::equal(signature.begin(), signature.end(), header.begin()))
        return std::nullopt;

    const std::uint16_t sectorShift = le16(&header[0x1E]);
    if (sectorShift != 9 && sectorShift != 12)
        return std::nullopt;
    const std::uint32_t sectorSize = 1u << sectorShift;
    const std::uint32_t fatSectors = le32(&header[0x2C]);
    const std::uint32_t firstDirectorySector = le32(&header[0x30]);
    std::uint32_t difatSector = le32(&header[0x44]);
    const std::uint32_t difatCount = le32(&header[0x48]);

    SectorReader reader(in, fileSize, sectorSize);
    const std::uint64_t sectors = reader.sectorCount();
    if (fatSectors > sectors)
        return std::nullopt;

    // The sectors holding the allocation table: 109 in the header, the rest in a chain.
    std::vector<std::uint32_t> fatLocations;
    for (std::size_t i = 0; i < 109 && fatLocations.size() < fatSectors; ++i)
        fatLocations.push_back(le32(&header[0x4C + 4 * i]));
    std::vector<unsigned char> buffer;
    std::set<std::uint32_t> seen;
    for (std::uint32_t n = 0; n < difatCount && fatLocations.size() < fatSectors; ++n) {
        if (difatSector > maxRegularSector || !seen.insert(difatSector).second || !reader.read(difatSector, buffer))
            return std::nullopt;
        const std::uint32_t perSector = sectorSize / 4 - 1;
        for (std::uint32_t i = 0; i < perSector && fatLocations.size() < fatSectors; ++i)
            fatLocations.push_back(le32(&buffer[4 * i]));
        difatSector = le32(&buffer[4 * perSector]);
    }

    std::vector<std::uint32_t> fat;
    fat.reserve(std::size_t(fatLocations.size()) * (sectorSize / 4));
    for (std::uint32_t location : fatLocations) {
        if (!reader.read(location, buffer))
            return std::nullopt;
        for (std::uint32_t i = 0; i < sectorSize / 4; ++i)
            fat.push_back(le32(&buffer[4 * i]));
    }

    std::vector<std::string> names;
    seen.clear();
    for (std::uint32_t sector = firstDirectorySector; sector != endOfChain;) {
        if (sector > maxRegularSector || sector >= fat.size() || !seen.insert(sector).second || !reader.read(sector, buffer))
            return names.empty() ? std::nullopt : std::optional(names);
        for (std::uint32_t offset = 0; offset + 128 <= sectorSize; offset += 128) {
            const unsigned char* entry = &buffer[offset];
            const std::uint16_t nameBytes = std::min<std::uint16_t>(le16(entry + 0x40), 64);
            const unsigned char type = entry[0x42];
            if (type == 0 || nameBytes < 2)
                continue;
            std::string name;
            for (std::uint16_t i = 0; i + 1 < nameBytes - 1; i += 2) {
                const std::uint16_t unit = le16(entry + i);
                name += unit < 0x80 ? static_cast<char>(unit) : '?';
            }
            names.push_back(std::move(name));
            if (names.size() > maxDirectoryEntries)
                return names;
        }
        sector = fat[sector];
    }
    return names;
}

InputKind probeInput(const std::filesystem::path& path)
{
    // Opening a pipe would wait for a writer for ever; a folder or a device is
    // no presentation either.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status))
        return InputKind::Missing;
    if (!std::filesystem::is_regular_file(status))
        return InputKind::NotAFile;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return InputKind::Missing;
    std::array<unsigned char, 8> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    const std::streamsize got = in.gcount();
    if (got == 0)
        return InputKind::Empty;
    if (got >= 4 && head[0] == 'P' && head[1] == 'K' && (head[2] == 3 || head[2] == 5) && (head[3] == 4 || head[3] == 6))
        return InputKind::ZipPackage;
    if (got < 8 || head != signature)
        return InputKind::Unknown;

    const auto names = CompoundFile::entryNames(path);
    if (!names)
        return InputKind::OtherCompoundFile;
    auto has = [&](std::string_view wanted) { return std::find(names->begin(), names->end(), wanted) != names->end(); };
    if (has("EncryptedPackage") || has("EncryptionInfo"))
        return InputKind::EncryptedPackage;
    if (has("PowerPoint Document"))
        return has("EncryptedSummary") ? InputKind::EncryptedLegacy : InputKind::LegacyPresentation;
    return InputKind::OtherCompoundFile;
}

} // namespace tavisk
