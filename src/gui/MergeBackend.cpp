/*
 * Returns the backend the platform picks on its own, with legacy conversions working in
 * `workFolder`.
 */
#include "gui/MergeBackend.h"

#include "platform/DefaultBackend.h"

namespace tavisk {

MergeBackend DefaultMergeBackend(const std::filesystem::path& workFolder)
{
    return platform::MergeBackendFor(platform::EngineChoice::Automatic, workFolder);
}

} // namespace tavisk
