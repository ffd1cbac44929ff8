/*
 * Builds the what() text of AutomationError from file, part and detail, and keeps the three apart
 * so withFile can rebuild it. For file "a.pptx", part "/p.xml" and detail "bad", the text is
 * "a.pptx: part /p.xml: bad". An empty file or part drops its prefix.
 */
#include "merge/automation/AutomationError.h"

namespace tavisk {

namespace {

std::string composeMessage(const std::string& detail, const std::string& file, const std::string& part)
{
    std::string message;
    if (!file.empty()) {
        message += file;
        message += ": ";
    }
    if (!part.empty()) {
        message += "part ";
        message += part;
        message += ": ";
    }
    message += detail;
    return message;
}

} // namespace

// The base is built first, so composeMessage reads the parameters before the member initialisers
// below move out of them.
AutomationError::AutomationError(std::string detail, std::string file, std::string part)
    : std::runtime_error(composeMessage(detail, file, part))
    , m_file(std::move(file))
    , m_part(std::move(part))
    , m_detail(std::move(detail))
{
}

AutomationError AutomationError::withFile(const std::string& file) const
{
    // A file already set is kept rather than replaced.
    if (!m_file.empty())
        return *this;
    return AutomationError(m_detail, file, m_part);
}

} // namespace tavisk
