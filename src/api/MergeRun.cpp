/*
 * Turns an api::Request into a merge job and an api::Report. RunMergeRequest checks, in order, the
 * sources and their slide ranges, the options, the output name and the engine. Any fault is thrown
 * as a Refusal, so nothing is made. It then reserves the output, fills the JobState and runs a
 * worker with a RequestHost that passes engine events to the observer and the progress callback.
 * Files are tracked through OwnedFiles, so on a stop or failure only this run's own files are
 * removed. Every exit goes through finish, which also rebuilds the JSON.
 */
#include "api/MergeRun.h"

#include "job/ReportFile.h"
#include "log/EventLog.h"
#include "log/FileAccess.h"
#include "merge/MergeOptions.h"
#include "merge/SlideSelection.h"
#include "merge/package/EncryptedPackage.h"
#include "merge/detection/ProcessControl.h"
#include "output/OutputRules.h"
#include "output/OutputTarget.h"
#include "output/OwnedFiles.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <stdexcept>
#include <system_error>

namespace tavisk {
namespace {

namespace fs = std::filesystem;

// A fault of the request: the run ends with its status before anything is made.
struct Refusal {
    api::Status status;
    std::string message;
};

std::string Lower(std::string text)
{
    // The cast to unsigned char keeps tolower's argument in range for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Absolute(const std::string& path)
{
    return Utf8Path(AbsolutePath(PathFromUtf8(path)));
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    // Uses symlink_status, so a dangling link still counts as existing. A status error counts as
    // not existing.
    return fs::exists(fs::symlink_status(PathFromUtf8(path), ec));
}

// The engine's host during a run: tells the observer everything, and the
// request's progress callback where the job is; a callback that answers false
// (or throws) stops the job.
class RequestHost final : public MergeHost {
public:
    // m_told holds one flag per source, so each source's final Merged or Failed step is told at
    // most once, whichever of SetRowStatus or SourceDone arrives first.
    RequestHost(const api::Request& request, const std::vector<std::string>& paths, const std::vector<int>& rows,
                JobState& job, MergeObserver& observer)
        : m_request(request), m_paths(paths), m_rows(rows), m_job(job), m_observer(observer),
          m_told(paths.size(), false)
    {
    }

    void SetRowStatus(int row, const std::string& status) override
    {
        m_observer.SetRowStatus(row, status);
        const int index = IndexOf(row);
        // "Merging..." marks the start of a source. It is told each time it arrives, without the
        // m_told guard.
        if (status == "Merging...") {
            Tell(index, api::Step::Source, PathOf(index));
        } else if (index >= 0 && !m_told[static_cast<std::size_t>(index)]) {
            m_told[static_cast<std::size_t>(index)] = true;
            // Any other status text ends the source: "Error" counts as Failed, and every other
            // text as Merged.
            Tell(index, status == "Error" ? api::Step::Failed : api::Step::Merged, PathOf(index));
        }
    }
    void SourceDone(int row, int merged, int lost) override
    {
        m_observer.SourceDone(row, merged, lost);
        const int index = IndexOf(row);
        if (index < 0 || m_told[static_cast<std::size_t>(index)])
            return;
        m_told[static_cast<std::size_t>(index)] = true;
        // For example, merged 0 and lost 0 is Merged, while merged 0 and lost 3 is Failed.
        Tell(index, merged > 0 || lost == 0 ? api::Step::Merged : api::Step::Failed, PathOf(index));
    }
    void ShowSavingOverlay() override
    {
        m_observer.ShowSavingOverlay();
        // Saving is told with index equal to the source count, one past the last source, and with
        // the output path.
        Tell(static_cast<int>(m_paths.size()), api::Step::Saving, m_job.report.outputPath);
    }
    void RefreshList() override { m_observer.RefreshList(); }
    void SetProgressTimer(bool on) override { m_observer.SetProgressTimer(on); }
    void SetHideTimer(bool on) override { m_observer.SetHideTimer(on); }
    void AdoptApplicationWindow(const std::string& caption, int panel) override
    {
        m_observer.AdoptApplicationWindow(caption, panel);
    }
    void CloseSavingOverlay() override { m_observer.CloseSavingOverlay(); }
    void ShowNotice(const std::string& text) override { m_observer.ShowNotice(text); }
    void ReportError(int row, const std::string& message) override { m_observer.ReportError(row, message); }
    void ReportJobError(const std::string& message) override { m_observer.ReportJobError(message); }
    bool CanAskPassword() const override { return m_observer.CanAskPassword(); }
    PasswordAnswer AskPassword(int row, const std::string& path, bool wrongBefore) override
    {
        return m_observer.AskPassword(row, path, wrongBefore);
    }

private:
    int IndexOf(int row) const
    {
        // Without rows, a row is the source's own index. With 3 sources, row 2 is index 2 and row
        // 3 is -1.
        if (m_rows.empty())
            return row >= 0 && row < static_cast<int>(m_paths.size()) ? row : -1;
        // With rows, the index is the position of the first equal row. An unknown row gives -1,
        // which Tell ignores.
        const auto at = std::find(m_rows.begin(), m_rows.end(), row);
        return at == m_rows.end() ? -1 : static_cast<int>(at - m_rows.begin());
    }
    std::string PathOf(int index) const
    {
        return index >= 0 ? m_paths[static_cast<std::size_t>(index)] : std::string();
    }
    void Tell(int index, api::Step step, const std::string& path)
    {
        // Once the callback has asked for the stop it is told nothing more.
        if (!m_request.progress || index < 0 || m_stopAsked)
            return;
        api::Progress progress;
        progress.index = index;
        progress.count = static_cast<int>(m_paths.size());
        progress.path = path;
        progress.step = step;
        bool goOn = false;
        try {
            goOn = m_request.progress(progress);
        } catch (...) {
            goOn = false;
        }
        if (!goOn) {
            // Sets both job flags. RunMergeRequest later reads stopRequested and reports Stopped
            // unless outputSaved is 1.
            m_stopAsked = true;
            m_job.abortRequested = 1;
            m_job.stopRequested = 1;
        }
    }

    // These are references, so the request, paths and rows must outlive the host. RunMergeRequest
    // keeps them on its stack for the whole run.
    const api::Request& m_request;
    const std::vector<std::string>& m_paths;
    const std::vector<int>& m_rows;
    JobState& m_job;
    MergeObserver& m_observer;
    std::vector<bool> m_told;
    bool m_stopAsked = false;
};

api::Outcome OutcomeOf(SourceReport::Outcome outcome)
{
    switch (outcome) {
    case SourceReport::Outcome::NotReached: return api::Outcome::NotReached;
    case SourceReport::Outcome::Merged: return api::Outcome::Merged;
    case SourceReport::Outcome::Partly: return api::Outcome::Partly;
    case SourceReport::Outcome::Failed: return api::Outcome::Failed;
    }
    // Reached only for a value outside the listed enumerators.
    return api::Outcome::Failed;
}

// The public report of what the engine reported.
void CopyReport(const MergeReport& from, api::Report& to)
{
    to.outputPath = from.outputPath;
    to.written = from.written;
    to.outputBytes = from.outputBytes;
    to.outputProtected = from.outputProtected;
    to.pdfPath = from.pdfPath;
    to.pdfError = from.pdfError;
    to.warnings = from.warnings;
    to.seconds = from.seconds;
    // An error already set on the public report is kept in place of the engine's job error.
    if (to.error.empty())
        to.error = from.jobError;
    // Cleared first so that copying again does not repeat sources.
    to.sources.clear();
    for (const SourceReport& source : from.sources) {
        api::SourceReport out;
        out.path = source.path;
        out.slidesAsked = source.slidesAsked;
        out.slideCount = source.slideCount;
        out.slidesTaken = source.slidesTaken;
        out.slidesLost = source.slidesLost;
        out.outcome = OutcomeOf(source.outcome);
        out.cause = source.cause;
        out.remarks = source.remarks;
        out.converted = source.converted;
        // fitted is an optional pair of sizes, from and to. When it is absent, the public fields
        // keep their defaults.
        if (source.fitted) {
            out.fitted = true;
            out.fittedFrom = {source.fitted->first.width, source.fitted->first.height};
            out.fittedTo = {source.fitted->second.width, source.fitted->second.height};
        }
        to.sources.push_back(std::move(out));
    }
}

MergeOptions OptionsOfRequest(const api::Request& request)
{
    const api::Options& given = request.options;
    MergeOptions options;
    try {
        // An empty slide size means "first". A parse failure becomes an Invalid refusal carrying
        // the parser's message.
        options.slideSize = SlideSizeChoice::Parse(given.slideSize.empty() ? "first" : given.slideSize);
    } catch (const std::invalid_argument& e) {
        throw Refusal{api::Status::Invalid, std::string("slide size: ") + e.what()};
    }
    switch (given.sections) {
    case api::Sections::Keep: options.sections = SectionMode::Keep; break;
    case api::Sections::PerSource: options.sections = SectionMode::PerSource; break;
    case api::Sections::None: options.sections = SectionMode::None; break;
    // Reached only for an enum value outside the three listed; the C setter refuses such ints
    // earlier.
    default: throw Refusal{api::Status::Invalid, "sections: not one of keep, per-source, none"};
    }
    options.dividers = given.dividers;
    if (!given.base.empty()) {
        std::error_code ec;
        if (!fs::is_regular_file(PathFromUtf8(given.base), ec))
            throw Refusal{api::Status::Invalid, "the base deck " + given.base + " is not a file"};
        // With a base deck, any slide size whose rule is not First is refused.
        if (options.slideSize.rule != SlideSizeChoice::Rule::First)
            throw Refusal{api::Status::Invalid, "a slide size cannot be chosen with a base deck: the base deck gives it"};
        options.basePath = Absolute(given.base);
    }
    return options;
}

// The output's folder, file name ("" for a Combined name) and extension (".pptx").
struct OutputName {
    std::string folder;
    std::string name;
    std::string extension;
};

OutputName OutputNameOf(const api::Output& output)
{
    // Compared in lower case, so "PPTX" is accepted, while messages quote the format as given.
    const std::string format = Lower(output.format);
    const auto& formats = OutputFormats();
    if (!format.empty() && std::find(formats.begin(), formats.end(), format) == formats.end())
        throw Refusal{api::Status::Invalid, "output format " + output.format + ": not one of pptx, pptm, ppsx, ppsm, ppt, pps"};
    OutputName name;
    if (output.path.empty()) {
        if (output.folder.empty())
            throw Refusal{api::Status::Invalid, "no output folder or output file was given"};
        // Folder mode never overwrites, so asking for overwrite here is an Invalid request.
        if (output.overwrite)
            throw Refusal{api::Status::Invalid, "overwrite applies to an output file only; Combined files never replace anything"};
        name.folder = Absolute(output.folder);
        // For example, format "PPSX" gives ".ppsx", and no format gives ".pptx".
        name.extension = "." + (format.empty() ? std::string("pptx") : format);
        std::error_code ec;
        // Creates the folder if it is missing and ignores the error. The is_directory check below
        // decides, and failing it is Failed rather than Invalid.
        fs::create_directories(PathFromUtf8(name.folder), ec);
        if (!fs::is_directory(PathFromUtf8(name.folder), ec))
            throw Refusal{api::Status::Failed, "cannot create the output folder " + output.folder};
        return name;
    }
    const fs::path path = PathFromUtf8(Absolute(output.path));
    // For example, "deck.PPTM" gives extension ".pptm" and named "pptm". A name without an
    // extension gives "", which the check below refuses.
    const std::string extension = Lower(Utf8Path(path.extension()));
    const std::string named = extension.empty() ? std::string() : extension.substr(1);
    if (std::find(formats.begin(), formats.end(), named) == formats.end())
        throw Refusal{api::Status::Invalid, "output file " + output.path + ": the name must end in .pptx, .pptm, .ppsx, .ppsm, .ppt or .pps"};
    if (!format.empty() && format != named)
        throw Refusal{api::Status::Invalid, "output file " + output.path + " and format " + output.format + " name different formats"};
    name.folder = Utf8Path(path.parent_path());
    name.name = Utf8Path(path.filename());
    name.extension = extension;
    std::error_code ec;
    // File mode never creates the folder, so a missing parent folder is Invalid.
    if (!fs::is_directory(PathFromUtf8(name.folder), ec))
        throw Refusal{api::Status::Invalid, "the folder of " + output.path + " does not exist"};
    return name;
}

// The backend to merge with, and the processes to end before the merge. A
// running PowerPoint is the user's: it is ended only when the request says so.
MergeBackend ChooseBackend(const api::Request& request, MergeRunEnvironment& environment,
                           std::vector<std::string>& toEnd, std::vector<std::string>& notes)
{
    const api::Engine engine = request.options.engine;
    if (engine != api::Engine::Automatic && engine != api::Engine::Native && engine != api::Engine::PowerPoint)
        throw Refusal{api::Status::Invalid, "engine: not one of auto, native, powerpoint"};
    if (!environment.backendFor)
        throw Refusal{api::Status::EngineUnavailable, "no engine is set up"};
    MergeBackend backend;
    try {
        // EngineUnavailable and any other std::exception both become EngineUnavailable refusals,
        // while out of memory passes through.
        backend = environment.backendFor(engine);
    } catch (const EngineUnavailable& e) {
        throw Refusal{api::Status::EngineUnavailable, e.what()};
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw Refusal{api::Status::EngineUnavailable, e.what()};
    }
    std::string running;
    for (const std::string& name : backend.disturbingProcesses) {
        // Without process control, no process counts as running. For example, two running names
        // build "a, b" for the messages below.
        if (environment.processes && environment.processes->IsProcessRunning(name))
            running += (running.empty() ? "" : ", ") + name;
    }
    if (request.options.closePowerPoint) {
        // When ending is allowed, every disturbing process is listed for ending, running or not,
        // and the chosen backend is kept.
        toEnd = backend.disturbingProcesses;
    } else if (!running.empty() && engine == api::Engine::Automatic) {
        try {
            backend = environment.backendFor(api::Engine::Native);
        } catch (const std::exception& e) {
            throw Refusal{api::Status::EngineUnavailable,
                          "PowerPoint is running (" + running + ") and our own engine cannot be set up: " + e.what()};
        }
        notes.push_back("PowerPoint is running (" + running + "); merging with our own engine, which leaves it alone");
    } else if (!running.empty()) {
        throw Refusal{api::Status::EngineUnavailable,
                      "PowerPoint is running (" + running + "); close it, or allow it to be ended"};
    }
    return backend;
}

} // namespace

const std::vector<std::string>& OutputFormats()
{
    static const std::vector<std::string> formats{"pptx", "pptm", "ppsx", "ppsm", "ppt", "pps"};
    return formats;
}

api::Report RunMergeRequest(const api::Request& request, MergeRunEnvironment& environment)
{
    api::Report report;
    MergeObserver noObserver;
    // Objects local to this call stand in when the environment gives no observer or job state.
    MergeObserver& observer = environment.observer ? *environment.observer : noObserver;
    JobState ownJob;
    JobState& job = environment.job ? *environment.job : ownJob;
    OwnedFiles& owned = OwnedFiles::Instance();
    OutputTarget target;

    // Keeps the earlier error when given an empty one and clears written for any status other than
    // Merged or Partly. The JSON comes from a copy of the job's report, with the public output
    // fields laid over it.
    auto finish = [&](api::Status status, const std::string& error) {
        report.status = status;
        if (!error.empty())
            report.error = error;
        if (status != api::Status::Merged && status != api::Status::Partly)
            report.written = false;
        report.json.clear();
        MergeReport forJson = job.report;
        forJson.written = report.written;
        forJson.jobError = report.error;
        forJson.outputPath = report.outputPath;
        forJson.pdfPath = report.pdfPath;
        forJson.pdfError = report.pdfError;
        report.json = ReportJson(forJson);
        return report;
    };

    std::vector<std::string> paths;
    std::vector<SlideSelection> selections;
    MergeOptions options;
    OutputName output;
    MergeBackend backend;
    std::vector<std::string> toEnd;
    std::vector<std::string> notes;
    try {
        if (request.sources.empty())
            throw Refusal{api::Status::Invalid, "nothing to merge: no source was given"};
        for (const api::Source& source : request.sources) {
            if (source.path.empty())
                throw Refusal{api::Status::Invalid, "a source without a path was given"};
            SlideSelection selection;
            if (!source.slides.empty()) {
                try {
                    selection = SlideSelection::Parse(source.slides);
                } catch (const std::invalid_argument& e) {
                    throw Refusal{api::Status::Invalid, "slides " + source.slides + " (for " + source.path + "): " + e.what()};
                }
            }
            // Paths are made absolute, and selections are pushed in the same order, so index i of
            // paths, selections and rows refers to one source.
            paths.push_back(Absolute(source.path));
            selections.push_back(selection);
        }
        // Rows, when given, must pair one-to-one with the sources; for example, 3 sources with 2
        // rows is refused.
        if (!environment.rows.empty() && environment.rows.size() != paths.size())
            throw Refusal{api::Status::Invalid, "a row is needed beside each source"};
        options = OptionsOfRequest(request);
        // When the front end has reserved an output, the request's output fields are not checked.
        if (!environment.reservedOutput)
            output = OutputNameOf(request.output);
        backend = ChooseBackend(request, environment, toEnd, notes);

        if (environment.reservedOutput) {
            target = *environment.reservedOutput;
        } else {
            // The name is taken at once, so that runs writing into one folder never share it.
            if (!output.name.empty() && !request.output.overwrite
                && NamedOutputExists(NativePathFlavour, output.folder, output.name, request.options.pdf)) {
                const std::string named = JoinOutputPath(NativePathFlavour, output.folder, output.name);
                // Names the presentation if it exists, otherwise the PDF beside it that caused the
                // clash.
                throw Refusal{api::Status::OutputExists,
                              (Exists(named) ? named : PdfBeside(named)) + " exists and may not be replaced"};
            }
            try {
                target = ReserveOutputTarget(NativePathFlavour, output.folder, output.name, output.extension,
                                             request.options.pdf, request.output.overwrite);
            } catch (const OutputFolderError& e) {
                throw Refusal{api::Status::Failed, e.what()};
            }
        }
    } catch (const Refusal& refusal) {
        return finish(refusal.status, refusal.message);
    }
    // The worker writes the PDF to pdfWritten. The report shows the final paths.
    options.pdfPath = target.pdfWritten;
    report.outputPath = target.final;
    report.pdfPath = target.pdfFinal;
    // The observer may still refuse the reserved name. The reservation is then undone, and the
    // placeholder is removed only if this run made it.
    if (const std::string refusal = observer.OutputReserved(target.final, target.written); !refusal.empty()) {
        if (target.Replaces())
            DiscardReplacement(target);
        owned.RemoveIfOurs(PathFromUtf8(target.written));
        return finish(api::Status::Invalid, refusal);
    }

    EventLog ownLog(environment.workFolder);
    EventLog& log = environment.log ? *environment.log : ownLog;
    try {
        for (const std::string& note : notes)
            log.SaveLog("Engine: " + note);
        if (!environment.reservedOutput)
            log.SaveLog("File Save Path:" + target.final);
    } catch (const std::exception&) {
        // The merge does not depend on its log.
    }

    // A stop asked for already (a front end's own job state) stands.
    job.outputSaved = 0;
    job.mergeFailed = 0;
    // A version already on the job is kept. Otherwise the backend's detectVersion is asked, or 0
    // is used if there is none.
    if (job.powerPointVersion == 0)
        job.powerPointVersion = backend.detectVersion ? backend.detectVersion() : 0;
    // 0 stands for Keep and 1 for Destination.
    job.formattingMode = request.options.formatting == api::Formatting::Keep ? 0 : 1;
    job.sourcePaths = paths;
    job.sourceSlides = selections;
    job.sourceRows.clear();
    for (std::size_t i = 0; i < paths.size(); ++i)
        job.sourceRows.push_back(std::to_string(environment.rows.empty() ? static_cast<int>(i) : environment.rows[i]));
    // The worker writes to target.written. The file reaches target.final only through
    // PutOutputInPlace after success.
    job.outputPath = target.written;
    job.options = options;
    job.passwords = request.passwords;
    job.outputPassword = request.outputPassword;
    // Reset so a front end's reused job reports only this run.
    job.report = MergeReport();

    RequestHost host(request, paths, environment.rows, job, observer);
    ProcessControl* processes = environment.processes;
    // Checked after the name was reserved, so this exit releases the reserved file.
    if (!processes) {
        owned.RemoveIfOurs(PathFromUtf8(target.written));
        return finish(api::Status::Failed, "no process control is set up");
    }
    MergeContext context{.job = job,
                         .host = host,
                         .log = log,
                         .processes = *processes,
                         .createApplication = backend.createApplication,
                         .disturbingProcesses = toEnd,
                         .openFailedText = environment.openFailedText,
                         .tempFolder = environment.workFolder,
                         .startHidden = backend.startHidden,
                         .checkSource = backend.checkSource,
                         .prepareSources = backend.prepareSources};
    job.workerRunning = -1;
    {
        // watch(nullptr) runs when the block ends, even through an exception, so a watcher never
        // keeps a pointer to a job whose worker has finished.
        struct Watching {
            const std::function<void(JobState*)>& watch;
            ~Watching()
            {
                if (watch)
                    watch(nullptr);
            }
        } watching{environment.watch};
        if (environment.watch)
            environment.watch(&job);
        // A backend's own worker, when it has one, runs instead of RunMergeWorker.
        if (backend.runWorker)
            backend.runWorker(context);
        else
            RunMergeWorker(context);
    }
    job.workerRunning = 0;
    // Once the worker returns, every password is wiped and the list emptied, before the status is
    // decided.
    for (std::string& password : job.passwords)
        WipeSecret(password);
    job.passwords.clear();
    WipeSecret(job.outputPassword);

    CopyReport(job.report, report);
    // The final paths replace whatever CopyReport took from the engine.
    report.outputPath = target.final;
    report.pdfPath = target.pdfFinal;

    // Undoes the reservation and removes the presentation and the PDF only where OwnedFiles
    // records them as this run's own.
    auto nothingWritten = [&](api::Status status, const std::string& why) {
        if (target.Replaces())
            DiscardReplacement(target);
        owned.RemoveIfOurs(PathFromUtf8(target.written));
        if (!target.pdfWritten.empty())
            owned.RemoveIfOurs(PathFromUtf8(target.pdfWritten));
        return finish(status, why);
    };
    // For example, stopRequested 1 with outputSaved 1 is not a stop, because the output was
    // already saved.
    const bool stopped = (job.stopRequested == 1 && job.outputSaved != 1)
                         || (environment.stoppedFromOutside && environment.stoppedFromOutside());
    if (environment.reservedOutput) {
        // The front end puts the result in place, or discards it.
        report.written = job.report.written;
        if (stopped)
            return finish(api::Status::Stopped, "stopped; nothing was written");
        // Failed when the engine reported a job error or wrote nothing. The front end's status
        // then carries the engine's message.
        if (!job.report.jobError.empty() || !report.written)
            return finish(api::Status::Failed, job.report.jobError);
        return finish(job.mergeFailed == 1 ? api::Status::Partly : api::Status::Merged, {});
    }
    if (stopped)
        return nothingWritten(api::Status::Stopped, "stopped; nothing was written");
    if (!job.report.jobError.empty())
        return nothingWritten(api::Status::Failed, job.report.jobError);
    // At least one source must have given slides; otherwise the written file is removed.
    const bool anyMerged = std::any_of(report.sources.begin(), report.sources.end(), [](const api::SourceReport& s) {
        return s.outcome == api::Outcome::Merged || s.outcome == api::Outcome::Partly;
    });
    if (!anyMerged)
        return nothingWritten(api::Status::Failed, "no source could be merged; nothing was written");
    std::error_code ec;
    // Before the written file replaces anything, it must be a regular file rather than a link and
    // recorded as this run's own.
    if (!fs::is_regular_file(fs::symlink_status(PathFromUtf8(target.written), ec)) || !owned.IsOurs(PathFromUtf8(target.written)))
        return nothingWritten(api::Status::Failed, "the merged file could not be written");

    // Put in place over the file that was there, in one step; then the PDF copy.
    OutputTarget presentation = target;
    // The PDF fields are emptied so PutOutputInPlace moves only the presentation.
    presentation.pdfWritten = presentation.pdfFinal = {};
    try {
        PutOutputInPlace(presentation);
    } catch (const OutputFolderError& e) {
        if (!target.pdfWritten.empty())
            owned.RemoveIfOurs(PathFromUtf8(target.pdfWritten));
        return finish(api::Status::Failed, e.what());
    }
    // Only when the PDF was written under another name: it is moved unless a PDF error is already
    // recorded, and any PDF error removes the written copy.
    if (target.pdfWritten != target.pdfFinal) {
        if (report.pdfError.empty()) {
            owned.PutInPlace(PathFromUtf8(target.pdfWritten), PathFromUtf8(target.pdfFinal), ec);
            if (ec)
                report.pdfError = kPdfNotInPlace + ec.message();
        }
        if (!report.pdfError.empty())
            owned.RemoveIfOurs(PathFromUtf8(target.pdfWritten));
    }
    // The final PDF is marked finished only when no PDF error was recorded.
    if (!target.pdfFinal.empty() && report.pdfError.empty())
        owned.Finished(PathFromUtf8(target.pdfFinal));
    std::error_code sizeError;
    // Read with an error code, so a failure to read the size never throws after the file is in
    // place.
    report.outputBytes = fs::file_size(PathFromUtf8(target.final), sizeError);
    report.written = true;
    // Engine notes come first among the warnings.
    report.warnings.insert(report.warnings.begin(), notes.begin(), notes.end());
    // For example, sources Merged, Merged and Partly give Partly, and a PDF error alone also gives
    // Partly.
    const bool someFailed = job.mergeFailed == 1 || !report.pdfError.empty()
                            || std::any_of(report.sources.begin(), report.sources.end(), [](const api::SourceReport& s) {
                                   return s.outcome != api::Outcome::Merged;
                               });
    return finish(someFailed ? api::Status::Partly : api::Status::Merged, {});
}

} // namespace tavisk
