#pragma once
// What a front end tells a person about a finished job: which sources failed,
// their causes in a form to show beside the source's name, and whether the job
// left anything worth a second look. Also the remembered choice of showing a
// box for each source that cannot be opened.

#include "merge/MergeReport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tavisk {

// `message` without the "<path>: " it starts with when it names `path` first,
// as the engine's messages about a file do; otherwise `message` as it is.
std::string CauseBesideName(const std::string& message, const std::string& path);

// The sources that failed or lost slides, in job order.
std::vector<const SourceReport*> FailedSources(const MergeReport& report);

// A job whose report deserves to be opened without being asked for: a source
// failed or lost slides, the job failed as a whole, or a source carries a
// remark or lost something on the way (slide jumps or macros dropped).
bool ReportWorthReading(const MergeReport& report);

// [Merge] ShowEachFailure of the user settings file: whether a box is shown for
// each source that cannot be opened. Shown unless the file says "0".
bool ReadShowEachFailure(const std::filesystem::path& settingsFile);
// Writes the choice, keeping the file's other keys. Throws ProfileWriteError.
void SaveShowEachFailure(const std::filesystem::path& settingsFile, bool show);

} // namespace tavisk
