#pragma once
// The choices a front end offers beyond the sources: the engine's options as a
// user picks them (a base deck, the slide size, sections, dividers, a PDF copy)
// and whether the output folder is opened afterwards. The window keeps them in
// its settings file and in job files; OptionsOf turns them into MergeOptions.

#include "merge/MergeOptions.h"

#include <filesystem>
#include <string>

namespace tavisk {

struct JobFile;

struct MergeChoices {
    // A deck or template the output starts as; empty: a new presentation.
    std::string base;
    // As SlideSizeChoice::Parse takes it.
    std::string slideSize = "first";
    // "keep", "per-source" or "none".
    std::string sections = "keep";
    bool dividers = false;
    // A PDF copy beside the output.
    bool pdf = false;
    // The output folder is shown once the merge has ended.
    bool openFolder = true;

    bool operator==(const MergeChoices&) const = default;
    bool IsDefault() const { return *this == MergeChoices{}; }
};

// The engine's options for the choices (without a PDF path: the caller names
// the file). Throws std::invalid_argument naming the fault, as the command
// line refuses its options: a size or section text it does not know, a base
// deck that is not a file, a size together with a base deck.
MergeOptions OptionsOf(const MergeChoices& choices);

// The choices a job file holds; what it leaves out keeps its default. Throws
// JobFileError naming the key at fault.
MergeChoices ChoicesOfJob(const JobFile& job);
// Writes the choices into the job; defaults are left out.
void PutChoicesInJob(const MergeChoices& choices, JobFile& job);

// The window's job as it was left, in the settings file's [Merge] section.
struct RememberedMerge {
    // Empty: the window's default folder.
    std::string outputFolder;
    // "pptx" ...; empty: the window's default format.
    std::string format;
    // "keep" or "destination"; empty: the default (keep).
    std::string formatting;
    MergeChoices choices;

    bool operator==(const RememberedMerge&) const = default;
};

// What the settings file remembers. A missing or unusable value reads as its
// default: a folder that is not an absolute path, a format that is not a bare
// extension, a size or section text the engine does not take, a base deck that
// is no longer a file, a flag other than 0 or 1.
RememberedMerge ReadRememberedMerge(const std::filesystem::path& settingsFile);
// Writes every value, keeping the file's other keys. Throws ProfileWriteError.
void SaveRememberedMerge(const std::filesystem::path& settingsFile, const RememberedMerge& merge);

} // namespace tavisk
