// The report's facts gathered the same way on every system; each fact is the
// system's own (platform/linux, platform/windows).

#include "platform/SystemInfo.h"

#include "log/FileAccess.h"

namespace tavisk {

SystemReportFacts ReadSystemFacts()
{
    SystemReportFacts facts;
    facts.osText = OperatingSystemText();
    facts.is64Bit = Is64BitSystem();
    facts.languageId = SystemLanguageId();
    facts.buildVersion = BuildVersionText();
    facts.executablePath = Utf8Path(ExecutablePath());
    return facts;
}

} // namespace tavisk
