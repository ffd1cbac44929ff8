#pragma once
// Paths in the form Windows takes at any length.

#include <filesystem>
#include <string>

namespace tavisk::platform {

// The full path of `path` (made full against the current folder, "." and ".."
// resolved, "/" turned into "\") in the system's long form, which no
// 260-character limit applies to: "\\?\" before a drive path, "\\?\UNC\" in
// place of a network path's leading "\\". A path already in a verbatim form
// ("\\?\", "\\.\") is returned as it is, any other path that is not on a drive
// or a share as the system made it full; "" when the system cannot.
std::wstring LongPath(const std::filesystem::path& path);

} // namespace tavisk::platform
