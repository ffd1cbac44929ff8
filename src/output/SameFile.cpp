#include "output/SameFile.h"

#include "log/FileAccess.h"
#include "output/OutputRules.h"

#include <cwctype>

namespace tavisk {
namespace {

namespace fs = std::filesystem;

// The path made absolute, its existing part resolved, the rest normalized. A
// Windows network or verbatim path is compared as it is written.
fs::path::string_type Spelling(const fs::path& path)
{
    auto folded = [](fs::path::string_type text) {
        if constexpr (NativePathFlavour == PathFlavour::Windows) {
            for (auto& c : text)
                c = static_cast<fs::path::value_type>(std::towlower(static_cast<std::wint_t>(c)));
        }
        return text;
    };
    if (IsNetworkOrVerbatimPath(path))
        return folded(path.native());
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        absolute = path;
    // A link to a file not made yet leads to where that file will be.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(absolute, ec)); ++hops) {
        const fs::path target = fs::read_symlink(absolute, ec);
        if (ec)
            break;
        absolute = target.is_absolute() ? target : absolute.parent_path() / target;
    }
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    if (ec)
        resolved = absolute.lexically_normal();
    return folded(resolved.native());
}

} // namespace

bool SameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    const bool existsA = fs::exists(a, ec);
    const bool existsB = fs::exists(b, ec);
    if (existsA && existsB) {
        const bool same = fs::equivalent(a, b, ec);
        // Two entries that are neither files nor folders (pipes, devices) are
        // not compared by identity; their names still are.
        if (!ec)
            return same;
    }
    return Spelling(a) == Spelling(b);
}

std::optional<FileOfRun> FindSameFile(const fs::path& path, const std::vector<FileOfRun>& files)
{
    for (const FileOfRun& file : files) {
        if (!file.path.empty() && SameFile(path, file.path))
            return file;
    }
    return std::nullopt;
}

bool IsRegularFileOrMissing(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !fs::exists(status) || fs::is_regular_file(status);
}

} // namespace tavisk
