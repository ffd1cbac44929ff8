#pragma once
// The error raised when a file operation of ours fails: it names the file, the
// step that failed and the operating system's error code.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tavisk {

class IoError : public std::runtime_error {
public:
    // `action` says what was being done ("opening", "writing", ...).
    IoError(const std::string& action, const std::filesystem::path& path, std::error_code code)
        : std::runtime_error("I/O error " + std::to_string(code.value()) + " " + action + " "
                             + path.string() + ": " + code.message())
        , m_path(path)
        , m_code(code)
    {
    }

    const std::filesystem::path& path() const noexcept { return m_path; }
    std::error_code code() const noexcept { return m_code; }

private:
    std::filesystem::path m_path;
    std::error_code m_code;
};

} // namespace tavisk
