// Checks presentations with the package validator: exit code 1 and the
// issues on standard error when one of them would need repair to open.
#include "merge/package/Validator.h"

#include <iostream>

int main(int argc, char** argv)
{
    int status = argc > 1 ? 0 : 2;
    for (int i = 1; i < argc; ++i) {
        const tavisk::ValidationReport report = tavisk::PackageValidator::validate(argv[i]);
        if (!report.ok()) {
            std::cerr << argv[i] << ":\n" << report.text();
            status = 1;
        }
    }
    return status;
}
