#pragma once

// Small packages built in code, temporary folders and access to the test decks for the
// engine's tests.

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

// The entries of a minimal valid presentation with one master, one layout, one
// theme and one slide; tests change single entries to break one rule.
std::map<std::string, std::string> minimalPresentation();
// The minimal presentation with `count` slides (slide N says "Slide N"). With
// `listings` above 1, every slide is listed that many times in a row.
std::map<std::string, std::string> presentationWithSlides(int count, int listings = 1);
std::vector<ZipItem> items(const std::map<std::string, std::string>& entries);

std::filesystem::path decksDir();
// Every Office Open XML presentation among the test decks, outside bad/.
std::vector<std::filesystem::path> deckPackages();
std::filesystem::path deckFile(const std::string& name);

} // namespace tavisk::fixtures
