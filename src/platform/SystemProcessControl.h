#pragma once
// The process control and the program runner of the system the program was
// built for, under one name for the front ends.

#ifdef _WIN32
#include "platform/windows/WindowsProcessControl.h"
#include "platform/windows/WindowsProcessRunner.h"

namespace tavisk::platform {
using SystemProcessControl = WindowsProcessControl;
using SystemProcessRunner = WindowsProcessRunner;
} // namespace tavisk::platform
#else
#include "platform/PosixProcessRunner.h"
#include "platform/ProcessControlLinux.h"

namespace tavisk::platform {
using SystemProcessControl = LinuxProcessControl;
using SystemProcessRunner = PosixProcessRunner;
} // namespace tavisk::platform
#endif
