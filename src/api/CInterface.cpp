// The C interface over the C++ one: handles that own a request or a report,
// setters that say what they refused, and no exception ever let out.

#include "tavisk/tavisk.h"

#include "tavisk/merge.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

// Wraps a tavisk::api::Request and a tavisk::api::Report in heap handles for C callers and keeps
// every exception inside. Each request setter goes through Setting. Setting clears the handle's
// last message and runs a lambda that returns an empty string when it accepts the value or a
// refusal text when it does not, so after TAVISK_INVALID the caller reads the reason with
// tavisk_request_error. tavisk_merge copies the request, turns the C progress callback into the
// request's std::function, runs tavisk::api::Merge and hands back a new report handle. The report
// getters read from that handle, and strings and arrays returned from it point into it.
struct tavisk_request {
    tavisk::api::Request request;
    // Holds the message of the most recent refused setter call. Each setter clears it first, so it
    // never describes an earlier call.
    std::string error;
    // The C callback and its user pointer are kept apart from the request. They become the
    // request's std::function only inside tavisk_merge, on a copy of the request.
    tavisk_progress_fn progress = nullptr;
    void* user = nullptr;
};

struct tavisk_report {
    tavisk::api::Report report;
};

namespace {

using tavisk::api::Report;
using tavisk::api::SourceReport;


// Runs a setter: its refusal's message is kept, an exception becomes a status.
template <typename Set>
int Setting(tavisk_request* request, Set&& set)
{
    // A null handle has nowhere to keep a message, so only the status tells the caller what
    // happened.
    if (!request)
        return TAVISK_INVALID;
    try {
        // Cleared before the lambda runs, so a setter that succeeds leaves no stale message from
        // an earlier refusal.
        request->error.clear();
        std::string refused = set(*request);
        if (refused.empty())
            return TAVISK_OK;
        request->error = std::move(refused);
        return TAVISK_INVALID;
    } catch (const std::bad_alloc&) {
        return TAVISK_NO_MEMORY;
    } catch (...) {
        // Any other exception gets a fixed message, so the caller still has text to read after
        // TAVISK_INVALID.
        request->error = "the value could not be taken";
        return TAVISK_INVALID;
    }
}

// Any nonzero int counts as on, as in C. For example, both 2 and -1 give 1.
int Flag(int on) { return on != 0; }

// Shared bounds check for the per-source getters. A null report or an index at or past the end
// gives nullptr, and each caller turns that into its own "absent" value (nullptr or -1).
const SourceReport* SourceAt(const tavisk_report* report, size_t index)
{
    if (!report || index >= report->report.sources.size())
        return nullptr;
    return &report->report.sources[index];
}

// Status::Failed, and any value outside the listed cases, falls out of the switch and becomes
// TAVISK_FAILED.
int StatusCode(tavisk::api::Status status)
{
    using tavisk::api::Status;
    switch (status) {
    case Status::Merged: return TAVISK_OK;
    case Status::Partly: return TAVISK_PARTLY;
    case Status::Stopped: return TAVISK_STOPPED;
    case Status::Invalid: return TAVISK_INVALID;
    case Status::OutputExists: return TAVISK_OUTPUT_EXISTS;
    case Status::EngineUnavailable: return TAVISK_ENGINE_UNAVAILABLE;
    case Status::Failed: break;
    }
    return TAVISK_FAILED;
}

// Writes the count whenever the out pointer is given. It returns nullptr for an empty list, so
// callers never get data() of an empty vector.
const int* Numbers(const std::vector<int>& numbers, size_t* count)
{
    if (count)
        *count = numbers.size();
    return numbers.empty() ? nullptr : numbers.data();
}

} // namespace

extern "C" {

const char* tavisk_version(void)
{
    return tavisk::api::Version();
}

tavisk_request* tavisk_request_new(void)
{
    // The nothrow form gives nullptr when allocation fails, instead of throwing through the C
    // boundary.
    return new (std::nothrow) tavisk_request();
}

void tavisk_request_free(tavisk_request* request)
{
    // Deleting nullptr does nothing, so freeing a null handle is allowed.
    delete request;
}

const char* tavisk_request_error(const tavisk_request* request)
{
    // The returned pointer is into the handle's string, so it may change with the next setter call
    // on this handle and ends when the handle is freed.
    return request ? request->error.c_str() : "";
}

int tavisk_request_add_source(tavisk_request* request, const char* path, const char* slides)
{
    return Setting(request, [&](tavisk_request& r) -> std::string {
        // Checked here so the refusal names this call. RunMergeRequest would also refuse an empty
        // path, but only at merge time.
        if (!path || !*path)
            return "no path was given for the source";
        // A null slides pointer is stored as an empty range. An empty range skips the syntax check
        // below and leaves the default SlideSelection at merge time.
        const std::string range = slides ? slides : "";
        std::string fault;
        // The range is parsed now so a bad range is reported against this call, as "slides <range>
        // (for <path>): <parser message>". The source is then not added.
        if (!range.empty() && !tavisk::api::CheckSlideRange(range, &fault)) {
            return "slides " + range + " (for " + path + "): " + fault;
        }
        r.request.sources.push_back({path, range});
        return {};
    });
}

int tavisk_request_set_formatting(tavisk_request* request, int formatting)
{
    return Setting(request, [&](tavisk_request& r) -> std::string {
        // Only the two defined constants are accepted. Any other int is refused, and the
        // formatting set earlier stays.
        if (formatting != TAVISK_FORMATTING_KEEP && formatting != TAVISK_FORMATTING_DESTINATION)
            return "formatting: not TAVISK_FORMATTING_KEEP or TAVISK_FORMATTING_DESTINATION";
        r.request.options.formatting = formatting == TAVISK_FORMATTING_KEEP ? tavisk::api::Formatting::Keep
                                                                            : tavisk::api::Formatting::Destination;
        return {};
    });
}

int tavisk_request_set_base(tavisk_request* request, const char* path)
{
    return Setting(request, [&](tavisk_request& r) -> std::string {
        // Null stores an empty base, and an empty base means no base deck in OptionsOfRequest.
        r.request.options.base = path ? path : "";
        return {};
    });
}

int tavisk_request_set_slide_size(tavisk_request* request, const char* size)
{
    return Setting(request, [&](tavisk_request& r) -> std::string {
        // An empty size is refused here, although OptionsOfRequest would read an empty size as
        // "first". The request keeps its earlier size.
        if (!size || !*size)
            return "no slide size was given";
        r.request.options.slideSize = size;
        return {};
    });
}

int tavisk_request_set_sections(tavisk_request* request, int sections)
{
    return Setting(request, [&](tavisk_request& r) -> std::string {
        using tavisk::api::Sections;
        // An unknown int is refused and leaves the earlier sections setting in place.
        switch (sections) {
        case TAVISK_SECTIONS_KEEP: r.request.options.sections = Sections::Keep; return {};
        case TAVISK_SECTIONS_PER_SOURCE: r.request.options.sections = Sections::PerSource; return {};
        case TAVISK_SECTIONS_NONE: r.request.options.sections = Sections::None; return {};
        default: return "sections: not one of the TAVISK_SECTIONS_ values";
        }
    });
}

int tavisk_request_set_dividers(tavisk_request* request, int on)
{
    return Setting(request, [&](tavisk_request& r) -> std::string {
        r.request.options.dividers = Flag(on);
        return {};
    });
}

int tavisk_request_set_pdf(tavisk_request* request, int on)
{
    return Setting(request, [&](tavisk_request& r) -> std::string {
        r.request.options.pdf = Flag(on);
        return {};
    });
}

int tavisk_request_set_engine(tavisk_request* request, int engine)
{
    return Setting(request, [&](tavisk_request& r) -> std::string {
        using tavisk::api::Engine;
        // An unknown int is refused and leaves the earlier engine choice in place.
        switch (engine) {
        case TAVISK_ENGINE_AUTO: r.request.options.engine = Engine::Automatic; return {};
        case TAVISK_ENGINE_NATIVE: r.request.options.engine = Engine::Native; return {};
        case TAVISK_ENGINE_POWERPOINT: r.request.options.engine = Engine::PowerPoint; return {};
        default: return "engine: not one of the TAVISK_ENGINE_ values";
        }
    });
}

int tavisk_request_set_close_powerpoint(tavisk_request* request, int on)
{
    return Setting(request, [&](tavisk_request& r) -> std::string {
        // When on, ChooseBackend marks every disturbing process of the backend to be ended instead
        // of refusing or switching engines.
        r.request.options.closePowerPoint = Flag(on);
        return {};
    });
}

int tavisk_request_set_output_folder(tavisk_request* request, const char* folder, const char* format)
{
    return Setting(request, [&](tavisk_request& r) -> std::string {
        // Choosing a folder clears any output file and its overwrite flag, so folder and file
        // output never mix. Whichever of the two setters ran last decides the output.
        if (!folder || !*folder)
            return "no output folder was given";
        r.request.output.folder = folder;
        // A null format is stored as empty, and OutputNameOf then uses ".pptx".
        r.request.output.format = format ? format : "";
        r.request.output.path.clear();
        r.request.output.overwrite = false;
        return {};
    });
}

int tavisk_request_set_output_file(tavisk_request* request, const char* path, int overwrite)
{
    return Setting(request, [&](tavisk_request& r) -> std::string {
        if (!path || !*path)
            return "no output file was given";
        // Folder and format are cleared so the file's own extension decides the format.
        r.request.output.path = path;
        r.request.output.folder.clear();
        r.request.output.format.clear();
        r.request.output.overwrite = Flag(overwrite);
        return {};
    });
}

int tavisk_request_add_password(tavisk_request* request, const char* password)
{
    return Setting(request, [&](tavisk_request& r) -> std::string {
        // Null is refused, but an empty password is accepted. Each call appends to the list,
        // duplicates included.
        if (!password)
            return "no password was given";
        r.request.passwords.emplace_back(password);
        return {};
    });
}

int tavisk_request_set_output_password(tavisk_request* request, const char* password)
{
    return Setting(request, [&](tavisk_request& r) -> std::string {
        // Null clears the output password.
        r.request.outputPassword = password ? password : "";
        return {};
    });
}

int tavisk_request_set_progress(tavisk_request* request, tavisk_progress_fn callback, void* user)
{
    return Setting(request, [&](tavisk_request& r) -> std::string {
        // A null callback turns progress reporting off. The user pointer is only passed back to
        // the callback.
        r.progress = callback;
        r.user = user;
        return {};
    });
}

int tavisk_request_set_log_file(tavisk_request* request, const char* path)
{
    return Setting(request, [&](tavisk_request& r) -> std::string {
        // Null stores an empty path, and Merge then opens no event log.
        r.request.logFile = path ? path : "";
        return {};
    });
}

int tavisk_merge(const tavisk_request* request, tavisk_report** report)
{
    // Set to null first, so the caller sees no stale handle on any failure path.
    if (report)
        *report = nullptr;
    if (!request)
        return TAVISK_INVALID;
    try {
        auto made = std::make_unique<tavisk_report>();
        // The handle is const here, so the merge works on a copy. The progress std::function is
        // set on that copy.
        tavisk::api::Request job = request->request;
        if (request->progress) {
            const tavisk_progress_fn callback = request->progress;
            void* const user = request->user;
            // Captures the callback and user by value. The C callback returns 0 to go on; any
            // other value makes the lambda return false, which asks RequestHost to stop the job.
            job.progress = [callback, user](const tavisk::api::Progress& progress) {
                return callback(user, progress.index, progress.count, progress.path.c_str(),
                                static_cast<int>(progress.step))
                       == 0;
            };
        }
        made->report = tavisk::api::Merge(job);
        const int status = StatusCode(made->report.status);
        // Without a report pointer, made frees the report when the scope ends and the caller gets
        // only the status.
        if (report)
            *report = made.release();
        return status;
    } catch (const std::bad_alloc&) {
        return TAVISK_NO_MEMORY;
    } catch (...) {
        // Any other exception gives TAVISK_FAILED with no report handle.
        return TAVISK_FAILED;
    }
}

void tavisk_report_free(tavisk_report* report)
{
    delete report;
}

int tavisk_report_status(const tavisk_report* report)
{
    // A null report reads as TAVISK_INVALID, not as the status of a run.
    return report ? StatusCode(report->report.status) : TAVISK_INVALID;
}

const char* tavisk_report_error(const tavisk_report* report)
{
    return report ? report->report.error.c_str() : "";
}

int tavisk_report_written(const tavisk_report* report)
{
    return report && report->report.written ? 1 : 0;
}

const char* tavisk_report_output_path(const tavisk_report* report)
{
    return report ? report->report.outputPath.c_str() : "";
}

tavisk_size64 tavisk_report_output_bytes(const tavisk_report* report)
{
    return report ? report->report.outputBytes : 0;
}

int tavisk_report_output_protected(const tavisk_report* report)
{
    return report && report->report.outputProtected ? 1 : 0;
}

const char* tavisk_report_pdf_path(const tavisk_report* report)
{
    return report ? report->report.pdfPath.c_str() : "";
}

const char* tavisk_report_pdf_error(const tavisk_report* report)
{
    return report ? report->report.pdfError.c_str() : "";
}

double tavisk_report_seconds(const tavisk_report* report)
{
    return report ? report->report.seconds : 0;
}

size_t tavisk_report_warning_count(const tavisk_report* report)
{
    return report ? report->report.warnings.size() : 0;
}

const char* tavisk_report_warning(const tavisk_report* report, size_t index)
{
    // A null report or a bad index gives nullptr here, where the single-value string getters give
    // "".
    if (!report || index >= report->report.warnings.size())
        return nullptr;
    return report->report.warnings[index].c_str();
}

char* tavisk_report_json(const tavisk_report* report)
{
    if (!report)
        return nullptr;
    const std::string& json = report->report.json;
    // Copies the JSON with its terminator into malloc memory that the caller owns and frees with
    // tavisk_string_free. It returns nullptr if the allocation fails.
    char* text = static_cast<char*>(std::malloc(json.size() + 1));
    if (text)
        std::memcpy(text, json.c_str(), json.size() + 1);
    return text;
}

void tavisk_string_free(char* text)
{
    // Pairs with the malloc in tavisk_report_json. free(nullptr) does nothing.
    std::free(text);
}

size_t tavisk_report_source_count(const tavisk_report* report)
{
    return report ? report->report.sources.size() : 0;
}

const char* tavisk_report_source_path(const tavisk_report* report, size_t index)
{
    const SourceReport* source = SourceAt(report, index);
    return source ? source->path.c_str() : nullptr;
}

int tavisk_report_source_outcome(const tavisk_report* report, size_t index)
{
    const SourceReport* source = SourceAt(report, index);
    // Returns -1 for a null report or a bad index.
    if (!source)
        return -1;
    switch (source->outcome) {
    case tavisk::api::Outcome::NotReached: return TAVISK_OUTCOME_NOT_REACHED;
    case tavisk::api::Outcome::Merged: return TAVISK_OUTCOME_MERGED;
    case tavisk::api::Outcome::Partly: return TAVISK_OUTCOME_PARTLY;
    // Failed, and any value outside the listed cases, becomes TAVISK_OUTCOME_FAILED.
    case tavisk::api::Outcome::Failed: break;
    }
    return TAVISK_OUTCOME_FAILED;
}

const char* tavisk_report_source_cause(const tavisk_report* report, size_t index)
{
    const SourceReport* source = SourceAt(report, index);
    return source ? source->cause.c_str() : nullptr;
}

int tavisk_report_source_slide_count(const tavisk_report* report, size_t index)
{
    const SourceReport* source = SourceAt(report, index);
    return source ? source->slideCount : -1;
}

const int* tavisk_report_source_slides_taken(const tavisk_report* report, size_t index, size_t* count)
{
    // Zeroed first, so the count is 0 when the report is null or the index is bad and Numbers is
    // never called.
    if (count)
        *count = 0;
    const SourceReport* source = SourceAt(report, index);
    return source ? Numbers(source->slidesTaken, count) : nullptr;
}

const int* tavisk_report_source_slides_lost(const tavisk_report* report, size_t index, size_t* count)
{
    if (count)
        *count = 0;
    const SourceReport* source = SourceAt(report, index);
    return source ? Numbers(source->slidesLost, count) : nullptr;
}

int tavisk_report_source_converted(const tavisk_report* report, size_t index)
{
    const SourceReport* source = SourceAt(report, index);
    // Gives three values: 1 converted, 0 not converted, -1 no such source.
    return source ? (source->converted ? 1 : 0) : -1;
}

int tavisk_report_source_fitted(const tavisk_report* report, size_t index, double* from_width, double* from_height,
                                double* to_width, double* to_height)
{
    const SourceReport* source = SourceAt(report, index);
    // On a bad index the out values are left untouched.
    if (!source)
        return -1;
    // The four sizes are written whether or not the source was fitted. The return value, 1 or 0,
    // says whether fitting happened.
    if (from_width)
        *from_width = source->fittedFrom.width;
    if (from_height)
        *from_height = source->fittedFrom.height;
    if (to_width)
        *to_width = source->fittedTo.width;
    if (to_height)
        *to_height = source->fittedTo.height;
    return source->fitted ? 1 : 0;
}

} // extern "C"
