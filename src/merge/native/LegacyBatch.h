#pragma once

#include "merge/native/LibreOfficeConverter.h"
#include "merge/native/NativeOptions.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavisk {

// The legacy sources of one job (.ppt, .pps) converted to .pptx by a single
// LibreOffice start on a thread of its own, while the engine merges the
// sources before them. LibreOffice runs as for one file (sandbox, throw-away
// profile, no shell), with the time limit of one file for each file.
// Destroying the batch ends LibreOffice at once and removes its folder once
// the converted files handed out are let go.
class LegacyBatch {
public:
    // Starts converting `files`. `stopped` (optional) is asked about while
    // LibreOffice runs, from the batch's thread; once it says yes LibreOffice is
    // ended and the files not converted yet are left unconverted.
    LegacyBatch(const NativeOptions& options, const std::vector<std::filesystem::path>& files,
                std::function<bool()> stopped);
    ~LegacyBatch();
    LegacyBatch(const LegacyBatch&) = delete;
    LegacyBatch& operator=(const LegacyBatch&) = delete;

    bool covers(const std::filesystem::path& file) const;

    // Waits until the batch is over and gives the converted copy of `file`;
    // nothing when the batch did not convert it (LibreOffice failed on it, ran
    // out of time or could not start), so that it is converted alone. Throws
    // AutomationError when the batch was stopped before it got to `file`.
    std::optional<ConvertedFile> take(const std::filesystem::path& file);

private:
    void work();

    NativeOptions m_options;
    std::function<bool()> m_stopped;
    LibreOfficeRun m_run;
    // Each file given, with its copy inside the run's folder.
    std::map<std::string, std::filesystem::path> m_copies;

    std::mutex m_mutex;
    std::condition_variable m_over;
    bool m_done = false;
    bool m_cancel = false;
    ProcessResult m_result;
    std::thread m_thread;
};

} // namespace tavisk
