#pragma once

#include <stdexcept>
#include <string>

namespace tavisk {

// The one error type of the automation surface and of everything beneath it.
// It names the file and, where one is involved, the package part, so that a
// log line built from what() tells the user which file failed and why.
class AutomationError : public std::runtime_error {
public:
    explicit AutomationError(std::string detail, std::string file = {}, std::string part = {});

    // The file the error is about (may be empty).
    const std::string& file() const noexcept { return m_file; }
    // The package part the error is about, e.g. "/ppt/slides/slide3.xml" (may be empty).
    const std::string& part() const noexcept { return m_part; }
    // What went wrong, without file and part.
    const std::string& detail() const noexcept { return m_detail; }

    // The same error with the file filled in when it was not known where it was raised.
    AutomationError withFile(const std::string& file) const;

private:
    std::string m_file;
    std::string m_part;
    std::string m_detail;
};

// A presentation that opens but has a damaged part (XML that does not parse,
// bytes that do not match their zip headers): a copy of it as it is would be a
// damaged output, so it is merged slide by slide instead, which leaves out the
// slides that need the part.
class DamagedPartError : public AutomationError {
public:
    using AutomationError::AutomationError;
};

} // namespace tavisk
