#pragma once

#include "merge/MergeBackend.h"

#include <filesystem>

namespace tavisk {

// The backend this build merges with; legacy conversions work inside
// `workFolder` (empty: the system's temporary folder).
MergeBackend DefaultMergeBackend(const std::filesystem::path& workFolder = {});

} // namespace tavisk
