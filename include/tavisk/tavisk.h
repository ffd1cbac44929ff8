/* Quarvel Tavisk: copying slides from presentations into a new one, from C.
 *
 *     tavisk_request *request = tavisk_request_new();
 *     tavisk_report *report = NULL;
 *     tavisk_request_add_source(request, "intro.pptx", "1-3");
 *     tavisk_request_add_source(request, "review.pptx", NULL);
 *     tavisk_request_set_output_file(request, "week12.pptx", 0);
 *     status = tavisk_merge(request, &report);
 *     ... tavisk_report_output_path(report) ...
 *     tavisk_report_free(report);
 *     tavisk_request_free(request);
 *
 * Strings are UTF-8 and NUL-terminated. Strings a function returns belong to
 * the handle they come from and live until it is freed, except those of
 * tavisk_report_json, freed with tavisk_string_free. The functions never
 * longjmp or let an exception out; a handle must not be used by two threads
 * at once. Usable from C89, C99 and C++. */
#ifndef TAVISK_TAVISK_H
#define TAVISK_TAVISK_H

#include "tavisk/export.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes: what tavisk_merge returns and the setters' faults. */
#define TAVISK_OK 0                 /* every source merged; the output is written */
#define TAVISK_PARTLY 1             /* the output is written; a source, a slide or the PDF copy failed */
#define TAVISK_STOPPED 2            /* the progress callback stopped the job; nothing written */
#define TAVISK_INVALID 3            /* a fault of the request or an argument; nothing written */
#define TAVISK_OUTPUT_EXISTS 4      /* the output exists and may not be replaced; nothing written */
#define TAVISK_ENGINE_UNAVAILABLE 5 /* the engine asked for cannot merge here; nothing written */
#define TAVISK_FAILED 6             /* nothing written: no source merged, or the save failed */
#define TAVISK_NO_MEMORY 7          /* out of memory */

/* tavisk_request_set_formatting */
#define TAVISK_FORMATTING_KEEP 0
#define TAVISK_FORMATTING_DESTINATION 1
/* tavisk_request_set_sections */
#define TAVISK_SECTIONS_KEEP 0
#define TAVISK_SECTIONS_PER_SOURCE 1
#define TAVISK_SECTIONS_NONE 2
/* tavisk_request_set_engine */
#define TAVISK_ENGINE_AUTO 0
#define TAVISK_ENGINE_NATIVE 1
#define TAVISK_ENGINE_POWERPOINT 2
/* the step given to a progress callback */
#define TAVISK_STEP_SOURCE 0 /* the source `index` is being merged */
#define TAVISK_STEP_MERGED 1 /* it went through (all or some of its slides) */
#define TAVISK_STEP_FAILED 2 /* it could not be merged */
#define TAVISK_STEP_SAVING 3 /* the output is being saved (index == count, path the output) */
/* tavisk_report_source_outcome */
#define TAVISK_OUTCOME_NOT_REACHED 0
#define TAVISK_OUTCOME_MERGED 1
#define TAVISK_OUTCOME_PARTLY 2
#define TAVISK_OUTCOME_FAILED 3

/* A file size: 64 bits (C89 compilers of the GNU family take it as an extension). */
#if defined(__GNUC__) && !defined(__cplusplus) && (!defined(__STDC_VERSION__) || __STDC_VERSION__ < 199901L)
__extension__ typedef unsigned long long tavisk_size64;
#else
typedef unsigned long long tavisk_size64;
#endif

typedef struct tavisk_request tavisk_request;
typedef struct tavisk_report tavisk_report;

/* Called on the thread running tavisk_merge. Return 0 to go on, anything else
 * to stop the job at its next safe point (nothing is then written). */
typedef int (*tavisk_progress_fn)(void *user, int index, int count, const char *path, int step);

/* "1.0.0.1" */
TAVISK_API const char *tavisk_version(void);

/* A new, empty request (NULL when out of memory); free it with tavisk_request_free. */
TAVISK_API tavisk_request *tavisk_request_new(void);
TAVISK_API void tavisk_request_free(tavisk_request *request);
/* Why the last call on `request` failed; "" when it did not. */
TAVISK_API const char *tavisk_request_error(const tavisk_request *request);

/* Each setter returns TAVISK_OK, or TAVISK_INVALID with the reason in
 * tavisk_request_error (a NULL request or string, a value out of range,
 * a slide range that cannot be read), or TAVISK_NO_MEMORY. */

/* Adds a source; `slides` as "1-3,7,10-", NULL or "" for every slide. */
TAVISK_API int tavisk_request_add_source(tavisk_request *request, const char *path, const char *slides);
TAVISK_API int tavisk_request_set_formatting(tavisk_request *request, int formatting);
/* A base deck or template the output starts as; NULL or "" for none. */
TAVISK_API int tavisk_request_set_base(tavisk_request *request, const char *path);
/* "first", "largest", "16:9", "4:3", "16:10", "A4", "letter", "13.333x7.5in" ... */
TAVISK_API int tavisk_request_set_slide_size(tavisk_request *request, const char *size);
TAVISK_API int tavisk_request_set_sections(tavisk_request *request, int sections);
TAVISK_API int tavisk_request_set_dividers(tavisk_request *request, int on);
TAVISK_API int tavisk_request_set_pdf(tavisk_request *request, int on);
TAVISK_API int tavisk_request_set_engine(tavisk_request *request, int engine);
/* Non-zero: a running PowerPoint that would do the merge is ended (its unsaved work is lost). */
TAVISK_API int tavisk_request_set_close_powerpoint(tavisk_request *request, int on);
/* A new Combined.<format> in `folder` (made when missing); `format` pptx,
 * pptm, ppsx, ppsm, ppt or pps, NULL for pptx. */
TAVISK_API int tavisk_request_set_output_folder(tavisk_request *request, const char *folder, const char *format);
/* Exactly `path` (its extension gives the format); an existing file is
 * replaced only with `overwrite` non-zero. */
TAVISK_API int tavisk_request_set_output_file(tavisk_request *request, const char *path, int overwrite);
/* A password tried on each protected source (for this job only). */
TAVISK_API int tavisk_request_add_password(tavisk_request *request, const char *password);
/* The output is protected with this password; NULL or "" for none. */
TAVISK_API int tavisk_request_set_output_password(tavisk_request *request, const char *password);
/* `callback` NULL: no progress is told. */
TAVISK_API int tavisk_request_set_progress(tavisk_request *request, tavisk_progress_fn callback, void *user);
/* The event log is appended to this file; NULL or "" for none. */
TAVISK_API int tavisk_request_set_log_file(tavisk_request *request, const char *path);

/* Runs the job and returns its status (TAVISK_OK ...). `*report` receives the
 * report (free it with tavisk_report_free) whenever it is not NULL on return,
 * which is the case for every status but TAVISK_NO_MEMORY and a NULL argument
 * (TAVISK_INVALID). `report` may be NULL when the report is not wanted. */
TAVISK_API int tavisk_merge(const tavisk_request *request, tavisk_report **report);

TAVISK_API void tavisk_report_free(tavisk_report *report);
TAVISK_API int tavisk_report_status(const tavisk_report *report);
/* Why the job failed or the request was refused; "" otherwise. */
TAVISK_API const char *tavisk_report_error(const tavisk_report *report);
TAVISK_API int tavisk_report_written(const tavisk_report *report);
TAVISK_API const char *tavisk_report_output_path(const tavisk_report *report);
TAVISK_API tavisk_size64 tavisk_report_output_bytes(const tavisk_report *report);
TAVISK_API int tavisk_report_output_protected(const tavisk_report *report);
TAVISK_API const char *tavisk_report_pdf_path(const tavisk_report *report);
TAVISK_API const char *tavisk_report_pdf_error(const tavisk_report *report);
TAVISK_API double tavisk_report_seconds(const tavisk_report *report);
TAVISK_API size_t tavisk_report_warning_count(const tavisk_report *report);
/* NULL for an index past the end. */
TAVISK_API const char *tavisk_report_warning(const tavisk_report *report, size_t index);
/* The report as JSON; free it with tavisk_string_free. */
TAVISK_API char *tavisk_report_json(const tavisk_report *report);
TAVISK_API void tavisk_string_free(char *text);

/* Per source, by its index in the request; past the end the functions give
 * NULL, 0 or -1. */
TAVISK_API size_t tavisk_report_source_count(const tavisk_report *report);
TAVISK_API const char *tavisk_report_source_path(const tavisk_report *report, size_t index);
TAVISK_API int tavisk_report_source_outcome(const tavisk_report *report, size_t index);
TAVISK_API const char *tavisk_report_source_cause(const tavisk_report *report, size_t index);
TAVISK_API int tavisk_report_source_slide_count(const tavisk_report *report, size_t index);
/* The source's slide numbers in the output (lost: asked for but not merged);
 * `*count` receives how many. The array belongs to the report. */
TAVISK_API const int *tavisk_report_source_slides_taken(const tavisk_report *report, size_t index, size_t *count);
TAVISK_API const int *tavisk_report_source_slides_lost(const tavisk_report *report, size_t index, size_t *count);
TAVISK_API int tavisk_report_source_converted(const tavisk_report *report, size_t index);
/* Non-zero when the slides were fitted; the sizes in points (any pointer may be NULL). */
TAVISK_API int tavisk_report_source_fitted(const tavisk_report *report, size_t index, double *from_width,
                                           double *from_height, double *to_width, double *to_height);

#ifdef __cplusplus
}
#endif

#endif /* TAVISK_TAVISK_H */
