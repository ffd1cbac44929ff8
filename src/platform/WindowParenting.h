#pragma once
// Keeping another program's window out of sight by making it a child of a
// hidden window of ours.

#include <cstdint>
#include <functional>
#include <string>

namespace tavisk::platform {

// Makes the top-level window whose title is exactly `title` a child of the
// native window `parent` gives, which is asked for only when there is a window
// to adopt. True when one was found and adopted; desktops without such windows
// (and a title no window has) do nothing.
bool AdoptTopLevelWindow(const std::string& title, const std::function<std::uintptr_t()>& parent);

} // namespace tavisk::platform
