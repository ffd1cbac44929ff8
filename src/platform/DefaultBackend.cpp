/*
 * Builds the merge backends a user can choose between. The native one shares a single
 * NativeBackend through the lambdas it returns, and it uses the system process runner and the
 * platform's stamp reader. MergeBackendFor turns an EngineChoice into a backend, trying PowerPoint
 * first unless the native engine was asked for.
 */
#include "platform/DefaultBackend.h"

#include "log/FileAccess.h"
#include "merge/native/NativeBackend.h"
#include "platform/FileStamps.h"
#include "platform/PowerPointBackend.h"
#include "platform/SystemProcessControl.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tavisk::platform {

MergeBackend DefaultMergeBackend(const std::filesystem::path& workFolder)
{
    NativeOptions options;
    options.workFolder = workFolder;
    options.processRunner = std::make_shared<SystemProcessRunner>();
    // The same stamp reader OwnedFiles can be given, so source files are identified to the
    // system's precision.
    options.fileStamps = ReadFileStamp;
    // One backend for all runs, so the applications of a run share a clipboard.
    auto native = std::make_shared<NativeBackend>(options);

    MergeBackend backend;
    backend.name = "native OOXML engine";
    backend.detectVersion = [] { return NativeBackend::version(); };
    backend.disturbingProcesses = NativeBackend::disturbingProcesses();
    backend.createApplication = [native] { return native->createApplication(); };
    backend.checkSource = [native](const std::string& path) { native->checkSource(PathFromUtf8(path)); };
    backend.prepareSources = [native](const std::vector<std::string>& paths, std::function<bool()> stopped) {
        native->prepareSources(paths, std::move(stopped));
    };
    // Captures nothing; the worker gets everything it needs from the context.
    backend.runWorker = [](MergeContext& context) { RunMergeWorker(context); };
    return backend;
}

EngineChoice ParseEngineChoice(const std::string& name)
{
    std::string lower = name;
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "auto")
        return EngineChoice::Automatic;
    if (lower == "native")
        return EngineChoice::Native;
    if (lower == "powerpoint")
        return EngineChoice::PowerPoint;
    throw std::invalid_argument("unknown engine " + name + " (auto, native or powerpoint)");
}

MergeBackend MergeBackendFor(EngineChoice choice, const std::filesystem::path& workFolder)
{
    if (choice == EngineChoice::Native)
        return DefaultMergeBackend(workFolder);
    std::string whyNot;
    // Both Automatic and PowerPoint get here. PowerPoint is used when it can be driven; otherwise
    // Automatic falls back to the native engine and PowerPoint throws with the reason.
    if (auto powerPoint = PowerPointBackend(workFolder, whyNot))
        return std::move(*powerPoint);
    if (choice == EngineChoice::PowerPoint)
        throw EngineUnavailable(whyNot);
    return DefaultMergeBackend(workFolder);
}

} // namespace tavisk::platform
