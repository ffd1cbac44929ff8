#pragma once

#include "merge/MergeBackend.h"

#include <filesystem>
#include <string>

namespace tavisk::platform {

// The backend this build merges with: the native OOXML engine, with LibreOffice
// (run without a shell, in private scratch folders inside `workFolder`, the run's
// own work folder; empty: the system's temporary folder) for the legacy formats.
MergeBackend DefaultMergeBackend(const std::filesystem::path& workFolder = {});

// The engines a user can ask for.
enum class EngineChoice {
    Automatic,  // an installed PowerPoint where this system can drive one, else the native engine
    Native,
    PowerPoint,
};

// "auto", "native" or "powerpoint", in any letter case; raises std::invalid_argument otherwise.
EngineChoice ParseEngineChoice(const std::string& name);

// The backend of the engine asked for. Raises EngineUnavailable, saying why,
// when PowerPoint is asked for and cannot be driven here.
MergeBackend MergeBackendFor(EngineChoice choice, const std::filesystem::path& workFolder = {});

} // namespace tavisk::platform
