#pragma once
// The merge engine: turns the checked source presentations, in list order, into
// one output presentation through the automation surface.

#include "merge/JobState.h"
#include "merge/MergeHost.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavisk {

class EventLog;
class ProcessControl;
namespace automation {
class Application;
}

// Everything one run of the engine works with besides its three arguments.
struct MergeContext {
    JobState& job;
    MergeHost& host;
    EventLog& log;
    ProcessControl& processes;
    // Creates an application object of the active backend.
    std::function<std::unique_ptr<automation::Application>()> createApplication;
    // Process names that disturb the active backend and are ended before a merge.
    std::vector<std::string> disturbingProcesses;
    // The notice shown for a source that cannot be opened, before its path.
    std::string openFailedText;
    // The private work folder.
    std::filesystem::path tempFolder;
    // Starts an old application version hidden before it is automated; empty when
    // the backend needs nothing started.
    std::function<void()> startHidden;
    // Raises an error naming the cause when a file is not the presentation its
    // name says (looked at before a single source is copied as it is); empty:
    // copied unchecked.
    std::function<void(const std::string& path)> checkSource;
    // Told the sources once at the start of a merge, before the first is opened,
    // and a check that says whether the job was stopped (see MergeBackend).
    std::function<void(const std::vector<std::string>& paths, std::function<bool()> stopped)> prepareSources;
};

// Merges `sourcePaths` into `outputPath`. `formattingMode` 0 keeps each source's
// formatting; any other value takes the output's. All effects go through the
// job state, the host, the event log and the output file.
void MergePresentations(MergeContext& context, const std::vector<std::string>& sourcePaths,
                        std::uint8_t formattingMode, const std::string& outputPath);

// The worker thread's body: runs the engine with the job state's inputs, logs an
// escaped error, and always leaves workerRunning at 0.
void RunMergeWorker(MergeContext& context);

} // namespace tavisk
