/*
 * Tests how PowerPoint installs are found from registry InstallRoot keys and the presence of
 * powerpnt.exe, with a fake registry and a set of file paths standing in for the machine. The
 * cases pin which registry view each search reads, which match wins when several versions are
 * installed, and how version numbers map to log lines.
 */
#include "merge/detection/PowerPointDetection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <tuple>

namespace tavisk {
namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Registry keys compare without regard to case, as on Windows.
class FakeRegistry final : public Registry {
public:
    void Set(RegistryView view, const std::string& key, const std::string& path)
    {
        // Keys are stored and looked up lower-cased, so any spelling of a key matches.
        m_paths[{view, Lower(key)}] = path;
    }
    std::optional<std::string> ReadString(RegistryView view, const std::string& key,
                                          const std::string& name) const override
    {
        // Only the "Path" value is answered; any other name reads as absent.
        if (name != "Path")
            return std::nullopt;
        auto it = m_paths.find({view, Lower(key)});
        if (it == m_paths.end())
            return std::nullopt;
        return it->second;
    }

private:
    std::map<std::tuple<RegistryView, std::string>, std::string> m_paths;
};

std::string Key(const std::string& version, bool wow = false)
{
    return std::string("Software\\") + (wow ? "Wow6432Node\\" : "") + "Microsoft\\Office\\" + version +
           "\\PowerPoint\\InstallRoot";
}

struct Machine {
    FakeRegistry registry;
    std::set<std::string> files;
    FileExistsFn exists() const
    {
        // The function captures this, so the Machine must outlive it.
        return [this](const std::string& p) { return files.count(p) > 0; };
    }
    // Writes the key and adds the executable under the given folder, which must end in a
    // backslash.
    void Install(RegistryView view, const std::string& version, const std::string& dir, bool wow = false)
    {
        registry.Set(view, Key(version, wow), dir);
        files.insert(dir + "powerpnt.exe");
    }
};

TEST(FindPowerPointVersion, NothingInstalledGivesZero)
{
    Machine m;
    EXPECT_EQ(FindPowerPointVersion(m.registry, m.exists()), 0);
}

TEST(FindPowerPointVersion, WowPassComesLaterAndWins)
{
    Machine m;
    m.Install(RegistryView::Bits64, "16.0", "C:\\Office16\\");
    // The 12.0 key lies under Wow6432Node in the same 64-bit view.
    m.Install(RegistryView::Bits64, "12.0", "C:\\Office12\\", /*wow=*/true);
    EXPECT_EQ(FindPowerPointVersion(m.registry, m.exists()), 12);
}

TEST(FindPowerPointVersion, LastHitInVersionOrderWins)
{
    Machine m;
    m.Install(RegistryView::Bits64, "15.0", "C:\\O15\\");
    m.Install(RegistryView::Bits64, "9.0", "C:\\O9\\");
    EXPECT_EQ(FindPowerPointVersion(m.registry, m.exists()), 15);
}

TEST(FindPowerPointVersion, KeyWithoutExecutableIsPassedOver)
{
    Machine m;
    m.Install(RegistryView::Bits64, "11.0", "C:\\O11\\");
    // A key whose folder holds no powerpnt.exe.
    m.registry.Set(RegistryView::Bits64, Key("14.0"), "C:\\Nothing\\");
    EXPECT_EQ(FindPowerPointVersion(m.registry, m.exists()), 11);
}

TEST(FindPowerPointVersion, ReadsOnlyThe64BitView)
{
    Machine m;
    m.Install(RegistryView::Bits32, "14.0", "C:\\O14\\");
    EXPECT_EQ(FindPowerPointVersion(m.registry, m.exists()), 0);
}

TEST(FindPowerPointExe, OldVersionsInThe32BitViewLastHitWins)
{
    Machine m;
    m.Install(RegistryView::Bits32, "9.0", "C:\\O9\\");
    m.Install(RegistryView::Bits32, "11.0", "C:\\O11\\");
    m.Install(RegistryView::Bits32, "14.0", "C:\\O14\\");  // too new to be started by hand
    m.Install(RegistryView::Bits64, "12.0", "C:\\O12\\");  // other view
    // Of the 32-bit view's versions, 9 and 11 qualify, and 11, found later, wins.
    EXPECT_EQ(FindPowerPointExe(m.registry, m.exists()), "C:\\O11\\powerpnt.exe");
}

TEST(FindPowerPointExe, NoneGivesEmpty)
{
    Machine m;
    EXPECT_EQ(FindPowerPointExe(m.registry, m.exists()), "");
    // The same holds with NoRegistry in place of the fake one.
    EXPECT_EQ(FindPowerPointExe(NoRegistry{}, m.exists()), "");
}

TEST(PowerPointVersionLogLine, NamesEachVersion)
{
    const std::pair<int, const char*> cases[] = {
        {8, "MS PowerPoint Version 97"},   {9, "MS PowerPoint Version 2000"},
        {10, "MS PowerPoint Version xp"},  {11, "MS PowerPoint Version 2003"},
        {12, "MS PowerPoint Version 2007"}, {14, "MS PowerPoint Version 2010"},
        {15, "MS PowerPoint Version 2013"}, {16, "MS PowerPoint Version 2016"},
        {0, "MS PowerPoint Version "},     {13, "MS PowerPoint Version "},
    };
    for (const auto& [version, line] : cases)
        EXPECT_EQ(PowerPointVersionLogLine(version), line) << version;
}

} // namespace
} // namespace tavisk
