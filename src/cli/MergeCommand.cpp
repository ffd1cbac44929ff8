#include "cli/MergeCommand.h"

#include "language/LanguageManager.h"
#include "log/EventLog.h"
#include "merge/SourceSearch.h"
#include "output/OutputFile.h"
#include "output/OutputRules.h"
#include "output/OwnedFiles.h"
#include "profile/ProductProfile.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <ostream>
#include <set>

namespace tavisk::cli {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kOutputFormats{"pptx", "pptm", "ppsx", "ppsm", "ppt", "pps"};

// Progress on the error stream, one line per source and state.
class ConsoleHost final : public MergeHost {
public:
    ConsoleHost(std::ostream& err, const std::vector<std::string>& paths) : m_err(err), m_paths(paths) {}

    void SetRowStatus(int row, const std::string& status) override
    {
        m_err << "[" << row + 1 << "/" << m_paths.size() << "] " << m_paths.at(row) << ": " << status
              << "\n";
        if (status == "Error")
            ++m_failed;
    }
    void SourceDone(int, int merged, int lost) override
    {
        if (merged > 0 || lost == 0)
            ++m_merged;
    }
    void ReportError(int row, const std::string& message) override
    {
        m_err << "[" << row + 1 << "/" << m_paths.size() << "] " << message << "\n";
    }
    void ReportJobError(const std::string& message) override
    {
        m_err << "tavisk-merge: " << message << "\n";
        m_jobFailed = true;
    }
    void ShowNotice(const std::string& text) override { m_err << text << "\n"; }
    void RefreshList() override {}
    void SetProgressTimer(bool) override {}
    void SetHideTimer(bool) override {}
    void ShowSavingOverlay() override { m_err << "Saving...\n"; }
    void CloseSavingOverlay() override {}

    int failed() const { return m_failed; }
    int merged() const { return m_merged; }
    bool jobFailed() const { return m_jobFailed; }

private:
    std::ostream& m_err;
    const std::vector<std::string>& m_paths;
    int m_failed = 0;
    int m_merged = 0;
    bool m_jobFailed = false;
};

std::string Absolute(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    return (ec ? fs::path(path) : p).lexically_normal().string();
}

} // namespace

int RunMergeCommand(const std::vector<std::string>& args, const Environment& given,
                    std::ostream& out, std::ostream& err)
{
    Environment environment = given;
    CLI::App app{"Merges PowerPoint presentations into one file named Combined plus the extension.\n"
                 "Folders are searched for presentations, including their sub-folders.",
                 "tavisk-merge"};
    std::vector<std::string> inputs;
    std::string outputDir = DefaultOutputFolder(PathFlavour::Posix, environment.homeFolder.string());
    std::string format = "pptx";
    bool destinationFormatting = false;
    app.add_option("inputs", inputs, "Presentations and folders to merge, in order")->required();
    app.add_option("-o,--output-dir", outputDir, "Folder the merged file is written to")
        ->capture_default_str();
    app.add_option("-f,--format", format, "Output format")
        ->check(CLI::IsMember(kOutputFormats, CLI::ignore_case))
        ->capture_default_str();
    bool keepFormatting = false;
    auto* keep = app.add_flag("--keep-formatting", keepFormatting,
                              "Each slide keeps its source's design (default)");
    app.add_flag("--destination-formatting", destinationFormatting,
                 "Slides take the design of the merged file")
        ->excludes(keep);
    app.set_version_flag("-V,--version", std::string("tavisk-merge ") + TAVISK_VERSION_TEXT);

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::Success& e) {
        app.exit(e, out, err);
        return kExitAllMerged;
    } catch (const CLI::ParseError& e) {
        app.exit(e, out, err);
        return kExitNothingWritten;
    }
    std::transform(format.begin(), format.end(), format.begin(), ::tolower);

    ProductSetup setup;
    try {
        setup = LoadProductProfile(environment.programFolder / kProfileFileName);
    } catch (const std::exception& e) {
        err << "tavisk-merge: " << e.what() << "\n";
        return kExitNothingWritten;
    }

    // Files as given, folders searched; every path taken once.
    std::vector<std::string> sources;
    std::set<std::string> seen;
    for (const auto& input : inputs) {
        std::error_code ec;
        std::vector<std::string> found;
        if (fs::is_directory(input, ec)) {
            found = FindSourcesInFolder(input, setup.formats.inputExtensions);
            if (found.empty())
                err << "tavisk-merge: no presentations in folder " << input << "\n";
        } else if (fs::exists(input, ec)) {
            found.push_back(input);
        } else {
            err << "tavisk-merge: no such file or folder: " << input << "\n";
            return kExitNothingWritten;
        }
        for (const auto& path : found) {
            const std::string absolute = Absolute(path);
            if (seen.insert(absolute).second)
                sources.push_back(absolute);
        }
    }
    if (sources.empty()) {
        err << "tavisk-merge: nothing to merge\n";
        return kExitNothingWritten;
    }

    std::error_code ec;
    fs::create_directories(outputDir, ec);
    if (!fs::is_directory(outputDir)) {
        err << "tavisk-merge: cannot create the output folder " << outputDir;
        if (ec)
            err << ": " << ec.message();
        err << "\n";
        return kExitNothingWritten;
    }
    if (environment.prepareRun) {
        try {
            environment.prepareRun(environment);
        } catch (const std::exception& e) {
            err << "tavisk-merge: cannot set up the work folder: " << e.what() << "\n";
            return kExitNothingWritten;
        }
    }
    // The name is taken at once, so that runs writing into the same folder at
    // the same time never get the same one.
    std::string outputPath;
    try {
        outputPath = ReserveOutputFile(
            PathFlavour::Posix, JoinOutputPath(PathFlavour::Posix, Absolute(outputDir), "Combined." + format));
    } catch (const OutputFolderError& e) {
        err << "tavisk-merge: " << e.what() << "\n";
        return kExitNothingWritten;
    }

    EventLog log(environment.stateFolder);
    TMLanguage language(environment.programFolder, "");

    JobState job;
    job.powerPointVersion = environment.backend.detectVersion ? environment.backend.detectVersion() : 0;
    job.formattingMode = destinationFormatting ? 1 : 0;
    job.sourcePaths = sources;
    for (std::size_t i = 0; i < sources.size(); ++i)
        job.sourceRows.push_back(std::to_string(i));
    job.outputPath = outputPath;

    ConsoleHost host(err, sources);
    MergeContext context{.job = job,
                         .host = host,
                         .log = log,
                         .processes = *environment.processes,
                         .createApplication = environment.backend.createApplication,
                         .disturbingProcesses = environment.backend.disturbingProcesses,
                         .openFailedText = language.Text("Mainform", "T0067"),
                         .tempFolder = environment.tempFolder,
                         .startHidden = {},
                         .checkSource = environment.backend.checkSource};
    try {
        log.SaveLog("File Save Path:" + outputPath);
    } catch (const std::exception& e) {
        err << "tavisk-merge: cannot write the event log: " << e.what() << "\n";
    }
    job.workerRunning = -1;
    environment.backend.runWorker(context);

    OwnedFiles& owned = OwnedFiles::Instance();
    if (host.jobFailed()) {
        owned.RemoveIfOurs(outputPath);
        err << "tavisk-merge: nothing was written\n";
        return kExitNothingWritten;
    }
    if (host.merged() == 0) {
        owned.RemoveIfOurs(outputPath);
        err << "tavisk-merge: no source could be merged; nothing was written\n";
        return kExitNothingWritten;
    }
    if (!fs::is_regular_file(fs::symlink_status(outputPath, ec)) || !owned.IsOurs(outputPath)) {
        owned.RemoveIfOurs(outputPath);
        err << "tavisk-merge: the merged file could not be written\n";
        return kExitNothingWritten;
    }
    owned.Finished(outputPath);
    out << outputPath << "\n";
    if (job.mergeFailed || host.failed() > 0) {
        err << "tavisk-merge: some sources could not be merged (see above)\n";
        return kExitSomeFailed;
    }
    return kExitAllMerged;
}

} // namespace tavisk::cli
