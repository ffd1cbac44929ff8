#pragma once
// What a front end merges with: the engine's worker body and the backend that
// takes the office application's place. Tests give their own.

#include "merge/MergeEngine.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavisk {

struct MergeBackend {
    // Shown in the system report ("native OOXML engine").
    std::string name;
    // The major version the backend stands for (0: none usable). The native
    // backend writes every 2007-and-later format itself and reports 16.
    std::function<int()> detectVersion;
    // Processes that disturb the backend: asked about at start-up and ended
    // before a merge. The native backend names none.
    std::vector<std::string> disturbingProcesses;
    // Creates the backend's application object for one run of the engine.
    // Applications made by one backend share a clipboard.
    std::function<std::unique_ptr<automation::Application>()> createApplication;
    // Raises an AutomationError with the cause when a file is not a presentation
    // the backend can read (empty, not a package, encrypted, truncated ...).
    std::function<void(const std::string& path)> checkSource;
    // Told the sources at the start of a job, before any is opened, and how to
    // see that the job was stopped; empty for a backend that needs nothing
    // prepared.
    std::function<void(const std::vector<std::string>& paths, std::function<bool()> stopped)> prepareSources;
    // Starts an old release of the application hidden before it is automated
    // (the engine calls it for releases before 14); empty: nothing to start.
    std::function<void()> startHidden;
    // The worker thread's body.
    std::function<void(MergeContext&)> runWorker;
};

// The engine asked for cannot merge on this system; what() says why.
class EngineUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tavisk
