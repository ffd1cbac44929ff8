/*
 * Maps a source outcome to the words the front ends show; any value outside the named cases also
 * reads "not reached".
 */
#include "merge/MergeReport.h"

namespace tavisk {

const char* OutcomeText(SourceReport::Outcome outcome)
{
    switch (outcome) {
    case SourceReport::Outcome::Merged:
        return "merged";
    case SourceReport::Outcome::Partly:
        return "partly merged";
    case SourceReport::Outcome::Failed:
        return "failed";
    case SourceReport::Outcome::NotReached:
        break;
    }
    return "not reached";
}

} // namespace tavisk
