#pragma once
// The library's merge, as the front ends run it: a request of the public
// interface (tavisk/merge.h) carried out with the surroundings a front end
// gives (its event log, its work folder, its processes, its job state), and
// told to an observer. The command line, the window and the library all merge
// through RunMergeRequest; what a front end shows beyond the library's
// progress callback (row statuses, the saving notice, the hidden application
// windows, a password asked for) reaches it through the observer.

#include "merge/JobState.h"
#include "merge/MergeBackend.h"
#include "merge/MergeHost.h"
#include "output/OutputTarget.h"

#include "tavisk/merge.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavisk {

class EventLog;
class ProcessControl;

// A MergeHost whose every member does nothing: a front end overrides what it shows.
class MergeObserver : public MergeHost {
public:
    void SetRowStatus(int, const std::string&) override {}
    void RefreshList() override {}
    void SetProgressTimer(bool) override {}
    void SetHideTimer(bool) override {}
    void ShowSavingOverlay() override {}
    void CloseSavingOverlay() override {}
    void ShowNotice(const std::string&) override {}
    // Nobody is asked for a password unless a front end says it asks: a library
    // caller gives its passwords with the request.
    bool CanAskPassword() const override { return false; }
    // Told once the output's name is taken, before the engine starts: where the
    // result goes (`finalPath`) and, while it is written beside a file it will
    // replace, where it is written. A text returned refuses the run with it
    // (nothing is written).
    virtual std::string OutputReserved(const std::string& /*finalPath*/, const std::string& /*writtenPath*/)
    {
        return {};
    }
};

// What a run works with besides the request.
struct MergeRunEnvironment {
    EventLog* log = nullptr;
    ProcessControl* processes = nullptr;
    // The run's private work folder.
    std::filesystem::path workFolder;
    // The backend of an engine; raises EngineUnavailable saying why it cannot merge here.
    std::function<MergeBackend(api::Engine engine)> backendFor;
    // The notice shown for a source that cannot be opened, before its path.
    std::string openFailedText = "The presentation cannot be opened:";
    // Beside each source of the request, the number its row has in the front
    // end's list (told to the observer); empty: the source's index.
    std::vector<int> rows;
    // The job state the engine runs on; null: one of the run's own. A front end
    // that shows the engine's progress or stops it from another thread gives its own.
    JobState* job = nullptr;
    // Told the job state once the engine is about to run on it, and null once it
    // has ended (a stop asked for from outside is passed on to it).
    std::function<void(JobState*)> watch;
    MergeObserver* observer = nullptr;
    // Asked once the engine has ended, before the result is put in place: true
    // when the run was stopped from outside, so that nothing is written even
    // when the stop came after the engine's save. Empty: never.
    std::function<bool()> stoppedFromOutside;
    // A front end that takes the output's name itself (the window, which asks
    // before it replaces a file) gives it here: the run writes there, leaves
    // the request's output aside, and leaves putting the result in place (or
    // discarding it) to the front end.
    const OutputTarget* reservedOutput = nullptr;
};

// The start of a report's pdfError when the PDF copy was written but could not
// be put in place over the file it replaces.
inline constexpr const char* kPdfNotInPlace = "the PDF copy could not be put in place: ";

// The formats an output may have, lower case without the dot.
const std::vector<std::string>& OutputFormats();

// Runs the request. Every fault is in the report; only std::bad_alloc escapes.
api::Report RunMergeRequest(const api::Request& request, MergeRunEnvironment& environment);

} // namespace tavisk
