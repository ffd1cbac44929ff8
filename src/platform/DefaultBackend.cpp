#include "platform/DefaultBackend.h"

#include "merge/native/NativeBackend.h"
#include "platform/FileStamps.h"
#include "platform/SystemProcessControl.h"

namespace tavisk::platform {

MergeBackend DefaultMergeBackend(const std::filesystem::path& workFolder)
{
    NativeOptions options;
    options.workFolder = workFolder;
    options.processRunner = std::make_shared<SystemProcessRunner>();
    options.fileStamps = ReadFileStamp;
    // One backend for all runs, so the applications of a run share a clipboard.
    auto native = std::make_shared<NativeBackend>(options);

    MergeBackend backend;
    backend.name = "native OOXML engine";
    backend.detectVersion = [] { return NativeBackend::version(); };
    backend.disturbingProcesses = NativeBackend::disturbingProcesses();
    backend.createApplication = [native] { return native->createApplication(); };
    backend.checkSource = [native](const std::string& path) { native->checkSource(path); };
    backend.prepareSources = [native](const std::vector<std::string>& paths, std::function<bool()> stopped) {
        native->prepareSources(paths, std::move(stopped));
    };
    backend.runWorker = [](MergeContext& context) { RunMergeWorker(context); };
    return backend;
}

} // namespace tavisk::platform
