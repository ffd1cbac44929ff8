#pragma once

#include "merge/native/NativeOptions.h"
#include "merge/native/ScratchFolder.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavisk {

struct ConvertedFile {
    std::filesystem::path path;
    std::shared_ptr<ScratchFolder> folder; // keeps the file until the last holder lets go
};

// One start of LibreOffice in a private scratch folder: `in` for the copies of
// the sources, `out` for what it writes, a throw-away profile and temporary
// folder beside them.
struct LibreOfficeRun {
    explicit LibreOfficeRun(const NativeOptions& options);

    // Runs `soffice --convert-to extension` on `sources` (copies inside `in`),
    // confined to the scratch folder, within `timeLimit`; `stop` (optional)
    // ends it early. Throws AutomationError when the profile cannot be written.
    // `filter` is the whole --convert-to argument when given (a filter with its
    // options); by default the extension's usual filter.
    ProcessResult convert(const NativeOptions& options, const std::vector<std::filesystem::path>& sources,
                          const std::string& extension, std::chrono::seconds timeLimit,
                          const std::function<bool()>& stop = {}, const std::string& filter = {}) const;

    std::shared_ptr<ScratchFolder> folder;
    std::filesystem::path in;
    std::filesystem::path out;
};

// Converts between presentation formats with LibreOffice in headless mode: a
// throw-away user profile, a private folder, a time limit, no shell. LibreOffice
// runs confined (ProcessRunner::runConfined): it sees the copy of the source and
// its own scratch folder and nothing else of the user's, so a deck that links
// to a local file (a picture "linked" to /home/someone/secret.png, a linked OLE
// object) cannot pull that file into the result; its profile also tells it not
// to load linked content. Where the sandbox cannot be set up the conversion
// fails with the reason; it is never run unconfined.
class LibreOfficeConverter {
public:
    explicit LibreOfficeConverter(const NativeOptions& options);

    // Converts `input` into the format of `extension` ("pptx", "ppt", "pps", "pdf").
    // Throws AutomationError naming `displayName` when LibreOffice is missing,
    // fails, runs out of time or cannot be shut in its sandbox.
    ConvertedFile convert(const std::filesystem::path& input, const std::string& extension,
                          const std::string& displayName) const;

    // The same with a chosen --convert-to argument (see LibreOfficeRun::convert)
    // and a stop check: once `stop` says yes LibreOffice ends and the
    // conversion throws AutomationError.
    ConvertedFile convert(const std::filesystem::path& input, const std::string& extension,
                          const std::string& displayName, const std::string& filter,
                          const std::function<bool()>& stop) const;

private:
    const NativeOptions& m_options;
};

// Writes a new LibreOffice user profile into `folder` whose settings keep
// linked content out: links to pictures and other files are not followed
// (a document is never a trusted referer), links in text and spreadsheet
// objects are never updated on loading, and macros never run.
void writeLibreOfficeProfile(const std::filesystem::path& folder);

// The --convert-to argument of a PDF with every slide of a presentation, hidden
// ones too, one page per slide, so that page N shows slide N.
std::string pdfOfEverySlideFilter();

// "file:///folder/with%20blank" for a local path.
std::string fileUrl(const std::filesystem::path& path);

} // namespace tavisk
