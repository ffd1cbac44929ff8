// The public C++ interface: a request run in a work folder of its own, with
// the system's processes and the engine chosen by the request.

#include "api/MergeRun.h"

#include "log/EventLog.h"
#include "log/FileAccess.h"
#include "merge/SlideSelection.h"
#include "output/OwnedFiles.h"
#include "output/TempFolder.h"
#include "platform/DefaultBackend.h"
#include "platform/FileStamps.h"
#include "platform/RunFolder.h"
#include "platform/SystemProcessControl.h"
#include "platform/UserFolders.h"

#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

namespace tavisk::api {
namespace {

// Runs a public merge request inside the calling process. Merge lets one run at a time proceed
// under a static mutex and installs the file-stamp reader once. It checks that each named source
// exists, then sets up a new work folder, an optional event log and system process control. For
// the length of the run it points OwnedFiles' journal at the run folder, then hands everything to
// RunMergeRequest with a backend factory bound to that folder. Setup failures become a Failed
// report, while std::bad_alloc propagates. CheckSlideRange reports the slide-range parser's
// verdict without throwing.
platform::EngineChoice ChoiceOf(Engine engine)
{
    switch (engine) {
    case Engine::Native: return platform::EngineChoice::Native;
    case Engine::PowerPoint: return platform::EngineChoice::PowerPoint;
    case Engine::Automatic: break;
    }
    return platform::EngineChoice::Automatic;
}

// Builds a report with only a status and a message, so its sources, warnings and JSON stay empty.
Report Refused(Status status, const std::string& error)
{
    Report report;
    report.status = status;
    report.error = error;
    return report;
}

} // namespace

Report Merge(const Request& request)
{
    // One job at a time: the record of the files a run makes is the process's.
    static std::mutex running;
    const std::lock_guard<std::mutex> lock(running);
    static std::once_flag setUp;
    std::call_once(setUp, [] {
        // Files the run made are told apart from others by the system's own stamps.
        OwnedFiles::SetStampReader(platform::ReadFileStamp);
    });

    for (const Source& source : request.sources) {
        std::error_code ec;
        // Empty paths pass this check and are refused later by RunMergeRequest. Because of the
        // error_code, a check that fails counts as a missing file instead of throwing.
        if (!source.path.empty() && !std::filesystem::exists(PathFromUtf8(source.path), ec))
            return Refused(Status::Invalid, "no such file: " + source.path);
    }
    try {
        const platform::UserFolders folders = platform::CurrentUserFolders();
        std::unique_ptr<platform::RunFolder> run;
        try {
            run = platform::RunFolder::Start(TempFolderPath(folders.cache));
        } catch (const std::exception& e) {
            return Refused(Status::Failed, std::string("cannot set up the work folder: ") + e.what());
        }
        std::unique_ptr<EventLog> log;
        if (!request.logFile.empty())
            log = EventLog::ToFile(PathFromUtf8(Utf8Path(AbsolutePath(PathFromUtf8(request.logFile)))));
        platform::SystemProcessControl processes;

        OwnedFiles::Instance().SetJournal(run->journal());
        // Detaches the journal on every way out of this block, exceptions included, so no later
        // run writes to this run's journal.
        struct JournalEnds {
            ~JournalEnds() { OwnedFiles::Instance().SetJournal({}); }
        } journalEnds;

        MergeRunEnvironment environment;
        environment.log = log.get();
        environment.processes = &processes;
        environment.workFolder = run->path();
        // A copy of the path, so the factory lambda holds a path by value rather than the run
        // object.
        const std::filesystem::path workFolder = run->path();
        environment.backendFor = [workFolder](Engine engine) {
            return platform::MergeBackendFor(ChoiceOf(engine), workFolder);
        };
        return RunMergeRequest(request, environment);
    } catch (const std::bad_alloc&) {
        // Out of memory is rethrown, and tavisk_merge turns it into TAVISK_NO_MEMORY.
        throw;
    } catch (const std::exception& e) {
        return Refused(Status::Failed, e.what());
    }
}

bool CheckSlideRange(const std::string& slides, std::string* error)
{
    try {
        // Only std::invalid_argument is turned into false. Other exceptions reach the caller,
        // where Setting turns them into a status.
        SlideSelection::Parse(slides);
        return true;
    } catch (const std::invalid_argument& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

const char* Version()
{
    return TAVISK_LIBRARY_VERSION;
}

} // namespace tavisk::api
