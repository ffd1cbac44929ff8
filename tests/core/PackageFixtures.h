#pragma once

// Small packages built in code, temporary folders and access to the test decks for the
// engine's tests.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tavisk::fixtures {

// A folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

struct ZipItem {
    std::string name;
    std::string data;
    bool stored = false; // written uncompressed
};

void writeZip(const std::filesystem::path& path, const std::vector<ZipItem>& items);
// Entry name -> bytes, every entry inflated.
std::map<std::string, std::string> readZip(const std::filesystem::path& path);

std::string fileBytes(const std::filesystem::path& path);
// UTF-16 text as another program writes it: its byte-order mark, then its units
// in the byte order chosen.
std::string utf16WithMark(const std::u16string& text, bool littleEndian);
// Writes `bytes` over the file in place: the same file, truncated first.
void rewriteFile(const std::filesystem::path& path, const std::string& bytes);

// Little-endian numbers as zip headers hold them.
std::uint32_t get32(const std::string& bytes, std::size_t at);
void put32(std::string& bytes, std::size_t at, std::uint32_t value);

// Where an entry of a zip archive (without zip64 records or an archive
// comment) lies: the offsets of its local and central headers and of its data.
// The CRC and sizes are at local + 14, 18 and 22 and at central + 16, 20 and 24.
struct EntryLayout {
    std::size_t local = 0;
    std::size_t central = 0;
    std::size_t data = 0;
    std::uint32_t compressedSize = 0;
};
EntryLayout entryLayout(const std::string& archive, const std::string& name);

// The entries of a minimal valid presentation with one master, one layout, one
// theme and one slide; tests change single entries to break one rule.
std::map<std::string, std::string> minimalPresentation();
// The minimal presentation with `count` slides (slide N says "Slide N"). With
// `listings` above 1, every slide is listed that many times in a row.
std::map<std::string, std::string> presentationWithSlides(int count, int listings = 1);
std::vector<ZipItem> items(const std::map<std::string, std::string>& entries);

// Where addPicture puts the slide's picture.
inline constexpr const char* picturePart = "ppt/media/image1.png";
// Makes the first slide of the minimal presentation show the PNG picture
// `picturePart` through relationship rId9; the picture itself is left to the
// caller, who may also leave it out.
void addPicture(std::map<std::string, std::string>& entries);

std::filesystem::path decksDir();
// Every Office Open XML presentation among the test decks, outside bad/.
std::vector<std::filesystem::path> deckPackages();
std::filesystem::path deckFile(const std::string& name);

} // namespace tavisk::fixtures
