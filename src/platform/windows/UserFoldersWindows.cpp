// The user's and the program's folders on Windows.

#include "platform/UserFolders.h"

#include "platform/SystemInfo.h"
#include "platform/windows/WideText.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

namespace tavisk::platform {

namespace fs = std::filesystem;

namespace {

fs::path KnownFolder(const KNOWNFOLDERID& id)
{
    wchar_t* path = nullptr;
    fs::path folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path != nullptr)
        folder = fs::path(std::wstring(path));
    ::CoTaskMemFree(path);
    return folder;
}

// The variable's value when it names an absolute folder, read wide so that
// any user name survives.
fs::path FolderFromVariable(const wchar_t* name)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            fs::path folder(std::wstring(buffer.data(), length));
            return folder.is_absolute() ? folder : fs::path();
        }
        buffer.resize(length + 1);
    }
}

constexpr const wchar_t* kProgramFolderName = L"Quarvel Tavisk";

} // namespace

fs::path HomeFolder()
{
    if (fs::path home = FolderFromVariable(L"USERPROFILE"); !home.empty())
        return home;
    return KnownFolder(FOLDERID_Profile);
}

fs::path ExecutableFolder()
{
    return ExecutablePath().parent_path();
}

UserFolders CurrentUserFolders()
{
    UserFolders folders;
    folders.home = HomeFolder();
    // Local application data stays on this machine (never roams), which suits
    // the work folder; the event log and settings follow the user.
    fs::path local = FolderFromVariable(L"LOCALAPPDATA");
    if (local.empty())
        local = KnownFolder(FOLDERID_LocalAppData);
    fs::path roaming = FolderFromVariable(L"APPDATA");
    if (roaming.empty())
        roaming = KnownFolder(FOLDERID_RoamingAppData);
    if (local.empty())
        local = folders.home / "AppData" / "Local";
    if (roaming.empty())
        roaming = folders.home / "AppData" / "Roaming";
    folders.cache = local / kProgramFolderName;
    folders.data = roaming / kProgramFolderName;
    folders.executableFolder = ExecutableFolder();
    return folders;
}

} // namespace tavisk::platform
