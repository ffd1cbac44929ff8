#pragma once
// The state of one merge job, shared by the window's thread, the worker thread
// and the merge engine. Flags that both threads touch are atomic; the lists and
// paths are written before the worker starts and read only by it afterwards.

#include "merge/MergeOptions.h"
#include "merge/MergeReport.h"
#include "merge/SlideSelection.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tavisk {

struct JobState {
    // Major version of the merging application; 0 when none was found.
    std::atomic<std::int32_t> powerPointVersion{0};
    // 1: take no further source file.
    std::atomic<std::int32_t> abortRequested{0};
    // 1: the user stopped the job; the merged slides are not saved (unless
    // outputSaved says the stop came after the final save).
    std::atomic<std::uint8_t> stopRequested{0};
    // 1: the merged output was saved in full; a stop after that changes nothing.
    std::atomic<std::uint8_t> outputSaved{0};
    // -1 while a job runs, 0 when it has finished.
    std::atomic<std::int32_t> workerRunning{0};
    // Position of the activity bar of the row being merged, 0 to 100.
    std::atomic<std::int32_t> progressPercent{0};
    // 1: at least one step failed.
    std::atomic<std::uint8_t> mergeFailed{0};
    // 0: keep each source's formatting; 1: take the output's formatting.
    std::uint8_t formattingMode{0};
    // Full paths of the checked rows, in list order.
    std::vector<std::string> sourcePaths;
    // Beside each source path, the 0-based list row it came from, as decimal text.
    std::vector<std::string> sourceRows;
    std::string outputFolder;
    // Title of the chosen output format as the format box holds it (".PPTX").
    std::string outputExtension;
    std::string outputPath;
    // Beside each source path, the slides taken from it (every slide when shorter).
    std::vector<SlideSelection> sourceSlides;
    MergeOptions options;
    // Passwords tried on every source protected with a password to open, and
    // those the user gives while the job runs. Kept for this job only: never
    // logged, reported or saved.
    std::vector<std::string> passwords;
    // Not empty: the output is written protected with this password.
    std::string outputPassword;
    // What the job did, source by source; complete once workerRunning is back at 0.
    MergeReport report;
};

} // namespace tavisk
