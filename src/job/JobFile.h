#pragma once
// Job files: a merge saved for later, read by the command line (--job) and the
// window. JSON, versioned; keys this version does not know are kept when a job
// read from a file is written again. Documented in docs/job-files.md.

#include "output/SameFile.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavisk {

// A job file that cannot be read or understood; the message names the file and
// the line, or the key, at fault.
class JobFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct JobSource {
    std::string path;
    bool checked = true;
    std::string slides; // a slide range; empty: every slide
    std::string extras; // keys of its own this version does not know, as a JSON object
};

struct JobFile {
    static constexpr int kVersion = 1;

    std::vector<JobSource> sources;
    // Empty texts and false flags leave the front end's own default.
    std::string outputFolder;
    std::string outputFile;
    std::string format;      // "pptx" ...
    std::string formatting;  // "keep" or "destination"
    std::string base;
    std::string slideSize;   // as --slide-size takes it
    std::string sections;    // "keep", "per-source", "none"
    bool divider = false;
    bool pdf = false;
    bool overwrite = false;
    // The window only: false keeps the output folder closed after the merge.
    bool openFolder = true;
    std::string report;      // a path for the JSON report
    std::string extras;      // top-level keys this version does not know, as a JSON object
};

// Reads a job. Relative paths in it are taken from the job file's folder.
// Throws JobFileError for every fault: a file that is not a regular one, text
// that is no JSON (with its line and column), a number that fits no number,
// nesting deeper than 100 levels, a key with a value of the wrong kind.
JobFile ReadJobFile(const std::filesystem::path& file);
JobFile ParseJob(const std::string& text, const std::filesystem::path& folder, const std::string& name);

// The job as JSON text, unknown keys included.
std::string JobText(const JobFile& job);
// The files the job reads or writes: its sources, base deck, output and report.
std::vector<FileOfRun> FilesOfJob(const JobFile& job);
// Writes the job file whole or not at all; never over one of FilesOfJob(job).
// Throws JobFileError.
void WriteJobFile(const std::filesystem::path& file, const JobFile& job);

} // namespace tavisk
