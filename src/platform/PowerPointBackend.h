#pragma once
// An installed PowerPoint as the merge backend, where the system has one that
// can be driven (Windows, through COM).

#include "merge/MergeBackend.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tavisk::platform {

// The PowerPoint backend, or nothing with `whyNot` saying why there is none.
// Source checks before a plain file copy work inside `workFolder`.
std::optional<MergeBackend> PowerPointBackend(const std::filesystem::path& workFolder, std::string& whyNot);

} // namespace tavisk::platform
