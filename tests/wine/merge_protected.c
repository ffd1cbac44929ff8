/* A Windows program on tavisk.dll alone (its import library and the public
 * headers): merges a plain deck and a password-protected one into OUTPUT.
 * Without a password the protected deck fails and the plain one is written
 * alone; with the password read from PASSWORD-FILE (its bytes up to the first
 * line end, UTF-8) both are merged, every slide of the protected deck in.
 * Usage: merge_protected PLAIN.pptx PROTECTED.pptx PASSWORD-FILE OUTPUT.pptx */
#include <tavisk/tavisk.h>

#include <stdio.h>
#include <string.h>

static int fail(const char *what, const tavisk_request *request, const tavisk_report *report)
{
    fprintf(stderr, "merge_protected: %s (%s%s)\n", what, request ? tavisk_request_error(request) : "",
            report ? tavisk_report_error(report) : "");
    return 1;
}

static int read_password(const char *file, char *password, size_t size)
{
    FILE *in = fopen(file, "rb");
    size_t length;
    if (!in)
        return 0;
    length = fread(password, 1, size - 1, in);
    fclose(in);
    password[length] = '\0';
    password[strcspn(password, "\r\n")] = '\0';
    return 1;
}

int main(int argc, char **argv)
{
    tavisk_request *request;
    tavisk_report *report = NULL;
    char password[256];
    int status;

    if (argc != 5) {
        fprintf(stderr, "usage: merge_protected PLAIN PROTECTED PASSWORD-FILE OUTPUT\n");
        return 2;
    }
    if (!read_password(argv[3], password, sizeof password))
        return fail("cannot read the password file", NULL, NULL);
    request = tavisk_request_new();
    if (!request)
        return fail("no request", NULL, NULL);
    if (tavisk_request_add_source(request, argv[1], NULL) != TAVISK_OK
        || tavisk_request_add_source(request, argv[2], NULL) != TAVISK_OK
        || tavisk_request_set_engine(request, TAVISK_ENGINE_NATIVE) != TAVISK_OK
        || tavisk_request_set_output_file(request, argv[4], 1) != TAVISK_OK)
        return fail("a setter refused", request, NULL);

    status = tavisk_merge(request, &report);
    if (status != TAVISK_PARTLY || !report || tavisk_report_source_outcome(report, 0) != TAVISK_OUTCOME_MERGED
        || tavisk_report_source_outcome(report, 1) != TAVISK_OUTCOME_FAILED || !*tavisk_report_source_cause(report, 1))
        return fail("without its password the protected deck did not fail alone", request, report);
    tavisk_report_free(report);
    report = NULL;

    if (tavisk_request_add_password(request, password) != TAVISK_OK)
        return fail("the password was refused", request, NULL);
    status = tavisk_merge(request, &report);
    if (status != TAVISK_OK || !report || !tavisk_report_written(report)
        || tavisk_report_source_outcome(report, 0) != TAVISK_OUTCOME_MERGED
        || tavisk_report_source_outcome(report, 1) != TAVISK_OUTCOME_MERGED)
        return fail("with its password the protected deck was not merged", request, report);
    printf("slides %d %d\n", tavisk_report_source_slide_count(report, 0), tavisk_report_source_slide_count(report, 1));
    tavisk_report_free(report);
    tavisk_request_free(request);
    return 0;
}
