// What the Windows programs set up before any file is recorded, done for the
// core suites as well: their cases about the files a run made rely on it.

#include "output/OwnedFiles.h"
#include "platform/FileStamps.h"
#include "platform/FolderReader.h"

namespace {

const bool stampsSet = [] {
    tavisk::OwnedFiles::SetStampReader(tavisk::platform::ReadFileStamp);
    tavisk::SetFolderReader(tavisk::platform::ReadFolder);
    return true;
}();

} // namespace
