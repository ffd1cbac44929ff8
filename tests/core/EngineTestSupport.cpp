/*
 * Builds the native engine that the integration tests run against, along with helpers for checking
 * what it writes. testOptions fixes the clock and turns on deterministic output, and Engine wraps
 * a backend and an application made from those options. The remaining helpers turn a validator
 * report into a gtest assertion, run render-compare through the shell, and filter part names by
 * folder prefix.
 */
#include "EngineTestSupport.h"

#include "platform/FileStamps.h"
#include "platform/SystemProcessControl.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tavisk::fixtures {

NativeOptions testOptions(const std::filesystem::path& workFolder)
{
    NativeOptions options;
    options.processRunner = std::make_shared<platform::SystemProcessRunner>();
    options.fileStamps = platform::ReadFileStamp;
    options.workFolder = workFolder;
    // A fixed time of 1700000000 seconds since the epoch, together with deterministic mode, keeps
    // timestamps and generated ids the same from run to run.
    options.clock = [] { return std::time_t{1700000000}; };
    options.deterministic = true;
    return options;
}

// backend is declared before application, so it is built first and createApplication runs on a
// finished backend. Swapping the two member declarations would break this.
Engine::Engine(const TempFolder& folder)
    : backend(testOptions(folder / "work"))
    , application(backend.createApplication())
{
}

std::shared_ptr<automation::Presentation> Engine::open(const std::filesystem::path& path)
{
    return application->Presentations()->Open(path.string(), true, true);
}

::testing::AssertionResult validPackage(const std::filesystem::path& path, const std::string& knownSourceDefect)
{
    ValidationReport report = PackageValidator::validate(path);
    // An empty defect text filters nothing. Otherwise every issue whose message contains the text
    // is dropped before ok() is judged.
    if (!knownSourceDefect.empty()) {
        std::erase_if(report.issues, [&](const ValidationIssue& issue) {
            return issue.message.find(knownSourceDefect) != std::string::npos;
        });
    }
    if (report.ok())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path.filename().string() << ":\n" << report.text();
}

std::pair<int, std::string> runRenderCompare(const std::filesystem::path& output,
                                             const std::vector<std::filesystem::path>& sources, bool keep)
{
    // Paths are single-quoted for a POSIX shell. Standard output and standard error go to
    // <stem>-report.txt beside the output, so Combined.pptx gives Combined-report.txt, which is
    // then read back whole.
    std::string command = "'" + (std::filesystem::path(TAVISK_TOOLS_DIR) / "render-compare").string() + "' --jobs 1 --mode "
        + (keep ? "keep" : "dest") + " '" + output.string() + "'";
    for (const auto& source : sources)
        command += " '" + source.string() + "'";
    const auto report = output.parent_path() / (output.stem().string() + "-report.txt");
    command += " > '" + report.string() + "' 2>&1";
    // The status is the raw value std::system returns, not a decoded exit code.
    const int status = std::system(command.c_str());
    std::ifstream in(report);
    return {status, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
}

std::vector<std::string> partsIn(const Package& package, const std::string& folder)
{
    std::vector<std::string> names;
    for (const Part* part : package.parts()) {
        // rfind at position 0 is a prefix test, so "/ppt/media/" also matches parts in its
        // subfolders.
        if (part->name.rfind(folder, 0) == 0)
            names.push_back(part->name);
    }
    return names;
}

} // namespace tavisk::fixtures
