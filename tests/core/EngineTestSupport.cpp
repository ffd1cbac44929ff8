#include "EngineTestSupport.h"

#include "platform/FileStamps.h"
#include "platform/PosixProcessRunner.h"

namespace tavisk::fixtures {

NativeOptions testOptions(const std::filesystem::path& workFolder)
{
    NativeOptions options;
    options.processRunner = std::make_shared<platform::PosixProcessRunner>();
    options.fileStamps = platform::ReadFileStamp;
    options.workFolder = workFolder;
    options.clock = [] { return std::time_t{1700000000}; };
    options.deterministic = true;
    return options;
}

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
    if (!knownSourceDefect.empty()) {
        std::erase_if(report.issues, [&](const ValidationIssue& issue) {
            return issue.message.find(knownSourceDefect) != std::string::npos;
        });
    }
    if (report.ok())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path.filename().string() << ":\n" << report.text();
}

} // namespace tavisk::fixtures
