#include "platform/PowerPointBackend.h"

#include "merge/MergeEngine.h"
#include "merge/automation/AutomationError.h"
#include "merge/detection/PowerPointDetection.h"
#include "platform/DefaultBackend.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsProcessControl.h"
#include "platform/windows/WindowsRegistry.h"
#include "platform/windows/com/BusyServer.h"
#include "platform/windows/com/PowerPointAutomation.h"

#include <windows.h>
#include <objbase.h>

#include <system_error>

namespace tavisk::platform {
namespace {

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(Widen(path)), ec);
}

} // namespace

std::optional<MergeBackend> PowerPointBackend(const std::filesystem::path& workFolder, std::string& whyNot)
{
    const WindowsRegistry registry;
    const int version = FindPowerPointVersion(registry, FileExists);
    if (version == 0) {
        whyNot = "PowerPoint is not installed (no release of it is registered with its program file)";
        return std::nullopt;
    }

    MergeBackend backend;
    backend.name = "Microsoft PowerPoint (COM automation)";
    backend.detectVersion = [version] { return version; };
    backend.disturbingProcesses = {"ppcnvcom.exe", "powerpnt.exe"};
    backend.createApplication = [] { return com::CreateApplication(); };
    // A single source copied as it is gets the same look as with the native engine.
    backend.checkSource = DefaultMergeBackend(workFolder).checkSource;
    // Releases before 2010 are started hidden first, so that automating them shows no window.
    backend.startHidden = [] {
        const std::string exe = FindPowerPointExe(WindowsRegistry(), FileExists);
        if (exe.empty())
            throw AutomationError("no program file of an older PowerPoint is registered");
        if (!WindowsProcessControl().LaunchHidden({exe, "/EMBEDDING", "-splash"}))
            throw AutomationError("PowerPoint could not be started", exe);
    };
    // COM lives on the worker thread for the whole run; every object of the run
    // is made and released on it. Its message filter retries the calls a busy
    // PowerPoint rejects.
    backend.runWorker = [](MergeContext& context) {
        const HRESULT initialised = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        {
            const com::ScopedMessageFilter filter;
            RunMergeWorker(context);
        }
        if (SUCCEEDED(initialised))
            ::CoUninitialize();
    };
    return backend;
}

} // namespace tavisk::platform
