#pragma once
// A fresh temporary folder per test for the language and settings suites, with
// helpers that write files byte for byte and make a file or folder unwritable.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tavisk::test {

class LanguageTestFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        m_root = std::filesystem::temp_directory_path()
            / ("tavisk-language-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(m_root);
    }

    void TearDown() override
    {
        std::error_code ec;
        for (const auto& path : m_locked) {
            std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(m_root, ec);
    }

    const std::filesystem::path& root() const { return m_root; }

    std::filesystem::path writeFile(const std::filesystem::path& relative, std::string_view bytes) const
    {
        const auto path = m_root / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(out.good()) << path;
        return path;
    }

    static std::string readFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Takes write permission away from `path`. False when permissions do not
    // stop this process (for example when the tests run as root).
    bool makeReadOnly(const std::filesystem::path& path)
    {
        std::filesystem::permissions(path, std::filesystem::perms::owner_write | std::filesystem::perms::group_write
                                               | std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove);
        m_locked.push_back(path);
        const auto probe = std::filesystem::is_directory(path) ? path / "probe" : path;
        std::ofstream out(probe, std::ios::app);
        return !out.is_open();
    }

    // Takes read permission away from the file `path`. False when permissions
    // do not stop this process.
    bool makeUnreadable(const std::filesystem::path& path)
    {
        std::filesystem::permissions(path, std::filesystem::perms::owner_write);
        m_locked.push_back(path);
        return !std::ifstream(path).is_open();
    }

private:
    std::filesystem::path m_root;
    std::vector<std::filesystem::path> m_locked;
};

} // namespace tavisk::test
