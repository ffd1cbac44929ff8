#pragma once
// What a merge did, source by source: filled by the engine while it runs, read
// by the front ends when the job has ended (the console prints a summary and
// writes it as JSON, the window shows it).

#include "merge/automation/Automation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavisk {

struct SourceReport {
    enum class Outcome {
        NotReached, // the job ended before this source
        Merged,     // every selected slide is in the output
        Partly,     // some selected slides could not be merged
        Failed,     // nothing of this source is in the output
    };

    std::string path;
    // The slide range asked for; empty: every slide.
    std::string slidesAsked;
    // Slide numbers of the source in the output, and those that could not be merged.
    std::vector<int> slidesTaken;
    std::vector<int> slidesLost;
    int slideCount = 0;
    Outcome outcome = Outcome::NotReached;
    // Why the source failed or lost slides, in plain words; empty when it did not.
    std::string cause;
    // Further messages: a range past the end, a divider or section that could not be made.
    std::vector<std::string> remarks;

    // Converted from the legacy binary format before merging.
    bool converted = false;
    // The source's slide size and the output's, in points, when they differ.
    struct Size {
        float width = 0;
        float height = 0;
    };
    std::optional<std::pair<Size, Size>> fitted;
    // What the backend reported for this source's slides (comments, notes, media,
    // OLE objects carried, slide jumps re-pointed or dropped, fonts not embedded,
    // macros dropped).
    std::vector<automation::MergeNote> notes;
};

const char* OutcomeText(SourceReport::Outcome outcome);

struct MergeReport {
    std::string outputPath;
    std::string basePath;
    // Whether the output file was written, and its size then.
    bool written = false;
    std::uintmax_t outputBytes = 0;
    // The output was written protected with a password to open.
    bool outputProtected = false;
    double seconds = 0;
    // Why the job failed as a whole; empty when it did not.
    std::string jobError;
    std::string pdfPath;
    std::string pdfError;
    // What went wrong once the merged output was saved (an application that
    // would not quit, a notice that would not close): logged and shown, while
    // the output stands and counts as written.
    std::vector<std::string> warnings;
    // What the backend reported of the base deck's own parts (its macro
    // project left out of a macro-free output).
    std::vector<automation::MergeNote> baseNotes;
    std::vector<SourceReport> sources;
};

} // namespace tavisk
