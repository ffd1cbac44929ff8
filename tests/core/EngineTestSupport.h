#pragma once

// A native backend set up for tests: LibreOffice through the platform's
// process runner, a fixed clock and fixed ids.

#include "PackageFixtures.h"
#include "merge/native/NativeBackend.h"
#include "merge/package/Package.h"
#include "merge/package/Validator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// render-compare's exit status and report for `output` against `sources`, in
// keep mode (pictures of the pages) or dest mode (their text); one job.
std::pair<int, std::string> runRenderCompare(const std::filesystem::path& output,
                                             const std::vector<std::filesystem::path>& sources, bool keep);

// The names of a package's parts in `folder` ("/ppt/media/").
std::vector<std::string> partsIn(const Package& package, const std::string& folder);

} // namespace tavisk::fixtures
