// The command-line program end to end on real decks with the native
// backend, run in process so its streams and exit codes can be read.

#include "cli/MergeCommand.h"

#include "merge/automation/Automation.h"
#include "merge/package/Validator.h"
#include "platform/DefaultBackend.h"
#include "platform/ProcessControlLinux.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavisk::cli {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = TAVISK_DECKS_DIR;

struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

class MergeCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() /
                 ("tavisk-cli-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "state");
        fs::create_directories(m_root / "home");
        fs::create_directories(m_root / "temp");
        m_env.programFolder = TAVISK_BIN_DIR;
        m_env.stateFolder = m_root / "state";
        m_env.homeFolder = m_root / "home";
        m_env.tempFolder = m_root / "temp";
        m_env.processes = &m_processes;
        m_env.backend = platform::DefaultMergeBackend();
    }
    void TearDown() override { fs::remove_all(m_root); }

    Result Run(std::vector<std::string> args)
    {
        std::ostringstream out, err;
        const int code = RunMergeCommand(args, m_env, out, err);
        return {code, out.str(), err.str()};
    }
    std::string Out() const { return (m_root / "out").string(); }
    std::int32_t SlideCount(const std::string& path)
    {
        auto app = m_env.backend.createApplication();
        return app->Presentations()->Open(path, true)->Slides()->Count();
    }
    static std::string Corpus(const std::string& name) { return (kCorpus / name).string(); }

    fs::path m_root;
    platform::LinuxProcessControl m_processes;
    Environment m_env;
};

TEST_F(MergeCommandTest, MergesIntoCombinedAndNeverOverwrites)
{
    const std::vector<std::string> args{"--output-dir", Out(), Corpus("show-basic.ppsx"),
                                        Corpus("libreoffice-53-table.pptx")};
    const Result first = Run(args);
    ASSERT_EQ(first.exitCode, kExitAllMerged) << first.err;
    EXPECT_EQ(first.out, (fs::path(Out()) / "Combined.pptx").string() + "\n");
    EXPECT_NE(first.err.find("[2/2] " + Corpus("libreoffice-53-table.pptx") + ": Success"), std::string::npos)
        << first.err;

    const Result second = Run(args);
    ASSERT_EQ(second.exitCode, kExitAllMerged) << second.err;
    EXPECT_EQ(second.out, (fs::path(Out()) / "Combined1.pptx").string() + "\n");

    for (const char* name : {"Combined.pptx", "Combined1.pptx"}) {
        const std::string path = (fs::path(Out()) / name).string();
        const auto report = PackageValidator::validate(path);
        EXPECT_TRUE(report.ok()) << name << "\n" << report.text();
        EXPECT_EQ(SlideCount(path), SlideCount(Corpus("show-basic.ppsx")) + SlideCount(Corpus("libreoffice-53-table.pptx")));
    }
    std::ifstream log(m_root / "state" / "Eventlog.txt");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("->Treat file:" + Corpus("show-basic.ppsx") + "\r\n"), std::string::npos);
}

TEST_F(MergeCommandTest, CorruptSourceAmongGoodOnesIsNamedAndTheRestMerged)
{
    const Result r = Run({"-o", Out(), Corpus("show-basic.ppsx"), Corpus("bad/truncated-zip.pptx"),
                          Corpus("libreoffice-53-table.pptx")});
    EXPECT_EQ(r.exitCode, kExitSomeFailed);
    EXPECT_NE(r.err.find("[2/3] " + Corpus("bad/truncated-zip.pptx") + ": Error"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("truncated"), std::string::npos) << "the cause is explained: " << r.err;
    const std::string output = (fs::path(Out()) / "Combined.pptx").string();
    ASSERT_EQ(r.out, output + "\n");
    EXPECT_EQ(SlideCount(output),
              SlideCount(Corpus("show-basic.ppsx")) + SlideCount(Corpus("libreoffice-53-table.pptx")));
}

TEST_F(MergeCommandTest, FolderIsSearchedAndEveryPathTakenOnce)
{
    fs::create_directories(m_root / "in" / "sub");
    fs::copy_file(Corpus("show-basic.ppsx"), m_root / "in" / "sub" / "a.ppsx");
    fs::copy_file(Corpus("libreoffice-53-table.pptx"), m_root / "in" / "b.pptx");
    const std::string a = (m_root / "in" / "sub" / "a.ppsx").string();
    const Result r = Run({"-o", Out(), "--destination-formatting", (m_root / "in").string(), a});
    ASSERT_EQ(r.exitCode, kExitAllMerged) << r.err;
    // .pptx comes before .ppsx in the search; the repeated file is not merged twice.
    EXPECT_NE(r.err.find("[1/2] " + (m_root / "in" / "b.pptx").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[2/2] " + a), std::string::npos) << r.err;
}

TEST_F(MergeCommandTest, SingleSourceOfTheOutputFormatIsCopiedAsItIs)
{
    const Result r = Run({"-o", Out(), "--format", "PPSX", Corpus("show-basic.ppsx")});
    ASSERT_EQ(r.exitCode, kExitAllMerged) << r.err;
    std::ifstream a(Corpus("show-basic.ppsx"), std::ios::binary), b(fs::path(Out()) / "Combined.ppsx", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
}

TEST_F(MergeCommandTest, BadArgumentsWriteNothing)
{
    fs::create_directories(m_root / "empty");
    std::ofstream(m_root / "blocker") << "a file where the output folder should go";
    const std::vector<std::vector<std::string>> cases{
        {},
        {"--format", "docx", Corpus("show-basic.ppsx")},
        {"--keep-formatting", "--destination-formatting", Corpus("show-basic.ppsx")},
        {(m_root / "missing.pptx").string()},
        {(m_root / "empty").string()},
        {"--unknown", Corpus("show-basic.ppsx")},
        {"-o", (m_root / "blocker" / "out").string(), Corpus("show-basic.ppsx"), Corpus("libreoffice-53-table.pptx")},
    };
    for (const auto& args : cases) {
        const Result r = Run(args);
        EXPECT_EQ(r.exitCode, kExitNothingWritten) << ::testing::PrintToString(args) << "\n" << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_FALSE(fs::exists(Out()));
}

TEST_F(MergeCommandTest, HelpAndVersionSucceed)
{
    for (const char* flag : {"--help", "--version"}) {
        const Result r = Run({flag});
        EXPECT_EQ(r.exitCode, kExitAllMerged) << flag;
        EXPECT_NE(r.out.find("tavisk-merge"), std::string::npos) << r.out;
    }
}

TEST(MergeCommandProgram, InstalledProgramRunsAndReportsItsExitCode)
{
    const std::string program = (fs::path(TAVISK_BIN_DIR) / "tavisk-merge").string();
    EXPECT_EQ(std::system(("'" + program + "' --version >/dev/null").c_str()), 0);
    const int status = std::system(("'" + program + "' /nonexistent/deck.pptx 2>/dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(status), kExitNothingWritten);
}

} // namespace
} // namespace tavisk::cli
