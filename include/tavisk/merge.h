#pragma once
// Quarvel Tavisk: copying slides from presentations into a new one, from C++.
//
//     tavisk::api::Request request;
//     request.sources = {{"intro.pptx", "1-3"}, {"review.pptx", ""}};
//     request.output.path = "week12.pptx";
//     const tavisk::api::Report report = tavisk::api::Merge(request);
//     if (report.written) ... report.outputPath ...
//
// Merge runs the whole job on the calling thread and returns what it did; it
// throws nothing for a fault of the request or of a source (the report says
// it), only std::bad_alloc. Strings are UTF-8. The plain C interface over the
// same engine is tavisk/tavisk.h.

#include "tavisk/export.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavisk::api {

// One presentation to take slides from.
struct Source {
    std::string path;
    // Which slides, numbered as PowerPoint numbers them (hidden slides count):
    // "1-3,7,10-" ("10-" runs to the last slide). Empty: every slide.
    std::string slides;
};

enum class Formatting {
    Keep,        // each slide keeps its source's design
    Destination, // slides take the output's design (the base deck's, with one)
};

enum class Sections {
    Keep,      // the sources' own sections
    PerSource, // one section a source, named after its file
    None,      // no sections
};

enum class Engine {
    Automatic,  // an installed PowerPoint where one can be driven (Windows), else the native engine
    Native,     // the program's own OOXML engine
    PowerPoint, // PowerPoint through COM; refused where there is none
};

struct Options {
    Formatting formatting = Formatting::Keep;
    // A deck or template (.pptx .pptm .ppsx .ppsm .potx .potm .ppt .pps) the
    // output starts as: its slides, designs and size come first. Empty: none.
    std::string base;
    // "first" (the first merged slide's), "largest", "16:9", "4:3", "16:10",
    // "A4", "letter" or WIDTHxHEIGHT with a unit in, cm, mm or pt
    // ("13.333x7.5in"). Other sizes are fitted. Not with a base deck.
    std::string slideSize = "first";
    Sections sections = Sections::Keep;
    // A title slide with the source's file name before each source's slides.
    bool dividers = false;
    // A PDF copy beside the output, with its name.
    bool pdf = false;
    Engine engine = Engine::Automatic;
    // When a PowerPoint that would do the merge is running: false leaves it
    // alone (Automatic then merges natively, PowerPoint is refused); true ends
    // it, and what is unsaved in it is lost.
    bool closePowerPoint = false;
};

// Where the result goes: either a new Combined name in a folder, or a path.
struct Output {
    // The folder a new file named Combined.<format> (Combined1, Combined2 ...
    // when taken) is made in; created when missing. Used when `path` is empty.
    std::string folder;
    // pptx, pptm, ppsx, ppsm, ppt or pps; empty: pptx, or with `path` its
    // extension (which it must match when given).
    std::string format;
    // Exactly this file; its extension gives the format.
    std::string path;
    // With `path`: an existing file (and its PDF copy) is replaced, in one step
    // once the merge has succeeded. Without it an existing file is refused.
    bool overwrite = false;
};

// Where a job is, as told to the progress callback.
enum class Step {
    Source,  // the source `index` is being merged
    Merged,  // the source `index` went through (all or some of its slides)
    Failed,  // the source `index` could not be merged
    Saving,  // the output is being saved (`index` == `count`, `path` the output)
};

struct Progress {
    int index = 0; // 0-based source index
    int count = 0; // number of sources
    std::string path;
    Step step = Step::Source;
};

// Called on the thread running Merge. Returning false stops the job at its
// next safe point: nothing is written, and a replaced file keeps its old
// version; the callback is told nothing more. Once Saving is told the output is being written: a stop then
// comes too late, and the job ends as it would have.
using ProgressCallback = std::function<bool(const Progress&)>;

struct Request {
    std::vector<Source> sources;
    Options options;
    Output output;
    // Passwords tried on each source protected with a password to open.
    // Used for this job only: never logged or reported.
    std::vector<std::string> passwords;
    // Not empty: the output is written protected with this password.
    std::string outputPassword;
    ProgressCallback progress;
    // The event log is appended to this file; empty: no log is kept.
    std::string logFile;
};

enum class Status {
    Merged = 0,      // every source merged; the output is written
    Partly = 1,      // the output is written; a source, a slide or the PDF copy failed
    Stopped = 2,     // the progress callback stopped the job; nothing written
    Invalid = 3,     // the request is at fault (a range, a size, a format, a missing file); nothing written
    OutputExists = 4,// the output path exists and may not be replaced; nothing written
    EngineUnavailable = 5, // the engine asked for cannot merge here; nothing written
    Failed = 6,      // nothing written: no source could be merged, or the save failed
};

enum class Outcome {
    NotReached, // the job ended before this source
    Merged,     // every selected slide is in the output
    Partly,     // some selected slides could not be merged
    Failed,     // nothing of this source is in the output
};

struct SlideSize {
    double width = 0; // points
    double height = 0;
};

struct SourceReport {
    std::string path;
    std::string slidesAsked; // empty: every slide
    int slideCount = 0;
    std::vector<int> slidesTaken; // 1-based numbers of the source's slides in the output
    std::vector<int> slidesLost;  // those asked for that could not be merged
    Outcome outcome = Outcome::NotReached;
    std::string cause; // why it failed or lost slides; empty when it did not
    std::vector<std::string> remarks; // a range past the last slide, a divider not made ...
    bool converted = false; // converted from .ppt/.pps first
    bool fitted = false;    // its slides were fitted from `fittedFrom` to `fittedTo`
    SlideSize fittedFrom;
    SlideSize fittedTo;
};

struct Report {
    Status status = Status::Failed;
    // Why the job failed as a whole, or why the request was refused; empty otherwise.
    std::string error;
    bool written = false;
    std::string outputPath;
    std::uint64_t outputBytes = 0;
    bool outputProtected = false;
    // The PDF copy's path, and why it failed (empty when it did not).
    std::string pdfPath;
    std::string pdfError;
    // What went wrong after the output was saved (it stands).
    std::vector<std::string> warnings;
    std::vector<SourceReport> sources;
    double seconds = 0;
    // The same as JSON, as the command line writes it with --report.
    std::string json;
};

// Runs the job. See the top of this file.
TAVISK_API Report Merge(const Request& request);

// Checks a slide range as Source::slides takes it; the fault in `error`.
TAVISK_API bool CheckSlideRange(const std::string& slides, std::string* error = nullptr);

// "1.0.0.1"
TAVISK_API const char* Version();

} // namespace tavisk::api
