#pragma once

#include <filesystem>
#include <memory>

namespace tavisk {

// A private folder (owner access only) for one conversion, deleted with
// everything in it when the last holder lets go.
class ScratchFolder {
public:
    static std::shared_ptr<ScratchFolder> create(const std::filesystem::path& parent);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    explicit ScratchFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    std::filesystem::path m_path;
};

} // namespace tavisk
