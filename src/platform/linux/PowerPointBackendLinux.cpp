/*
 * Always reports that no PowerPoint merge backend exists here, setting whyNot to the reason and
 * returning nullopt.
 */
#include "platform/PowerPointBackend.h"

namespace tavisk::platform {

std::optional<MergeBackend> PowerPointBackend(const std::filesystem::path&, std::string& whyNot)
{
    whyNot = "this build cannot drive PowerPoint (its automation backend is part of the Windows build only)";
    return std::nullopt;
}

} // namespace tavisk::platform
