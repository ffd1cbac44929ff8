#pragma once

#include "merge/MergeBackend.h"

namespace tavisk {

// The backend this build merges with.
MergeBackend DefaultMergeBackend();

} // namespace tavisk
