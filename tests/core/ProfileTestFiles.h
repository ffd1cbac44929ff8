#pragma once
// A fresh temporary folder per test, with helpers to write files byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace tavisk::test {

class ProfileFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        m_folder = std::filesystem::temp_directory_path()
            / ("tavisk-profile-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(m_folder);
    }

    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::permissions(m_folder / "locked.ini", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_folder, ec);
    }

    const std::filesystem::path& folder() const { return m_folder; }

    std::filesystem::path writeFile(const std::string& name, std::string_view bytes) const
    {
        const std::filesystem::path path = m_folder / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(out.good()) << path;
        return path;
    }

    // A file that exists but that this process cannot read; empty when
    // permissions do not apply (for example when the tests run as root).
    std::filesystem::path lockedFile(std::string_view bytes) const
    {
        const std::filesystem::path path = writeFile("locked.ini", bytes);
        std::filesystem::permissions(path, std::filesystem::perms::none);
        if (std::ifstream(path).is_open())
            return {};
        return path;
    }

private:
    std::filesystem::path m_folder;
};

} // namespace tavisk::test
