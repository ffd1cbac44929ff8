#include "app/MergeBackend.h"

#ifdef TAVISK_HAVE_NATIVE_BACKEND
#include "merge/native/NativeBackend.h"
#endif

namespace tavisk {

MergeBackend DefaultMergeBackend()
{
    MergeBackend backend;
#if defined(TAVISK_HAVE_ENGINE) && defined(TAVISK_HAVE_NATIVE_BACKEND)
    backend.name = "native OOXML engine";
    backend.detectVersion = [] { return 16; };
    backend.disturbingProcesses = native::DisturbingProcesses();
    backend.createApplication = [] { return native::CreateApplication(); };
    backend.runWorker = [](MergeContext& context) { RunMergeWorker(context); };
#else
    // This build carries no merge engine: nothing counts as installed, so the
    // merge command refuses to start.
    backend.name = "none";
    backend.detectVersion = [] { return 0; };
    backend.runWorker = [](MergeContext& context) {
        context.job.mergeFailed = 1;
        context.job.workerRunning = 0;
    };
#endif
    return backend;
}

} // namespace tavisk
