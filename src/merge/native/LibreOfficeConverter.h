#pragma once

#include "merge/native/NativeOptions.h"
#include "merge/native/ScratchFolder.h"

#include <filesystem>
#include <memory>
#include <string>

namespace tavisk {

struct ConvertedFile {
    std::filesystem::path path;
    std::shared_ptr<ScratchFolder> folder; // keeps the file until the last holder lets go
};

// Converts between presentation formats with LibreOffice in headless mode: a
// throw-away user profile, a private folder, a time limit, no shell.
class LibreOfficeConverter {
public:
    explicit LibreOfficeConverter(const NativeOptions& options);

    // Converts `input` into the format of `extension` ("pptx", "ppt", "pps").
    // Throws AutomationError naming `displayName` when LibreOffice is missing,
    // fails or runs out of time.
    ConvertedFile convert(const std::filesystem::path& input, const std::string& extension,
                          const std::string& displayName) const;

private:
    const NativeOptions& m_options;
};

// "file:///folder/with%20blank" for a local path.
std::string fileUrl(const std::filesystem::path& path);

} // namespace tavisk
