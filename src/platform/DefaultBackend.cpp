#include "platform/DefaultBackend.h"

#include "merge/native/NativeBackend.h"
#include "platform/FileStamps.h"
#include "platform/PosixProcessRunner.h"

namespace tavisk::platform {

MergeBackend DefaultMergeBackend()
{
    NativeOptions options;
    options.processRunner = std::make_shared<PosixProcessRunner>();
    options.fileStamps = ReadFileStamp;
    // One backend for all runs, so the applications of a run share a clipboard.
    auto native = std::make_shared<NativeBackend>(options);

    MergeBackend backend;
    backend.name = "native OOXML engine";
    backend.detectVersion = [] { return NativeBackend::version(); };
    backend.disturbingProcesses = NativeBackend::disturbingProcesses();
    backend.createApplication = [native] { return native->createApplication(); };
    backend.runWorker = [](MergeContext& context) { RunMergeWorker(context); };
    return backend;
}

} // namespace tavisk::platform
