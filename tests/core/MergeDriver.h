#pragma once

// Drives the automation surface the way the merge engine does: a new output,
// every slide of every source copied and pasted, in keep mode the design,
// colour scheme and background carried over, then one save.

#include "merge/automation/Automation.h"
#include "merge/native/NativeBackend.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tavisk::fixtures {

struct MergeRun {
    int slides = 0;
    std::vector<std::string> errors; // errors of steps the engine would ignore
};

// Sources are opened in one application and pasted into the output of a second,
// as the engine does; both quit at the end.
MergeRun mergeThroughSurface(NativeBackend& backend, const std::vector<std::filesystem::path>& sources,
                             const std::filesystem::path& output, bool keepSourceFormatting);

// The same onto a base deck: the output starts as the base, opened in the
// target application and saved as `output` at once; the sources' slides follow
// the base's own.
MergeRun mergeOntoBase(NativeBackend& backend, const std::filesystem::path& base,
                       const std::vector<std::filesystem::path>& sources, const std::filesystem::path& output,
                       bool keepSourceFormatting);

} // namespace tavisk::fixtures
