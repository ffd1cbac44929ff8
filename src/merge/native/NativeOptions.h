#pragma once

#include "merge/native/ProcessRunner.h"
#include "merge/package/ZipArchive.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tavisk {

// Settings of the native backend.
struct NativeOptions {
    ReadLimits limits;
    // Source archives kept open at once; others are reopened when needed.
    std::size_t openArchives = 32;
    // Tells a source file changed or replaced since it was opened; the
    // platform's reader also sees a rewrite whose modification time was set back.
    FileStampReader fileStamps = portableFileStamp;
    // Runs LibreOffice for .ppt and .pps; without one those formats raise an error.
    std::shared_ptr<ProcessRunner> processRunner;
    std::string libreOfficeProgram = "soffice";
    std::chrono::seconds libreOfficeTimeLimit{180};
    // Where private scratch folders for conversions are made (the system's
    // temporary folder when empty).
    std::filesystem::path workFolder;
    // The time written into saved files; the system clock when empty.
    std::function<std::time_t()> clock;
    // Ids that are normally random (section ids, new creation ids) come from a
    // fixed sequence, so that the same merge writes the same file.
    bool deterministic = false;
};

} // namespace tavisk
