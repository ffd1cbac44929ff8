#pragma once

#include "merge/MergeBackend.h"

#include <filesystem>

namespace tavisk::platform {

// The backend this build merges with: the native OOXML engine, with LibreOffice
// (run without a shell, in private scratch folders inside `workFolder`, the run's
// own work folder; empty: the system's temporary folder) for the legacy formats.
MergeBackend DefaultMergeBackend(const std::filesystem::path& workFolder = {});

} // namespace tavisk::platform
