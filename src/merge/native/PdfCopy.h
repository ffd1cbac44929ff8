#pragma once

#include <filesystem>

namespace tavisk {

struct NativeOptions;

// Presentation.ExportPdf on the native backend: LibreOffice converts the saved
// file, and the PDF appears under `target` only when it is complete. A file
// already under that name is never replaced.
struct PdfCopy {
    // Throws AutomationError naming `target` when the name is taken, LibreOffice
    // is missing, fails or runs out of time, or the folder takes no new file.
    static void write(const NativeOptions& options, const std::filesystem::path& saved, const std::filesystem::path& target);
};

} // namespace tavisk
