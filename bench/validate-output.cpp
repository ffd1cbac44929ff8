// tavisk-validate: runs the package validator over merged files for the
// benchmark runner. One line per file ("ok" or "INVALID", then the counts),
// then the validator's own issue lines. Exit 1 when any file has an error.
//
// Built by run-bench.py against the build folder's core library, so that the
// benchmark needs no change to the project's CMake files.

#include "merge/package/Validator.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    int invalid = 0;
    for (int i = 1; i < argc; ++i) {
        try {
            const tavisk::ValidationReport report = tavisk::PackageValidator::validate(argv[i]);
            const std::size_t errors = report.errorCount();
            std::cout << argv[i] << ": " << (report.ok() ? "ok" : "INVALID") << ", " << errors
                      << " error(s), " << report.issues.size() - errors << " warning(s)\n"
                      << report.text();
            if (!report.ok())
                ++invalid;
        } catch (const std::exception& e) {
            std::cout << argv[i] << ": INVALID, the validator stopped: " << e.what() << "\n";
            ++invalid;
        }
    }
    return invalid == 0 ? 0 : 1;
}
