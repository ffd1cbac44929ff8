/*
 * Renders a MergeReport as an indented JSON document with a fixed key order, and as short console
 * lines for each source, for the base deck and for a protected output. ReportJson builds an output
 * object, the job-wide fields and one entry for each source, whose changes list joins conversion,
 * size fitting and the engine's notes. ReportProtectionLine serves both forms, so the JSON remark
 * and the console line carry the same text. Optional fields are left out when empty rather than
 * written empty.
 */
#include "job/ReportFile.h"

#include "log/FileAccess.h"
#include "merge/SlideRanges.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>

namespace tavisk {
namespace {

using nlohmann::ordered_json;

std::string Points(float value)
{
    // %g drops trailing zeros, so 720.0 prints as "720" and 7.5 as "7.5"; 32 bytes hold any float
    // in this form.
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

ordered_json SizeJson(const SourceReport::Size& size)
{
    return ordered_json{{"width", size.width}, {"height", size.height}};
}

ordered_json ChangesJson(const std::vector<automation::MergeNote>& notes)
{
    // An empty notes list still gives an empty array, never null.
    ordered_json changes = ordered_json::array();
    for (const automation::MergeNote& note : notes) {
        ordered_json change{{"kind", note.kind}, {"count", note.count}};
        if (!note.detail.empty())
            change["detail"] = note.detail;
        changes.push_back(std::move(change));
    }
    return changes;
}

} // namespace

std::string ReportJson(const MergeReport& report)
{
    ordered_json sources = ordered_json::array();
    for (const SourceReport& source : report.sources) {
        // An empty slide request is written as "all", the same as a job that takes every slide.
        ordered_json entry{{"path", source.path},
                           {"slidesAsked", source.slidesAsked.empty() ? "all" : source.slidesAsked},
                           {"slideCount", source.slideCount},
                           {"slidesTaken", source.slidesTaken},
                           {"slidesLost", source.slidesLost},
                           {"outcome", OutcomeText(source.outcome)}};
        if (!source.cause.empty())
            entry["cause"] = source.cause;
        ordered_json changes = ordered_json::array();
        // The changes list puts conversion first, then fitting, then the engine's notes in their
        // own order.
        if (source.converted)
            changes.push_back({{"kind", "converted"}, {"detail", "legacy binary format converted by LibreOffice"}});
        if (source.fitted)
            changes.push_back({{"kind", "fitted"}, {"from", SizeJson(source.fitted->first)}, {"to", SizeJson(source.fitted->second)}});
        for (ordered_json& change : ChangesJson(source.notes))
            changes.push_back(std::move(change));
        entry["changes"] = std::move(changes);
        if (!source.remarks.empty())
            entry["remarks"] = source.remarks;
        sources.push_back(std::move(entry));
    }
    ordered_json output{{"path", report.outputPath}, {"written", report.written}, {"bytes", report.outputBytes}};
    if (!report.basePath.empty()) {
        output["base"] = report.basePath;
        // Base changes appear only when a base deck was used and left notes.
        if (!report.baseNotes.empty())
            output["baseChanges"] = ChangesJson(report.baseNotes);
    }
    if (const std::string protection = ReportProtectionLine(report); !protection.empty()) {
        output["protected"] = true;
        output["remarks"] = ordered_json::array({protection});
    }
    if (!report.pdfPath.empty()) {
        output["pdf"] = report.pdfPath;
        // A PDF counts as written only when the merged file was written too, even with no PDF
        // error recorded.
        output["pdfWritten"] = report.pdfError.empty() && report.written;
        if (!report.pdfError.empty())
            output["pdfError"] = report.pdfError;
    }
    // ordered_json keeps insertion order: version, output, seconds, then error and warnings when
    // present, and sources last.
    ordered_json document{{"version", 1}, {"output", std::move(output)}, {"seconds", report.seconds}};
    if (!report.jobError.empty())
        document["error"] = report.jobError;
    if (!report.warnings.empty())
        document["warnings"] = report.warnings;
    document["sources"] = std::move(sources);
    // JSON holds Unicode text only: a byte of a path that is no UTF-8 is written as U+FFFD.
    return document.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

std::string ReportSummaryLine(const SourceReport& source)
{
    std::string line = Utf8Path(PathFromUtf8(source.path).filename()) + ": " + OutcomeText(source.outcome);
    // A source the merge never reached has no slides or notes to list, so its line stops at the
    // outcome.
    if (source.outcome == SourceReport::Outcome::NotReached)
        return line;
    const std::size_t taken = source.slidesTaken.size();
    if (taken > 0)
        line += ", slides " + CompactSlideRange(source.slidesTaken) + " (" + std::to_string(taken) + " of "
                + std::to_string(source.slideCount) + ")";
    if (!source.slidesLost.empty())
        line += ", lost " + CompactSlideRange(source.slidesLost);
    if (source.converted)
        line += ", converted";
    if (source.fitted)
        line += ", fitted " + Points(source.fitted->first.width) + "x" + Points(source.fitted->first.height) + " -> "
                + Points(source.fitted->second.width) + "x" + Points(source.fitted->second.height) + " pt";
    // Font notes are counted and reported once after the loop, while the other notes are appended
    // in the order they come; slide jumps use the note's own count, fonts count notes.
    int missingFonts = 0;
    for (const automation::MergeNote& note : source.notes) {
        const std::string kind = note.kind;
        if (kind == automation::kNoteFontNotEmbedded)
            ++missingFonts;
        else if (kind == automation::kNoteMacrosDropped)
            line += ", macros dropped";
        else if (kind == automation::kNoteJumpsDropped)
            line += ", " + std::to_string(note.count) + " slide jumps dropped";
        else if (kind == automation::kNoteJumpsRepointed)
            line += ", " + std::to_string(note.count) + " slide jumps re-pointed";
    }
    if (missingFonts > 0)
        line += ", " + std::to_string(missingFonts) + " fonts not embedded";
    // The cause comes last, after every change.
    if (!source.cause.empty())
        line += ": " + source.cause;
    return line;
}

std::string ReportBaseLine(const MergeReport& report)
{
    if (report.basePath.empty() || report.baseNotes.empty())
        return {};
    std::string line = "base " + Utf8Path(PathFromUtf8(report.basePath).filename());
    // The first item follows ": " and later ones ", ".
    const char* separator = ": ";
    for (const automation::MergeNote& note : report.baseNotes) {
        if (std::string(note.kind) == automation::kNoteMacrosDropped) {
            line += separator;
            line += "macros dropped";
            separator = ", ";
        }
    }
    return line;
}

std::string ReportProtectionLine(const MergeReport& report)
{
    // Only a written output is reported as protected.
    if (!report.written || !report.outputProtected)
        return {};
    return "The merged presentation is protected with a password.";
}

} // namespace tavisk
