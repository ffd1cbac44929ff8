#pragma once

#include "merge/MergeBackend.h"

#include <filesystem>

namespace tavisk {

// The backend the window merges with: an installed PowerPoint where this system
// can drive one, the native engine otherwise; legacy conversions work inside
// `workFolder` (empty: the system's temporary folder).
MergeBackend DefaultMergeBackend(const std::filesystem::path& workFolder = {});

} // namespace tavisk
