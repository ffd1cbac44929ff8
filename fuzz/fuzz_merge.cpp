// Bytes -> a source deck merged through the real engine: a small fixed deck
// and then the input are opened, every slide copied and pasted into a new
// presentation (in keep-formatting mode for about half the inputs; for a
// quarter of them the input is the base deck the fixed deck is pasted onto), and the
// result saved and checked with the package validator, as the engine tests do
// with the native backend. An input refused with an AutomationError is fine;
// any other exception, a sanitizer report, a crash, a hang, or a saved output
// that the validator rejects for something the source does not have itself is
// a finding.

#include "FuzzSupport.h"
#include "MergeDriver.h"
#include "PackageFixtures.h"
#include "PackageMutator.h"

#include "merge/automation/AutomationError.h"
#include "merge/native/NativeBackend.h"
#include "merge/package/PartNames.h"
#include "merge/package/Validator.h"
#include "merge/package/ZipArchive.h"

#include <algorithm>
#include <exception>
#include <string>
#include <typeinfo>

using namespace tavisk;

namespace {

std::filesystem::path fixedDeck;

NativeOptions fuzzOptions()
{
    NativeOptions options;
    // No process runner: a legacy file is refused instead of handed to LibreOffice.
    options.workFolder = fuzz::scratch() / "work";
    options.clock = [] { return std::time_t{1700000000}; };
    options.deterministic = true;
    return options;
}

// The engine keeps what a slide holds as it is: an error the source has
// itself (the same message, on whichever part) is passed on, not made by the
// merge. A part that nothing reaches or a slide that is not listed is the
// merge's doing, unless the input is the base deck: its parts are all kept,
// so a part it had a fault on (or whose relationships it had one on) may show
// it again in other words (a layout or notes master that is missing, told
// differently once its orphaned relationships are gone).
ValidationReport madeByTheMerge(const ValidationReport& output, const std::filesystem::path& source, bool asBase)
{
    const ValidationReport own = PackageValidator::validate(source);
    ValidationReport made;
    for (const ValidationIssue& issue : output.issues) {
        const bool structural = issue.message == "is not reachable through relationships (orphan part)"
            || issue.message == "slide not listed in p:sldIdLst";
        const bool passedOn = std::any_of(own.issues.begin(), own.issues.end(), [&](const ValidationIssue& mine) {
            if (asBase && (mine.part == issue.part || mine.part == PartNames::relsPartFor(issue.part)))
                return true;
            return mine.error && !structural && mine.message == issue.message;
        });
        if (issue.error && !passedOn)
            made.issues.push_back(issue);
    }
    return made;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fixedDeck = fuzz::scratch() / "fixed.pptx";
    fixtures::writeZip(fixedDeck, fixtures::items(fixtures::minimalPresentation()));
    std::filesystem::create_directories(fuzz::scratch() / "work");
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    return fuzz::mutatePackage(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path input = fuzz::writeInput(data, size, "input.pptx");
    const std::filesystem::path output = fuzz::scratch() / "merged.pptx";
    std::filesystem::remove(output);
    // The mode follows from the bytes, so that an input replays the same way.
    const std::uint32_t bits = crc32({reinterpret_cast<const char*>(data), size});
    const bool keepFormatting = (bits & 1) != 0;
    const bool asBase = (bits & 6) == 6;
    fixtures::MergeRun run;
    try {
        NativeBackend backend(fuzzOptions());
        run = asBase ? fixtures::mergeOntoBase(backend, input, {fixedDeck}, output, keepFormatting)
                     : fixtures::mergeThroughSurface(backend, {fixedDeck, input}, output, keepFormatting);
    } catch (const AutomationError&) {
        return 0; // the input was refused with a message
    } catch (const std::exception& e) {
        fuzz::finding(std::string("the merge threw ") + typeid(e).name() + " instead of an AutomationError: " + e.what());
    }
    ValidationReport report = PackageValidator::validate(output);
    if (!report.ok())
        report = madeByTheMerge(report, input, asBase);
    if (!report.ok()) {
        std::string steps;
        for (const std::string& error : run.errors)
            steps += "  " + error + "\n";
        fuzz::finding(std::string("the merge said success but its output fails the package validator (")
                      + (keepFormatting ? "keep" : "destination") + " formatting, " + (asBase ? "the input as base, " : "") + std::to_string(run.slides)
                      + " slides pasted):\n" + report.text() + "steps that failed and were passed over:\n"
                      + (steps.empty() ? "  none\n" : steps));
    }
    return 0;
}
