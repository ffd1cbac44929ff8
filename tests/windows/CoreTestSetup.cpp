// What the Windows programs set up before any file is recorded, done for the
// core suites as well: their cases about the files a run made rely on it.

#include "output/OwnedFiles.h"
#include "platform/FileStamps.h"

namespace {

const bool stampsSet = [] {
    tavisk::OwnedFiles::SetStampReader(tavisk::platform::ReadFileStamp);
    return true;
}();

} // namespace
