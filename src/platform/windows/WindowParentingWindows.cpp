/*
 * Finds a top-level window by its exact title and gives it the window returned by the parent
 * callback as parent, reporting whether that worked.
 */
#include "platform/WindowParenting.h"

#include "platform/windows/WideText.h"

#include <windows.h>

namespace tavisk::platform {

bool AdoptTopLevelWindow(const std::string& title, const std::function<std::uintptr_t()>& parent)
{
    HWND window = ::FindWindowW(nullptr, Widen(title).c_str());
    if (window == nullptr)
        return false;
    return ::SetParent(window, reinterpret_cast<HWND>(parent())) != nullptr;
}

} // namespace tavisk::platform
