#pragma once
// A merge report as JSON, and as one line a source for a console.

#include "merge/MergeReport.h"

#include <string>

namespace tavisk {

// The report as a JSON document ("version": 1), indented.
std::string ReportJson(const MergeReport& report);

// "deck.pptx: merged, slides 1-3,7 (4 of 12), fitted 720x540 -> 960x540 pt, 2 slide jumps dropped".
std::string ReportSummaryLine(const SourceReport& source);

// "base brand.pptm: macros dropped": what became of the base deck's own parts;
// empty when there is nothing to say.
std::string ReportBaseLine(const MergeReport& report);

// "The merged presentation is protected with a password." when it was written
// so; empty otherwise.
std::string ReportProtectionLine(const MergeReport& report);

} // namespace tavisk
