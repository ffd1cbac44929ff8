#pragma once

// A native backend set up for tests: LibreOffice through the platform's
// process runner, a fixed clock and fixed ids.

#include "PackageFixtures.h"
#include "merge/native/NativeBackend.h"
#include "merge/package/Validator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tavisk::fixtures {

NativeOptions testOptions(const std::filesystem::path& workFolder);

struct Engine {
    explicit Engine(const TempFolder& folder);

    NativeBackend backend;
    std::unique_ptr<automation::Application> application;

    std::shared_ptr<automation::Presentation> open(const std::filesystem::path& path);
};

// The validator's report on a written file, as a gtest assertion. Errors that
// contain `knownSourceDefect` are let through: some corpus decks break a rule
// themselves (a shape id used twice on one slide) and the engine keeps slides as
// they are.
::testing::AssertionResult validPackage(const std::filesystem::path& path, const std::string& knownSourceDefect = {});

} // namespace tavisk::fixtures
