/*
 * Turns a finished merge's report into what a front end shows: the sources that failed, each cause
 * trimmed of the file name it starts with, and whether the report should open without being asked
 * for. It also reads and writes the remembered show-each-failure choice in the settings file's
 * [Merge] section. FailedSources feeds ReportWorthReading, so a failed or partly merged source
 * alone makes the report worth reading.
 */
#include "job/JobOutcome.h"

#include "language/ProfileFile.h"

namespace tavisk {

namespace {
constexpr std::string_view kSection = "Merge";
constexpr std::string_view kShowEachFailureKey = "ShowEachFailure";
} // namespace

std::string CauseBesideName(const std::string& message, const std::string& path)
{
    const std::string prefix = path + ": ";
    // The message must be longer than the prefix, so "a.pptx: " alone stays whole instead of
    // becoming empty, while "a.pptx: locked" for path "a.pptx" gives "locked"; an empty path never
    // strips.
    if (!path.empty() && message.size() > prefix.size() && message.compare(0, prefix.size(), prefix) == 0)
        return message.substr(prefix.size());
    return message;
}

std::vector<const SourceReport*> FailedSources(const MergeReport& report)
{
    std::vector<const SourceReport*> failed;
    for (const SourceReport& source : report.sources) {
        if (source.outcome == SourceReport::Outcome::Failed || source.outcome == SourceReport::Outcome::Partly)
            failed.push_back(&source);
    }
    return failed;
}

bool ReportWorthReading(const MergeReport& report)
{
    if (!report.jobError.empty() || !report.pdfError.empty() || !report.warnings.empty()
        || !FailedSources(report).empty())
        return true;
    for (const SourceReport& source : report.sources) {
        if (!source.remarks.empty())
            return true;
        for (const automation::MergeNote& note : source.notes) {
            if (note.kind == automation::kNoteJumpsDropped || note.kind == automation::kNoteMacrosDropped)
                return true;
        }
    }
    return false;
}

bool ReadShowEachFailure(const std::filesystem::path& settingsFile)
{
    // A missing key reads as "1", so every stored value except "0" means the box is shown.
    return ProfileFile(settingsFile).ReadString(kSection, kShowEachFailureKey, "1") != "0";
}

void SaveShowEachFailure(const std::filesystem::path& settingsFile, bool show)
{
    ProfileFile(settingsFile).WriteString(kSection, kShowEachFailureKey, show ? "1" : "0");
}

} // namespace tavisk
