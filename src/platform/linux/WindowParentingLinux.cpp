#include "platform/WindowParenting.h"

namespace tavisk::platform {

// The office programs this desktop drives (LibreOffice, headless) show no window.
bool AdoptTopLevelWindow(const std::string&, const std::function<std::uintptr_t()>&)
{
    return false;
}

} // namespace tavisk::platform
