/* A C program on the installed library: merges slides 2-3 of the first deck
 * and all of the second into OUTPUT, stopping nothing, then tries the same
 * output again without leave to overwrite and expects the refusal.
 * Usage: merge_from_c FIRST.pptx SECOND.pptx OUTPUT.pptx */
#include <tavisk/tavisk.h>

#include <stdio.h>
#include <string.h>

/* Counts the progress calls; checked after the merge to show that the callback was used. */
static int told = 0;

/* user points to main's saving flag, which is set once the save step is reported. The run is
   expected to finish, so the callback returns 0, the value that lets it go on. */
static int progress(void *user, int index, int count, const char *path, int step)
{
    int *saving = (int *)user;
    if (step == TAVISK_STEP_SAVING)
        *saving = 1;
    printf("progress %d/%d %d %s\n", index, count, step, path);
    ++told;
    return 0;
}

/* Prints both error texts; a null handle adds an empty string. Returns the exit code main gives
   back. */
static int fail(const char *what, const tavisk_request *request, const tavisk_report *report)
{
    fprintf(stderr, "merge_from_c: %s (%s%s)\n", what, request ? tavisk_request_error(request) : "",
            report ? tavisk_report_error(report) : "");
    return 1;
}

int main(int argc, char **argv)
{
    tavisk_request *request;
    tavisk_report *report = NULL;
    int status;
    int saving = 0;
    size_t count = 0;
    const int *taken;
    char *json;

    if (argc != 4) {
        fprintf(stderr, "usage: merge_from_c FIRST SECOND OUTPUT\n");
        return 2;
    }
    printf("library %s\n", tavisk_version());
    request = tavisk_request_new();
    if (!request)
        return fail("no request", NULL, NULL);
    /* "1-" runs from slide 1 to the last, and a NULL range takes the whole deck. The 0 passed with
       the output file means it may not be overwritten, which the second merge depends on. */
    if (tavisk_request_add_source(request, argv[1], "1-") != TAVISK_OK
        || tavisk_request_add_source(request, argv[2], NULL) != TAVISK_OK
        || tavisk_request_set_engine(request, TAVISK_ENGINE_NATIVE) != TAVISK_OK
        || tavisk_request_set_output_file(request, argv[3], 0) != TAVISK_OK
        || tavisk_request_set_progress(request, progress, &saving) != TAVISK_OK)
        return fail("a setter refused", request, NULL);
    /* A refused call must leave a message, and it must not add the source: the report checks for
       exactly two sources later. */
    if (tavisk_request_add_source(request, argv[1], "3-1") != TAVISK_INVALID || !*tavisk_request_error(request))
        return fail("a backward range was taken", request, NULL);
    if (tavisk_request_set_sections(request, 42) != TAVISK_INVALID)
        return fail("an unknown sections value was taken", request, NULL);

    status = tavisk_merge(request, &report);
    /* Both the merge call's status and the status kept in the report must be OK. */
    if (status != TAVISK_OK || !report || tavisk_report_status(report) != TAVISK_OK)
        return fail("the merge failed", request, report);
    if (!tavisk_report_written(report) || strcmp(tavisk_report_output_path(report), argv[3]) != 0
        || tavisk_report_output_bytes(report) == 0)
        return fail("the report names no written output", request, report);
    /* No third source is reported, which shows the refused backward range added nothing. */
    if (tavisk_report_source_count(report) != 2 || tavisk_report_source_outcome(report, 0) != TAVISK_OUTCOME_MERGED
        || tavisk_report_source_outcome(report, 1) != TAVISK_OUTCOME_MERGED
        || tavisk_report_source_path(report, 2) != NULL)
        return fail("the sources' outcomes are wrong", request, report);
    taken = tavisk_report_source_slides_taken(report, 0, &count);
    /* An open range from slide 1 takes every slide, so the count taken equals the deck's slide
       count and the first slide taken is 1. */
    if (!taken || count == 0 || taken[0] != 1 || (int)count != tavisk_report_source_slide_count(report, 0))
        return fail("the slides taken are wrong", request, report);
    if (!saving || told == 0)
        return fail("the progress callback was not told the steps", request, report);
    json = tavisk_report_json(report);
    if (!json || !strstr(json, "\"sources\""))
        return fail("no JSON report", request, report);
    tavisk_string_free(json);
    tavisk_report_free(report);
    report = NULL;

    /* The output is there now: without overwrite it stays as it is. */
    status = tavisk_merge(request, &report);
    if (status != TAVISK_OUTPUT_EXISTS || !report || !*tavisk_report_error(report) || tavisk_report_written(report))
        return fail("an existing output was not refused", request, report);
    tavisk_report_free(report);
    tavisk_request_free(request);
    printf("merged %s\n", argv[3]);
    return 0;
}
