#pragma once

#include "merge/automation/Automation.h"
#include "merge/native/NativeOptions.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavisk {

class NativeSession;

// The automation surface on our own Office Open XML engine. Every application
// made by one backend shares a clipboard, so a slide copied in one application
// can be pasted in another, as the merge engine does with its source and target
// applications. There are no windows: Visible and Caption are kept but show nothing.
class NativeBackend {
public:
    explicit NativeBackend(NativeOptions options = {});
    ~NativeBackend();

    std::unique_ptr<automation::Application> createApplication();
    // Raises an AutomationError with the cause when `path` is not a presentation
    // of the kind its name says that the engine could read: empty, not a
    // package, encrypted, truncated, without its presentation part. A legacy
    // file is judged by its container alone.
    void checkSource(const std::filesystem::path& path);
    // The sources of a job about to run: its legacy files start converting in
    // one LibreOffice run in the background, which ends when an application
    // quits or goes. `stopped` tells that the job was stopped.
    void prepareSources(const std::vector<std::string>& paths, std::function<bool()> stopped);

    // The native engine disturbs no other program and needs none ended.
    static std::vector<std::string> disturbingProcesses() { return {}; }
    // The version the engine reports: it reads and writes every 2007+ format.
    static int version() { return 16; }

    NativeSession& session() { return *m_session; }

private:
    std::shared_ptr<NativeSession> m_session;
};

} // namespace tavisk
