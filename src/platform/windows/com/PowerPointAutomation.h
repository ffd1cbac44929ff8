#pragma once
// The automation surface carried out by an installed PowerPoint, driven through
// COM by name ("PowerPoint.Application"). COM must be initialised on the
// calling thread; every object is used on the thread that made it.

#include "merge/automation/Automation.h"

#include <memory>
#include <string>

namespace tavisk::platform::com {

inline constexpr const char* kPowerPointProgId = "PowerPoint.Application";

// Creates a new application object of the server registered under `progId`.
// Raises an AutomationError with the HRESULT when there is none or it cannot start.
std::unique_ptr<automation::Application> CreateApplication(const std::string& progId = kPowerPointProgId);

} // namespace tavisk::platform::com
