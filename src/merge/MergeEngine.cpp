#include "merge/MergeEngine.h"

#include "log/EventLog.h"
#include "merge/automation/Automation.h"
#include "merge/detection/ProcessControl.h"
#include "output/OutputFile.h"
#include "output/OwnedFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tavisk {
namespace {

namespace fs = std::filesystem;
using namespace automation;

const std::string kMerging = "Merging...";
const std::string kSuccess = "Success";
const std::string kError = "Error";

std::string LowerExtension(const std::string& path)
{
    std::string ext = fs::path(path).extension().string();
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
          m_formattingMode(formattingMode), m_outputPath(outputPath)
    {
    }

    void Execute()
    {
        m_job.mergeFailed = 0;
        m_job.workerRunning = -1;
        if (m_sources.size() == 1 && LowerExtension(m_sources[0]) == LowerExtension(m_outputPath)) {
            CopySingleFile();
            return;
        }
        try {
            MergeThroughApplications();
        } catch (...) {
            m_job.mergeFailed = 1;
            FailJob(MessageOf(std::current_exception()));
            m_job.workerRunning = 0;
            m_host.SetHideTimer(false);
        }
    }

private:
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
    // goes to the log and the front end, and what the run wrote under the output's
    // name (the reserved name, the empty presentation saved at the start) goes,
    // since it holds none of the merged slides. A file someone else put there stays.
    void FailJob(const std::string& message)
    {
        Try([&] { m_ctx.log.Savesysteminfo("Exceptional:" + message); });
        Try([&] { OwnedFiles::Instance().RemoveIfOurs(m_outputPath); });
        Try([&] { m_host.ReportJobError(message); });
    }

    // A single source of the output's own type is copied as it is, once it has
    // shown that it is the presentation its name says. The copy is written beside
    // the output under a temporary name of its own and renamed into place, so a
    // failed copy never leaves a partial file under the output's name.
    void CopySingleFile()
    {
        const int row = Row(0);
        m_host.SetRowStatus(row, kMerging);
        try {
            if (m_ctx.checkSource)
                m_ctx.checkSource(m_sources[0]);
            FileBeside copy{fs::path(m_outputPath)};
            copy.writeCopyOf(m_sources[0]);
            copy.commit();
        } catch (const std::exception& e) {
            const std::string message =
                dynamic_cast<const OutputFolderError*>(&e) ? m_outputPath + ": " + e.what() : std::string(e.what());
            m_host.ReportError(row, message);
            m_job.mergeFailed = 1;
            FailJob(message);
            m_job.workerRunning = 0;
            return;
        }
        m_host.SourceDone(row, 0, 0);
        m_host.SetRowStatus(row, kSuccess);
        m_job.progressPercent = 100;
        m_host.RefreshList();
        m_job.workerRunning = 0;
    }

    void MergeThroughApplications()
    {
        for (const auto& name : m_ctx.disturbingProcesses)
            m_ctx.processes.EndProcessByName(name);
        if (m_job.powerPointVersion < 14 && m_ctx.startHidden) {
            try {
                m_ctx.startHidden();
            } catch (...) {
                m_ctx.log.LibraryLog("Exceptional Splash E:" + MessageOf(std::current_exception()));
            }
        }
        m_host.SetHideTimer(true);

        if (!m_sources.empty()) {
            m_sourceApp = m_ctx.createApplication();
            m_sourceApp->SetVisible(true);
            (void)m_sourceApp->Caption();
            m_targetApp = m_ctx.createApplication();
            m_targetApp->SetVisible(true);
            (void)m_sourceApp->Caption();
        }
        if (!m_targetApp)
            throw AutomationError("there is no source presentation to merge");

        m_output = m_targetApp->Presentations()->Add(true);
        m_output->PageSetup()->SetFirstSlideNumber(1);
        m_offset = 0;
        m_output->SaveAs(m_outputPath);
        m_ctx.processes.HidePowerPointFrames();

        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            if (m_job.abortRequested == 1)
                break;
            MergeSource(i);
        }

        if (m_job.stopRequested == 1) {
            m_sourceApp->Quit();
            m_targetApp->Quit();
        } else {
            m_host.ShowSavingOverlay();
            m_output->SaveAs(m_outputPath);
            m_sourceApp->Quit();
            m_targetApp->Quit();
            m_host.CloseSavingOverlay();
        }
        m_job.workerRunning = 0;
        m_host.SetHideTimer(false);
    }

    void MergeSource(std::size_t i)
    {
        const std::string& path = m_sources[i];
        const int row = Row(i);
        m_job.progressPercent = 0;
        m_host.SetProgressTimer(true);
        m_ctx.log.SaveLog("Treat file:" + path);
        m_host.SetRowStatus(row, kMerging);

        try {
            m_ctx.processes.HidePowerPointFrames();
            std::shared_ptr<Presentation> source = Open(path, row);
            if (!source)
                return;
            m_ctx.processes.HidePowerPointFrames();
            const std::int32_t count = source->Slides()->Count();
            try {
                int lost = 0;
                for (std::int32_t j = 1; j <= count; ++j)
                    lost += MergeSlide(*source, j, path, row) ? 0 : 1;
                source->Close();
                m_offset = m_output->Slides()->Count();
                m_host.SourceDone(row, count - lost, lost);
                m_host.SetRowStatus(row, lost > 0 ? kError : kSuccess);
                m_job.progressPercent = 100;
                m_host.RefreshList();
            } catch (...) {
                const std::string message = MessageOf(std::current_exception());
                m_ctx.log.Savesysteminfo("Exceptional:" + message);
                m_host.ReportError(row, message);
                m_job.mergeFailed = 1;
                m_host.SetRowStatus(row, kError);
                m_job.progressPercent = 100;
                m_host.RefreshList();
            }
        } catch (...) {
            const std::string message = MessageOf(std::current_exception());
            m_job.mergeFailed = 1;
            m_ctx.log.Savesysteminfo("Exceptional:" + message);
            m_host.ReportError(row, message);
        }
    }

    // Opens a source with a window, then without; null when both fail, after the
    // row and the user have been told.
    std::shared_ptr<Presentation> Open(const std::string& path, int row)
    {
        auto presentations = m_sourceApp->Presentations();
        try {
            return presentations->Open(path, true, true);
        } catch (...) {
        }
        try {
            return presentations->Open(path, true);
        } catch (...) {
            m_host.ReportError(row, MessageOf(std::current_exception()));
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
        } catch (...) {
            const std::string message =
                "slide " + std::to_string(j) + " of " + path + " was left out: " + MessageOf(std::current_exception());
            m_job.mergeFailed = 1;
            Try([&] { m_ctx.log.Savesysteminfo("Exceptional:" + message); });
            m_host.ReportError(row, message);
            return false;
        }
        try {
            // The formatting goes onto the copy the paste made. Counting on it being
            // output slide j + offset would hit the wrong slide once an earlier
            // slide of this source has failed.
            if (m_formattingMode == 0)
                CarryFormatting(*sourceSlide, *pasted, j + m_offset);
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
                switch (from->GradientColorType()) {
                case GradientOneColor:
                    targetFill()->OneColorGradient(from->GradientStyle(), from->GradientVariant(),
                                                   from->GradientDegree());
                    break;
                case GradientTwoColors:
                    targetFill()->TwoColorGradient(from->GradientStyle(), from->GradientVariant());
                    break;
                case GradientPresetColors:
                    targetFill()->PresetGradient(from->GradientStyle(), from->GradientVariant(),
                                                 from->PresetGradientType());
                    break;
                default:
                    break;
                }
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
        const std::string picture = (m_ctx.tempFolder / (std::to_string(t) + ".png")).string();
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

    std::unique_ptr<Application> m_sourceApp;
    std::unique_ptr<Application> m_targetApp;
    std::shared_ptr<Presentation> m_output;
    std::int32_t m_offset = 0;
};

} // namespace

void MergePresentations(MergeContext& context, const std::vector<std::string>& sourcePaths,
                        std::uint8_t formattingMode, const std::string& outputPath)
{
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
