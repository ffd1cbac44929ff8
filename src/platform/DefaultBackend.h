#pragma once

#include "merge/MergeBackend.h"

namespace tavisk::platform {

// The backend this build merges with: the native OOXML engine, with LibreOffice
// (run without a shell, in private scratch folders) for the legacy formats.
MergeBackend DefaultMergeBackend();

} // namespace tavisk::platform
