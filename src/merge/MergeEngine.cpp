#include "merge/MergeEngine.h"

#include "log/EventLog.h"
#include "log/FileAccess.h"
#include "merge/SourcePasswords.h"
#include "merge/automation/Automation.h"
#include "merge/detection/ProcessControl.h"
#include "merge/package/CompoundFile.h"
#include "merge/package/EncryptedPackage.h"
#include "merge/package/SlideCount.h"
#include "output/OutputFile.h"
#include "output/OwnedFiles.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace tavisk {
namespace {

namespace fs = std::filesystem;
using namespace automation;

const std::string kMerging = "Merging...";
const std::string kSuccess = "Success";
const std::string kError = "Error";

std::string LowerExtension(const std::string& path)
{
    std::string ext = Utf8Path(PathFromUtf8(path).extension());
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::string MessageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

bool IsLegacy(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    return ext == ".ppt" || ext == ".pps";
}

// A file protected with a password to open: never copied as it is.
bool IsProtected(const std::string& path)
{
    const InputKind kind = probeInput(PathFromUtf8(path));
    return kind == InputKind::EncryptedPackage || kind == InputKind::EncryptedLegacy;
}

// The formats a password can protect: Office Open XML packages.
bool CanBeProtected(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    return ext == ".pptx" || ext == ".pptm" || ext == ".ppsx" || ext == ".ppsm";
}

// The whole of a file; OutputFolderError when it cannot be read.
std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in)
        bytes << in.rdbuf();
    if (!in || in.bad())
        throw OutputFolderError("cannot read " + Utf8Path(path));
    return std::move(bytes).str();
}

// `package` encrypted with `password` into `target`, through a file beside it
// that takes its place only when complete. `target` is missing or the run's own.
void WriteProtected(const std::string& package, const std::string& password, const fs::path& target)
{
    const std::string encrypted = EncryptPackage(package, password);
    FileBeside beside{target};
    if (std::fwrite(encrypted.data(), 1, encrypted.size(), beside.file()) != encrypted.size())
        throw OutputFolderError("could not be written");
    beside.commit();
}

// Runs one step whose failure is ignored.
template <typename Step>
void Try(Step&& step)
{
    try {
        step();
    } catch (...) {
    }
}

class Run {
public:
    Run(MergeContext& context, const std::vector<std::string>& sourcePaths, std::uint8_t formattingMode,
        const std::string& outputPath)
        : m_ctx(context), m_job(context.job), m_host(context.host), m_sources(sourcePaths),
          m_formattingMode(formattingMode), m_outputPath(outputPath), m_options(context.job.options),
          m_passwords(std::make_shared<SourcePasswords>(context.job.passwords, &context.host))
    {
    }

    ~Run() { RemovePlainCopy(); }

    void Execute()
    {
        m_job.mergeFailed = 0;
        m_job.outputSaved = 0;
        m_job.workerRunning = -1;
        const auto started = std::chrono::steady_clock::now();
        StartReport();
        if (!m_job.outputPassword.empty() && !CanBeProtected(m_outputPath)) {
            // Refused before anything is opened: the output would not be protected.
            m_job.mergeFailed = 1;
            FailJob("a presentation protected with a password is written as .pptx, .pptm, .ppsx or .ppsm only, not as "
                    + LowerExtension(m_outputPath));
            m_job.workerRunning = 0;
        } else if (m_sources.size() == 1 && LowerExtension(m_sources[0]) == LowerExtension(m_outputPath)
                   && m_options.Plain() && Selection(0).All() && !IsProtected(m_sources[0]) && CopySingleFile()) {
            // copied as it is
        } else {
            try {
                MergeThroughApplications();
            } catch (...) {
                m_job.mergeFailed = 1;
                FailJob(MessageOf(std::current_exception()));
                m_job.workerRunning = 0;
                m_host.SetHideTimer(false);
            }
        }
        FinishReport(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }

private:
    const SlideSelection& Selection(std::size_t i) const
    {
        static const SlideSelection every;
        return i < m_job.sourceSlides.size() ? m_job.sourceSlides[i] : every;
    }

    void StartReport()
    {
        MergeReport& report = m_job.report;
        report = MergeReport();
        report.outputPath = m_outputPath;
        report.basePath = m_options.basePath;
        report.pdfPath = m_options.pdfPath;
        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            SourceReport source;
            source.path = m_sources[i];
            source.slidesAsked = Selection(i).Text();
            report.sources.push_back(std::move(source));
        }
    }

    void FinishReport(double seconds)
    {
        MergeReport& report = m_job.report;
        report.seconds = seconds;
        std::error_code ec;
        const auto bytes = fs::file_size(PathFromUtf8(m_outputPath), ec);
        report.written = !ec && report.jobError.empty() && (m_job.stopRequested != 1 || m_job.outputSaved == 1);
        report.outputBytes = ec ? 0 : bytes;
        for (SourceReport& source : report.sources) {
            if (source.outcome == SourceReport::Outcome::NotReached)
                continue;
            // A deck without slides adds nothing and has merged; one with
            // slides none of which came, or one that failed, has not.
            if (source.slidesTaken.empty()
                && (source.slideCount > 0 || !source.slidesLost.empty() || !source.cause.empty()))
                source.outcome = SourceReport::Outcome::Failed;
            else if (!source.slidesLost.empty())
                source.outcome = SourceReport::Outcome::Partly;
        }
    }

    SourceReport& ReportOf(std::size_t i) { return m_job.report.sources.at(i); }

    // A source failed or lost slides: the first cause is the one the report gives.
    void NoteCause(std::size_t i, const std::string& message)
    {
        SourceReport& source = ReportOf(i);
        if (source.cause.empty())
            source.cause = message;
    }

    int Row(std::size_t i) const
    {
        if (i < m_job.sourceRows.size()) {
            try {
                return std::stoi(m_job.sourceRows[i]);
            } catch (...) {
            }
        }
        return static_cast<int>(i);
    }

    // The job failed as a whole (the output cannot be made or saved): the cause
    // goes to the log and the front end, and the run's own output goes.
    void FailJob(const std::string& message)
    {
        m_job.report.jobError = message;
        Try([&] { m_ctx.log.Savesysteminfo("Exceptional:" + message); });
        RemoveOwnOutput();
        Try([&] { m_host.ReportJobError(message); });
    }

    // The merged slides are not saved (the job failed or was stopped): what the
    // run wrote under the output's name (the reserved name, the empty
    // presentation saved at the start) goes, since it holds none of them. A
    // file saved there by anyone else since, the application itself included,
    // stays.
    void RemoveOwnOutput()
    {
        Try([&] { OwnedFiles::Instance().RemoveIfOurs(PathFromUtf8(m_outputPath)); });
    }

    // A single source of the output's own type is copied as it is, once it has
    // shown that it is the presentation its name says. The copy is written beside
    // the output under a temporary name of its own and renamed into place, so a
    // failed copy never leaves a partial file under the output's name. A deck
    // with a damaged part is not copied (false): it is merged like any other,
    // which leaves out the slides that need the part.
    bool CopySingleFile()
    {
        const int row = Row(0);
        m_host.SetRowStatus(row, kMerging);
        try {
            if (m_ctx.checkSource) {
                try {
                    m_ctx.checkSource(m_sources[0]);
                } catch (const DamagedPartError& e) {
                    Try([&] { m_ctx.log.LibraryLog(std::string("Merged, not copied: ") + e.what()); });
                    return false;
                }
            }
            if (m_job.outputPassword.empty()) {
                FileBeside copy{PathFromUtf8(m_outputPath)};
                copy.writeCopyOf(PathFromUtf8(m_sources[0]));
                copy.commit();
            } else {
                WriteProtected(ReadWhole(PathFromUtf8(m_sources[0])), m_job.outputPassword, PathFromUtf8(m_outputPath));
                m_job.report.outputProtected = true;
            }
            m_job.outputSaved = 1;
        } catch (const std::exception& e) {
            const std::string message =
                dynamic_cast<const OutputFolderError*>(&e) ? m_outputPath + ": " + e.what() : std::string(e.what());
            m_host.ReportError(row, message);
            ReportOf(0).outcome = SourceReport::Outcome::Failed;
            NoteCause(0, message);
            m_job.mergeFailed = 1;
            FailJob(message);
            m_job.workerRunning = 0;
            return true;
        }
        // Every slide of the deck is in the output. A deck whose slides cannot be
        // counted without converting it (a legacy one) is reported without them.
        SourceReport& report = ReportOf(0);
        report.outcome = SourceReport::Outcome::Merged;
        if (const std::optional<int> count = ReadSlideCount(PathFromUtf8(m_sources[0]))) {
            report.slideCount = *count;
            for (int j = 1; j <= *count; ++j)
                report.slidesTaken.push_back(j);
        }
        m_host.SourceDone(row, report.slideCount, 0);
        m_host.SetRowStatus(row, kSuccess);
        m_job.progressPercent = 100;
        m_host.RefreshList();
        m_job.workerRunning = 0;
        return true;
    }

    void MergeThroughApplications()
    {
        // The front end has asked the user before it names any process here.
        for (const auto& name : m_ctx.disturbingProcesses) {
            if (m_ctx.processes.IsProcessRunning(name))
                Try([&] { m_ctx.log.Savesysteminfo("Ending running " + name + " before the merge"); });
            m_ctx.processes.EndProcessByName(name);
        }
        if (m_job.powerPointVersion < 14 && m_ctx.startHidden) {
            try {
                m_ctx.startHidden();
            } catch (...) {
                m_ctx.log.LibraryLog("Exceptional Splash E:" + MessageOf(std::current_exception()));
            }
        }
        m_host.SetHideTimer(true);
        if (m_ctx.prepareSources && !m_sources.empty()) {
            try {
                JobState& job = m_job;
                m_ctx.prepareSources(m_sources, [&job] { return job.abortRequested == 1; });
            } catch (...) {
                // Each source is then opened as it comes.
                m_ctx.log.LibraryLog("Exceptional Prepare E:" + MessageOf(std::current_exception()));
            }
        }

        if (!m_sources.empty()) {
            // Each application's window goes into a panel of its own, found by the
            // caption; the second time it is the source application's caption again.
            m_sourceApp = m_ctx.createApplication();
            m_sourceApp->SetVisible(true);
            m_host.AdoptApplicationWindow(m_sourceApp->Caption(), 1);
            m_targetApp = m_ctx.createApplication();
            m_targetApp->SetVisible(true);
            m_host.AdoptApplicationWindow(m_sourceApp->Caption(), 2);
            // The target application opens the base deck.
            m_sourceApp->UsePasswords(m_passwords);
            m_targetApp->UsePasswords(m_passwords);
        }
        if (!m_targetApp)
            throw AutomationError("there is no source presentation to merge");

        if (m_options.basePath.empty()) {
            m_output = m_targetApp->Presentations()->Add(true);
            m_output->PageSetup()->SetFirstSlideNumber(1);
            ChooseSlideSize();
        } else {
            try {
                m_passwords->SetRow(-1);
                m_output = m_targetApp->Presentations()->Open(m_options.basePath, false);
            } catch (const std::exception& e) {
                throw AutomationError("the base deck " + m_options.basePath + " cannot be opened: " + e.what());
            }
        }
        // A new presentation starts empty; a base deck's own slides come first.
        m_baseSlides = m_options.basePath.empty() ? 0 : m_output->Slides()->Count();
        m_outputSlides = m_baseSlides;
        // A protected output never shows its slides in plain under its name,
        // not even the base deck's.
        m_output->SaveAs(m_job.outputPassword.empty() ? m_outputPath : PlainCopy());
        m_ctx.processes.HidePowerPointFrames();

        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            if (m_job.abortRequested == 1)
                break;
            MergeSource(i);
        }

        if (m_job.stopRequested == 1) {
            m_sourceApp->Quit();
            m_targetApp->Quit();
            RemoveOwnOutput();
        } else {
            ArrangeSections();
            m_host.ShowSavingOverlay();
            SaveOutput();
            // The output stands from here on: what fails now is the cleanup's,
            // and a stop pressed now comes too late to undo it.
            m_job.outputSaved = 1;
            CollectNotes();
            AfterSave("closing the saving notice", [&] { m_host.CloseSavingOverlay(); });
            ExportPdf();
            AfterSave("quitting the source application", [&] { m_sourceApp->Quit(); });
            AfterSave("quitting the target application", [&] { m_targetApp->Quit(); });
        }
        m_job.workerRunning = 0;
        m_host.SetHideTimer(false);
    }

    // The private copy a protected output is saved as before it is encrypted
    // (and made into a PDF from).
    std::string PlainCopy()
    {
        if (m_ctx.tempFolder.empty())
            throw AutomationError("there is no work folder for the protected output's plain copy");
        m_plainCopy = m_ctx.tempFolder / PathFromUtf8("protected-output" + LowerExtension(m_outputPath));
        return Utf8Path(m_plainCopy);
    }

    void RemovePlainCopy()
    {
        if (m_plainCopy.empty())
            return;
        std::error_code ec;
        fs::remove(m_plainCopy, ec);
    }

    // The final save: the output as it is, or, protected with the job's
    // password, its plain copy encrypted into the output's place.
    void SaveOutput()
    {
        if (m_job.outputPassword.empty()) {
            m_output->SaveAs(m_outputPath);
            return;
        }
        const std::string plain = PlainCopy();
        m_output->SaveAs(plain);
        try {
            WriteProtected(ReadWhole(m_plainCopy), m_job.outputPassword, PathFromUtf8(m_outputPath));
        } catch (const OutputFolderError& e) {
            throw AutomationError(std::string("the protected output could not be written: ") + e.what(), m_outputPath);
        }
        m_job.report.outputProtected = true;
    }

    // A step after the final save: the merged output is in place, so a failure
    // here is logged and reported as a warning, never as the job's failure, and
    // the output is kept.
    template <typename Step>
    void AfterSave(const std::string& what, Step&& step)
    {
        try {
            step();
        } catch (...) {
            const std::string message =
                what + " failed after the output was saved (it is kept): " + MessageOf(std::current_exception());
            m_job.report.warnings.push_back(message);
            Try([&] { m_ctx.log.Savesysteminfo("Warning:" + message); });
        }
    }

    // A fixed size is set on the new output; the largest is found by opening
    // every source once beforehand. A source that cannot be opened here fails
    // again, with its message, when its turn comes.
    void ChooseSlideSize()
    {
        const SlideSizeChoice& choice = m_options.slideSize;
        if (choice.rule == SlideSizeChoice::Rule::Fixed) {
            m_output->PageSetup()->SetSlideSize(choice.width, choice.height);
            return;
        }
        if (choice.rule != SlideSizeChoice::Rule::Largest)
            return;
        float width = 0;
        float height = 0;
        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            const std::string& path = m_sources[i];
            if (m_job.abortRequested == 1)
                return;
            try {
                m_passwords->SetRow(Row(i));
                auto source = m_sourceApp->Presentations()->Open(path, true, false);
                // Kept open for its turn, so that a converted deck is converted once.
                m_opened[path] = source;
                auto setup = source->PageSetup();
                const float w = setup->SlideWidth();
                const float h = setup->SlideHeight();
                if (w * h > width * height) {
                    width = w;
                    height = h;
                }
            } catch (...) {
            }
        }
        if (width > 0)
            m_output->PageSetup()->SetSlideSize(width, height);
    }

    // Sections by source, or none, once every slide is in.
    void ArrangeSections()
    {
        if (m_options.sections == SectionMode::Keep)
            return;
        try {
            auto sections = m_output->SectionProperties();
            for (std::int32_t i = sections->Count(); i >= 1; --i)
                sections->Delete(i);
            if (m_options.sections == SectionMode::None)
                return;
            if (m_baseSlides > 0)
                sections->AddBeforeSlide(1, Utf8Path(PathFromUtf8(m_options.basePath).stem()));
            for (std::size_t i = 0; i < m_sources.size(); ++i) {
                auto first = m_firstSlideOf.find(i);
                if (first != m_firstSlideOf.end())
                    sections->AddBeforeSlide(first->second, Utf8Path(PathFromUtf8(m_sources[i]).stem()));
            }
        } catch (...) {
            const std::string message = "the sections could not be arranged: " + MessageOf(std::current_exception());
            m_job.mergeFailed = 1;
            Try([&] { m_ctx.log.Savesysteminfo("Exceptional:" + message); });
            Try([&] { m_host.ReportJobError(message); });
        }
    }

    // What the backend noted about each source's slides goes to that source's report.
    void CollectNotes()
    {
        std::vector<MergeNote> notes;
        try {
            notes = m_output->TakeNotes();
        } catch (...) {
            return;
        }
        for (MergeNote& note : notes) {
            auto it = m_sourceOfName.find(note.source);
            if (it != m_sourceOfName.end() && note.kind == kNoteSlidesDropped)
                LoseSlides(it->second, note);
            else if (it != m_sourceOfName.end())
                ReportOf(it->second).notes.push_back(std::move(note));
            else if (!m_options.basePath.empty() && note.source == m_options.basePath)
                m_job.report.baseNotes.push_back(std::move(note));
        }
    }

    // Slides of a source that the save left out (their file changed while the
    // merge used it) are lost to it after all: its row and the report say so.
    void LoseSlides(std::size_t i, const MergeNote& note)
    {
        SourceReport& report = ReportOf(i);
        std::vector<int> taken;
        std::vector<int> lost;
        for (std::size_t k = 0; k < report.slidesTaken.size(); ++k) {
            const auto place = static_cast<std::int32_t>(k + 1);
            if (std::find(note.pasted.begin(), note.pasted.end(), place) != note.pasted.end())
                lost.push_back(report.slidesTaken[k]);
            else
                taken.push_back(report.slidesTaken[k]);
        }
        if (lost.empty())
            return;
        report.slidesTaken = std::move(taken);
        report.slidesLost.insert(report.slidesLost.end(), lost.begin(), lost.end());
        std::sort(report.slidesLost.begin(), report.slidesLost.end());
        std::string numbers;
        for (int j : lost)
            numbers += (numbers.empty() ? "" : ", ") + std::to_string(j);
        const std::string message = (lost.size() == 1 ? "slide " : "slides ") + numbers + " of " + m_sources[i]
                                    + " left out when saving: " + note.detail;
        m_job.mergeFailed = 1;
        NoteCause(i, message);
        Try([&] { m_ctx.log.Savesysteminfo("Exceptional:" + message); });
        const int row = Row(i);
        m_host.ReportError(row, message);
        m_host.SetRowStatus(row, kError);
    }

    // The PDF copy: a failure is the job's, and leaves the presentation in place.
    void ExportPdf()
    {
        if (m_options.pdfPath.empty())
            return;
        try {
            m_output->ExportPdf(m_options.pdfPath);
        } catch (...) {
            const std::string message = "the PDF copy " + m_options.pdfPath
                                        + " could not be written: " + MessageOf(std::current_exception());
            m_job.mergeFailed = 1;
            m_job.report.pdfError = message;
            Try([&] { m_ctx.log.Savesysteminfo("Exceptional:" + message); });
            Try([&] { m_host.ReportJobError(message); });
        }
    }

    void MergeSource(std::size_t i)
    {
        const std::string& path = m_sources[i];
        const int row = Row(i);
        SourceReport& report = ReportOf(i);
        report.outcome = SourceReport::Outcome::Merged;
        m_job.progressPercent = 0;
        m_host.SetProgressTimer(true);
        m_ctx.log.SaveLog("Treat file:" + path);
        m_host.SetRowStatus(row, kMerging);

        try {
            m_ctx.processes.HidePowerPointFrames();
            std::shared_ptr<Presentation> source;
            if (auto opened = m_opened.find(path); opened != m_opened.end()) {
                source = opened->second;
                m_opened.erase(opened);
            } else {
                source = Open(path, row, i);
            }
            if (!source) {
                report.outcome = SourceReport::Outcome::Failed;
                return;
            }
            // A legacy deck that opened has been converted; one that did not open was not.
            report.converted = IsLegacy(path);
            m_ctx.processes.HidePowerPointFrames();
            Try([&] { m_sourceOfName[source->FullName()] = i; });
            m_sourceOfName[path] = i;
            const std::int32_t count = source->Slides()->Count();
            report.slideCount = count;
            if (count == 0 && Selection(i).All()) {
                // A deck without slides adds nothing, and nothing of it fails.
                Try([&] { source->Close(); });
                m_host.SourceDone(row, 0, 0);
                m_host.SetRowStatus(row, kSuccess);
                m_job.progressPercent = 100;
                m_host.RefreshList();
                return;
            }
            try {
                const SlideSelection::Resolved chosen = Selection(i).Resolve(count);
                if (chosen.slides.empty()) {
                    const std::string asked = Selection(i).All() ? "" : ", so slides " + Selection(i).Text() + " select none";
                    const std::string message =
                        count == 0 ? path + ": the presentation has no slides" + asked
                                   : "slides " + Selection(i).Text() + " select none of the " + std::to_string(count)
                                         + " slides of " + path;
                    Try([&] { source->Close(); });
                    FailSource(i, row, message);
                    return;
                }
                if (chosen.pastEnd) {
                    const std::string message = "slides " + Selection(i).Text() + " reach past the last slide of "
                                                + path + " (" + std::to_string(count) + "); the slides up to "
                                                + std::to_string(count) + " were taken";
                    report.remarks.push_back(message);
                    m_host.ReportError(row, message);
                }
                if (m_options.dividers)
                    AddDivider(i, row);
                int lost = 0;
                for (int j : chosen.slides) {
                    if (MergeSlide(*source, j, path, row)) {
                        report.slidesTaken.push_back(j);
                        if (!m_firstSlideOf.count(i))
                            m_firstSlideOf[i] = m_outputSlides;
                    } else {
                        report.slidesLost.push_back(j);
                        ++lost;
                    }
                }
                NoteSourceFacts(*source, i);
                source->Close();
                // The next source's slides follow the ones the output holds now.
                m_outputSlides = m_output->Slides()->Count();
                const int taken = static_cast<int>(chosen.slides.size());
                m_host.SourceDone(row, taken - lost, lost);
                m_host.SetRowStatus(row, lost > 0 ? kError : kSuccess);
                m_job.progressPercent = 100;
                m_host.RefreshList();
            } catch (...) {
                const std::string message = MessageOf(std::current_exception());
                m_ctx.log.Savesysteminfo("Exceptional:" + message);
                m_host.ReportError(row, message);
                NoteCause(i, message);
                m_job.mergeFailed = 1;
                m_host.SetRowStatus(row, kError);
                m_job.progressPercent = 100;
                m_host.RefreshList();
            }
        } catch (...) {
            const std::string message = MessageOf(std::current_exception());
            m_job.mergeFailed = 1;
            NoteCause(i, message);
            m_ctx.log.Savesysteminfo("Exceptional:" + message);
            m_host.ReportError(row, message);
        }
    }

    // A source none of whose slides can be merged.
    void FailSource(std::size_t i, int row, const std::string& message)
    {
        m_job.mergeFailed = 1;
        NoteCause(i, message);
        Try([&] { m_ctx.log.Savesysteminfo("Exceptional:" + message); });
        m_host.ReportError(row, message);
        m_host.SetRowStatus(row, kError);
        m_job.progressPercent = 100;
        m_host.RefreshList();
    }

    // A title slide with the source's name before its slides. Without it the
    // slides are still merged.
    void AddDivider(std::size_t i, int row)
    {
        try {
            m_output->Slides()->AddTitleSlide(Utf8Path(PathFromUtf8(m_sources[i]).stem()));
            m_firstSlideOf[i] = ++m_outputSlides;
        } catch (...) {
            const std::string message =
                "the title slide before " + m_sources[i] + " could not be added: " + MessageOf(std::current_exception());
            ReportOf(i).remarks.push_back(message);
            m_job.mergeFailed = 1;
            Try([&] { m_ctx.log.Savesysteminfo("Exceptional:" + message); });
            m_host.ReportError(row, message);
        }
    }

    // What the report says of a source besides its slides: fitted into another
    // size. (A macro project left out is noted by the backend, at the save that leaves it out.)
    void NoteSourceFacts(Presentation& source, std::size_t i)
    {
        SourceReport& report = ReportOf(i);
        Try([&] {
            auto from = source.PageSetup();
            auto to = m_output->PageSetup();
            const SourceReport::Size a{from->SlideWidth(), from->SlideHeight()};
            const SourceReport::Size b{to->SlideWidth(), to->SlideHeight()};
            if (std::abs(a.width - b.width) > 0.01f || std::abs(a.height - b.height) > 0.01f)
                report.fitted = std::make_pair(a, b);
        });
    }

    // Opens a source with a window, then without; null when both fail, after the
    // row and the user have been told.
    std::shared_ptr<Presentation> Open(const std::string& path, int row, std::size_t i)
    {
        m_passwords->SetRow(row);
        auto presentations = m_sourceApp->Presentations();
        try {
            return presentations->Open(path, true, true);
        } catch (...) {
        }
        try {
            return presentations->Open(path, true);
        } catch (...) {
            const std::string message = MessageOf(std::current_exception());
            NoteCause(i, message);
            m_host.ReportError(row, message);
        }
        m_job.mergeFailed = 1;
        m_host.SetRowStatus(row, kError);
        m_job.progressPercent = 100;
        m_host.RefreshList();
        const std::string notice = m_ctx.openFailedText + " " + path;
        m_host.ShowNotice(notice);
        m_ctx.log.LibraryLog(notice);
        return nullptr;
    }

    // Copies source slide j into the output; false when the slide could not be
    // pasted. A lost slide is a failure of its source: it is named with its cause
    // in the log and to the front end. Formatting that cannot be carried over is
    // not: the slide is there.
    bool MergeSlide(Presentation& source, std::int32_t j, const std::string& path, int row)
    {
        std::shared_ptr<Slide> sourceSlide;
        std::shared_ptr<Slide> pasted;
        try {
            sourceSlide = source.Slides()->Item(j);
            sourceSlide->Copy();
            pasted = m_output->Slides()->Paste();
            ++m_outputSlides;
        } catch (...) {
            const std::string message =
                "slide " + std::to_string(j) + " of " + path + " was left out: " + MessageOf(std::current_exception());
            m_job.mergeFailed = 1;
            Try([&] { m_ctx.log.Savesysteminfo("Exceptional:" + message); });
            m_host.ReportError(row, message);
            if (auto it = m_sourceOfName.find(path); it != m_sourceOfName.end())
                NoteCause(it->second, message);
            return false;
        }
        try {
            // The formatting goes onto the copy the paste made. Counting on it being
            // output slide j + offset would hit the wrong slide once an earlier
            // slide of this source has failed.
            if (m_formattingMode == 0)
                CarryFormatting(*sourceSlide, *pasted, m_outputSlides);
            m_ctx.log.LibraryLog("Slide: " + std::to_string(j));
        } catch (...) {
        }
        return true;
    }

    // Design, colour scheme and background of the source slide onto output slide t.
    void CarryFormatting(Slide& source, Slide& target, std::int32_t t)
    {
        Try([&] { target.SetDesign(source.Design()); });
        Try([&] { target.SetColorScheme(source.ColorScheme()); });
        if (source.FollowMasterBackground() != false)
            return;
        Try([&] { target.SetFollowMasterBackground(false); });
        auto sourceFill = [&] { return source.Background()->Fill(); };
        auto targetFill = [&] { return target.Background()->Fill(); };
        Try([&] { targetFill()->SetVisible(sourceFill()->Visible()); });
        Try([&] { targetFill()->SetForeColor(*sourceFill()->ForeColor()); });
        Try([&] { targetFill()->SetBackColor(*sourceFill()->BackColor()); });

        std::int32_t type = 0;
        try {
            type = sourceFill()->Type();
        } catch (...) {
            return;
        }
        switch (type) {
        case FillSolid:
            Try([&] {
                targetFill()->SetTransparency(0);
                targetFill()->Solid();
            });
            break;
        case FillPatterned:
            // No handler of its own: a failure ends the slide.
            targetFill()->Patterned(sourceFill()->Pattern());
            break;
        case FillGradient:
            Try([&] {
                auto from = sourceFill();
                const std::int32_t colorType = from->GradientColorType();
                if (colorType != GradientOneColor && colorType != GradientTwoColors && colorType != GradientPresetColors)
                    return;
                auto to = targetFill();
                // Read one after the other, in the order the call takes them.
                const std::int32_t style = from->GradientStyle();
                const std::int32_t variant = from->GradientVariant();
                if (colorType == GradientOneColor)
                    to->OneColorGradient(style, variant, from->GradientDegree());
                else if (colorType == GradientTwoColors)
                    to->TwoColorGradient(style, variant);
                else
                    to->PresetGradient(style, variant, from->PresetGradientType());
            });
            break;
        case FillTextured:
            Try([&] {
                auto from = sourceFill();
                if (from->TextureType() == TexturePreset)
                    targetFill()->PresetTextured(from->PresetTexture());
            });
            break;
        case FillPicture:
            Try([&] { CarryPictureBackground(source, *targetFill(), t); });
            break;
        default:
            break;
        }
    }

    // An image of the source slide's background alone, taken with its shapes and
    // the master's shapes hidden, becomes the output slide's background picture.
    void CarryPictureBackground(Slide& source, Fill& targetFill, std::int32_t t)
    {
        if (source.Shapes()->Count() > 0)
            source.Shapes()->Range()->SetVisible(false);
        const bool displayMasterShapes = source.DisplayMasterShapes();
        source.SetDisplayMasterShapes(false);
        const std::string picture = Utf8Path(m_ctx.tempFolder / (std::to_string(t) + ".png"));
        source.Export(picture, "png");
        targetFill.UserPicture(picture);
        source.SetDisplayMasterShapes(displayMasterShapes);
        if (source.Shapes()->Count() > 0)
            source.Shapes()->Range()->SetVisible(true);
    }

    MergeContext& m_ctx;
    JobState& m_job;
    MergeHost& m_host;
    const std::vector<std::string>& m_sources;
    std::uint8_t m_formattingMode;
    const std::string& m_outputPath;
    const MergeOptions& m_options;

    std::unique_ptr<Application> m_sourceApp;
    std::unique_ptr<Application> m_targetApp;
    std::shared_ptr<Presentation> m_output;
    std::int32_t m_baseSlides = 0;
    // Slides in the output so far: counted while pasting, and read from the
    // output after each source.
    std::int32_t m_outputSlides = 0;
    // Output slide number of each source's first slide (its divider when there is one).
    std::map<std::size_t, std::int32_t> m_firstSlideOf;
    // Sources opened before their turn (to find the largest slide size).
    std::map<std::string, std::shared_ptr<Presentation>> m_opened;
    // Source index by the names its presentation answers to.
    std::map<std::string, std::size_t> m_sourceOfName;
    // The job's passwords for protected sources, and the user to ask for more.
    std::shared_ptr<SourcePasswords> m_passwords;
    // The plain copy of a protected output, in the work folder.
    fs::path m_plainCopy;
};

// The job's passwords go once the job no longer needs them, however it ended.
struct WipePasswords {
    JobState& job;
    ~WipePasswords()
    {
        for (std::string& password : job.passwords)
            WipeSecret(password);
        job.passwords.clear();
        WipeSecret(job.outputPassword);
    }
};

} // namespace

void MergePresentations(MergeContext& context, const std::vector<std::string>& sourcePaths,
                        std::uint8_t formattingMode, const std::string& outputPath)
{
    const WipePasswords wipe{context.job};
    Run(context, sourcePaths, formattingMode, outputPath).Execute();
}

void RunMergeWorker(MergeContext& context)
{
    JobState& job = context.job;
    job.workerRunning = -1;
    try {
        MergePresentations(context, job.sourcePaths, job.formattingMode, job.outputPath);
    } catch (...) {
        try {
            context.log.SaveLog("Message:Treatment document error[0011].");
        } catch (...) {
        }
    }
    // The window waits for this; it must never be left at -1.
    job.workerRunning = 0;
}

} // namespace tavisk
