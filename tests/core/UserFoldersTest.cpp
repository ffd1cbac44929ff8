/*
 * Checks how the home, cache, data and state folders are chosen from environment variables and the
 * file system. CacheFolderFor and DataFolderFor take a lookup built by Environment, so their cases
 * need no real environment. HomeFolder and CurrentUserFolders read the process environment, which
 * ScopedVariable sets and restores for each test. WritableStateFolder is given a hand-built
 * UserFolders that points into a scratch directory.
 */
#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace tavisk::platform {
namespace {

namespace fs = std::filesystem;

// The lambda captures the map by value, so it stays usable after the caller's map is gone. An
// absent name gives nullopt rather than an empty string.
EnvironmentLookup Environment(std::map<std::string, std::string> values)
{
    return [values](std::string_view name) -> std::optional<std::string> {
        auto it = values.find(std::string(name));
        if (it == values.end())
            return std::nullopt;
        return it->second;
    };
}

TEST(UserFolders, CacheAndDataFoldersFollowTheBaseDirectoryVariables)
{
    struct Case {
        std::map<std::string, std::string> environment;
        fs::path cache;
        fs::path data;
    };
    const fs::path home = "/home/ann";
    // With nothing set, both folders fall back under home, and only the data folder gets the
    // quarvel-tavisk subfolder. Absolute values are used as given. Empty values count as unset,
    // and relative values such as "cache" or "~/data" are ignored too, so "~" is not expanded.
    const std::vector<Case> cases = {
        {{}, "/home/ann/.cache", "/home/ann/.local/share/quarvel-tavisk"},
        {{{"XDG_CACHE_HOME", "/var/cache/ann"}, {"XDG_DATA_HOME", "/srv/ann/data"}},
         "/var/cache/ann",
         "/srv/ann/data/quarvel-tavisk"},
        {{{"XDG_CACHE_HOME", ""}, {"XDG_DATA_HOME", ""}},
         "/home/ann/.cache",
         "/home/ann/.local/share/quarvel-tavisk"},
        {{{"XDG_CACHE_HOME", "cache"}, {"XDG_DATA_HOME", "~/data"}},
         "/home/ann/.cache",
         "/home/ann/.local/share/quarvel-tavisk"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CacheFolderFor(Environment(c.environment), home), c.cache);
        EXPECT_EQ(DataFolderFor(Environment(c.environment), home), c.data);
    }
}

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    // The name pointer is kept, not copied, so callers pass literals that outlive the object. A
    // null value unsets the variable.
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(UserFolders, HomeFolderPrefersAnAbsoluteHomeVariable)
{
    {
        ScopedVariable home("HOME", "/home/somebody");
        EXPECT_EQ(HomeFolder(), fs::path("/home/somebody"));
    }
    // Unset, empty and relative HOME must each still give an absolute folder; only absoluteness is
    // checked.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        ScopedVariable home("HOME", value);
        const fs::path folder = HomeFolder();
        EXPECT_TRUE(folder.is_absolute()) << (value ? value : "(unset)") << " gave " << folder;
    }
}

TEST(UserFolders, ExecutableFolderIsWhereTheTestProgramLies)
{
    // fs::equivalent compares the folders on disk, so different spellings of one folder match. It
    // throws if either path is absent.
    EXPECT_TRUE(fs::equivalent(ExecutableFolder(), TAVISK_BIN_DIR));
}

TEST(UserFolders, CurrentFoldersHangTogether)
{
    ScopedVariable home("HOME", "/home/somebody");
    ScopedVariable cache("XDG_CACHE_HOME", nullptr);
    ScopedVariable data("XDG_DATA_HOME", "/data/somebody");
    const UserFolders folders = CurrentUserFolders();
    EXPECT_EQ(folders.home, fs::path("/home/somebody"));
    EXPECT_EQ(folders.cache, fs::path("/home/somebody/.cache"));
    EXPECT_EQ(folders.data, fs::path("/data/somebody/quarvel-tavisk"));
    EXPECT_FALSE(folders.executableFolder.empty());
}

TEST(UserFolders, StateGoesBesideTheProgramWhenWritableElseIntoTheDataFolder)
{
    const fs::path root = fs::temp_directory_path() / "tavisk-state-folder";
    // Clears leftovers from an aborted earlier run, so the is_empty check below sees only this
    // run's effects.
    fs::remove_all(root);
    fs::create_directories(root / "program");
    UserFolders folders{root / "home", root / "cache", root / "data" / "quarvel-tavisk", root / "program"};
    EXPECT_EQ(WritableStateFolder(folders), root / "program");
    EXPECT_TRUE(fs::is_empty(root / "program")) << "the probe file is removed again";

    // A folder that does not exist cannot take the probe file, so the data folder is used and, as
    // the next check shows, created.
    folders.executableFolder = root / "missing-program-folder";
    EXPECT_EQ(WritableStateFolder(folders), root / "data" / "quarvel-tavisk");
    EXPECT_TRUE(fs::is_directory(root / "data" / "quarvel-tavisk"));
    fs::remove_all(root);
}

} // namespace
} // namespace tavisk::platform
