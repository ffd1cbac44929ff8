#include "merge/SourceSearch.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tavisk {
namespace {

namespace fs = std::filesystem;

std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

void Scan(const fs::path& folder, const std::string& wantedUpper, const PumpFn& pump,
          std::vector<std::string>& found)
{
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it{folder, ec}, end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });

    for (const auto& entry : entries) {
        if (pump)
            pump();
        std::error_code statEc;
        if (entry.is_directory(statEc) && !entry.is_symlink(statEc)) {
            Scan(entry.path(), wantedUpper, pump, found);
            continue;
        }
        // Only regular files are presentations: a pipe would block the merge.
        if (!entry.is_regular_file(statEc))
            continue;
        const std::string name = entry.path().filename().string();
        const auto dot = name.rfind('.');
        if (dot != std::string::npos && Upper(name.substr(dot)) == wantedUpper)
            found.push_back(entry.path().string());
    }
}

} // namespace

std::vector<std::string> ScanFolder(const std::string& folder, const std::string& extension,
                                    const PumpFn& pump)
{
    std::vector<std::string> found;
    const fs::path root{Trim(folder)};
    std::error_code ec;
    if (root.empty() || !fs::is_directory(root, ec))
        return found;
    Scan(root, Upper(extension), pump, found);
    return found;
}

bool IsOfficeLockFile(const std::string& path)
{
    return fs::path(path).filename().string().starts_with("~$");
}

std::vector<std::string> FindSourcesInFolder(const std::string& folder,
                                             const std::vector<std::string>& extensions,
                                             const PumpFn& pump)
{
    std::vector<std::string> all;
    for (const auto& ext : extensions) {
        auto found = ScanFolder(folder, ext, pump);
        all.insert(all.end(), found.begin(), found.end());
    }
    return all;
}

} // namespace tavisk
