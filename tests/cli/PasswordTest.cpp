// Decks protected with a password on the command line: the passwords of a file
// or of the terminal open protected sources and a protected base deck, the
// output is protected with the password of a file, and no password is ever
// written anywhere.

#include "cli/MergeCommand.h"

#include "merge/SourcePasswords.h"
#include "merge/package/CompoundFile.h"
#include "merge/package/EncryptedPackage.h"
#include "merge/package/SlideCount.h"
#include "merge/package/Validator.h"
#include "platform/DefaultBackend.h"
#include "platform/SystemProcessControl.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <pty.h>
#include <csignal>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace tavisk::cli {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = TAVISK_DECKS_DIR;
// Decks with a few slides each, of one size.
const char* const kDeckA = "libreoffice-53-table.pptx";
const char* const kDeckB = "pandoc-toc-slide-links.pptx";
const char* const kDeckC = "show-basic.ppsx";
const char* const kBase = "master-backgrounds-picture-solid.pptx";

std::string Text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

int Slides(const fs::path& deck)
{
    return ReadSlideCount(deck).value_or(-1);
}

struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

class PasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() /
                 ("tavisk-pw-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_root);
        for (const char* folder : {"state", "home", "temp", "decks", "out"})
            fs::create_directories(m_root / folder);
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
    // A deck of the corpus, protected with `password` (kept as it is when empty).
    std::string Deck(const char* name, const std::string& password, const std::string& as)
    {
        const fs::path target = m_root / "decks" / as;
        const std::string plain = Text(kCorpus / name);
        Write(target, password.empty() ? plain : EncryptPackage(plain, password));
        return target.string();
    }
    std::string PasswordFile(const std::string& name, const std::string& text)
    {
        Write(m_root / name, text);
        return (m_root / name).string();
    }
    std::string Output() const { return (m_root / "out" / "Combined.pptx").string(); }
    std::string ReportPath() const { return (m_root / "report.json").string(); }
    nlohmann::json Report() const { return nlohmann::json::parse(Text(ReportPath())); }

    fs::path m_root;
    platform::SystemProcessControl m_processes;
    Environment m_env;
};

// Each protected source opens with a password of the file (the line end is no
// part of it, empty lines are skipped); a source none opens fails alone with
// its cause, and what is merged is a valid presentation.
TEST_F(PasswordTest, ProtectedSourcesOpenWithThePasswordsOfTheirFile)
{
    struct Source {
        const char* deck;
        std::string password; // empty: not protected
        std::string cause;    // empty: merged
        std::string path = {};
    };
    struct Case {
        const char* name;
        std::vector<Source> sources;
        std::string passwordFile; // empty: none given
        bool baseProtected;       // the first source is given as the base deck
        int exitCode;
    };
    const std::string wrong(kProtectedWrongPassword);
    const std::string none(kProtectedNoPassword);
    const std::vector<Case> cases{
        {"the right password", {{kDeckA, "alpha", ""}}, "alpha\n", false, kExitAllMerged},
        {"a wrong password", {{kDeckA, "alpha", wrong}, {kDeckB, "", ""}}, "beta\n", false, kExitSomeFailed},
        {"several passwords, CR LF and empty lines", {{kDeckA, "alpha", ""}}, "beta\r\n\r\n\nalpha\r\n", false,
         kExitAllMerged},
        {"blanks belong to the password", {{kDeckA, " al pha ", ""}}, " al pha \n", false, kExitAllMerged},
        {"two protected sources with passwords of their own",
         {{kDeckA, "alpha", ""}, {kDeckB, "", ""}, {kDeckC, "gamma", ""}}, "gamma\nalpha", false, kExitAllMerged},
        {"no password file", {{kDeckA, "alpha", none}, {kDeckB, "", ""}}, "", false, kExitSomeFailed},
        {"a protected base deck", {{kBase, "alpha", ""}, {kDeckB, "", ""}}, "alpha\n", true, kExitAllMerged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_root / "out");
        std::vector<std::string> args{"-o", (m_root / "out").string(), "--report", ReportPath()};
        if (!c.passwordFile.empty())
            args.insert(args.end(), {"--password-file", PasswordFile("passwords.txt", c.passwordFile)});
        int expectedSlides = 0;
        std::vector<Source> inputs;
        for (std::size_t i = 0; i < c.sources.size(); ++i) {
            Source source = c.sources[i];
            const std::string path = Deck(source.deck, source.password, std::to_string(i) + "-" + source.deck);
            source.path = path;
            if (source.cause.empty())
                expectedSlides += Slides(kCorpus / source.deck);
            if (i == 0 && c.baseProtected) {
                args.insert(args.end(), {"--base", path});
                continue;
            }
            args.push_back(path);
            inputs.push_back(source);
        }
        const Result r = Run(args);
        ASSERT_EQ(r.exitCode, c.exitCode) << r.err;
        const nlohmann::json report = Report();
        ASSERT_EQ(report["sources"].size(), inputs.size());
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const nlohmann::json& source = report["sources"][i];
            EXPECT_EQ(source["outcome"], inputs[i].cause.empty() ? "merged" : "failed") << source.dump();
            EXPECT_EQ(source.value("cause", ""), inputs[i].cause.empty() ? "" : inputs[i].path + ": " + inputs[i].cause);
            if (!inputs[i].cause.empty())
                EXPECT_NE(r.err.find(inputs[i].cause), std::string::npos) << r.err;
        }
        EXPECT_EQ(probeInput(Output()), InputKind::ZipPackage) << "the output is not protected";
        EXPECT_EQ(Slides(Output()), expectedSlides);
        const auto validation = PackageValidator::validate(Output());
        EXPECT_TRUE(validation.ok()) << validation.text();
    }
}

// Every deck of the encrypted test data, written by another program with
// agile and standard encryption, hashes and key sizes of all kinds, opens
// with the passwords of one file (UTF-8, one a blank) and merges into a
// valid presentation; a deck whose encrypted data was changed, or whose
// password the file lacks, or a protected legacy deck, fails alone with its cause.
TEST_F(PasswordTest, TheEncryptedTestDecksOpenWithTheirPasswordsOrFailAlone)
{
    const fs::path encrypted = kCorpus.parent_path() / "encrypted";
    const int deckSlides = Slides(kCorpus / "pandoc-toc-slide-links.pptx");
    std::vector<std::string> args{"-o", (m_root / "out").string(), "--report", ReportPath(), "--password-file",
                                  PasswordFile("all.txt", "Tavisk-2026\n \nP\xC3\xA4ssw\xC3\xB6rd-\xC3\x86\xC3\x98\xC3\x85-\xE5\xAF\x86\xE7\xA0\x81\n")};
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(encrypted)) {
        if (entry.path().extension() == ".pptx")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 7u);
    for (const std::string& name : names)
        args.push_back((encrypted / name).string());

    // One deck with a byte of its encrypted package changed, one whose password is not in the file.
    std::string damaged = Text(encrypted / "agile-sha512-aes256.pptx");
    const std::optional<std::string> stream =
        CompoundFile::readStream(encrypted / "agile-sha512-aes256.pptx", "EncryptedPackage", 1 << 30);
    ASSERT_TRUE(stream && stream->size() > 2048);
    const std::size_t at = damaged.find(stream->substr(1024, 32));
    ASSERT_NE(at, std::string::npos);
    damaged[at + 5] ^= 0x20;
    Write(m_root / "decks" / "damaged.pptx", damaged);
    args.push_back((m_root / "decks" / "damaged.pptx").string());
    args.push_back(Deck(kDeckA, "not in the file", "unknown.pptx"));
    // A PowerPoint 97-2003 file protected with a password is refused whatever passwords there are.
    const std::string legacy = (kCorpus / "bad" / "encrypted-password.ppt").make_preferred().string();
    args.push_back(legacy);

    const Result r = Run(args);
    ASSERT_EQ(r.exitCode, kExitSomeFailed) << r.err;
    const nlohmann::json report = Report();
    ASSERT_EQ(report["sources"].size(), names.size() + 3);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(report["sources"][i]["outcome"], "merged") << report["sources"][i].dump();
    EXPECT_EQ(report["sources"][names.size()]["cause"],
              (m_root / "decks" / "damaged.pptx").string() + ": " + std::string(kProtectedDamaged));
    EXPECT_EQ(report["sources"][names.size() + 1]["cause"],
              (m_root / "decks" / "unknown.pptx").string() + ": " + std::string(kProtectedWrongPassword));
    EXPECT_EQ(report["sources"][names.size() + 2]["cause"],
              legacy + ": " + std::string(kProtectedUnreadable)
                  + ": a PowerPoint 97-2003 presentation protected with a password is not opened");
    EXPECT_EQ(Slides(Output()), deckSlides * static_cast<int>(names.size()));
    const auto validation = PackageValidator::validate(Output());
    EXPECT_TRUE(validation.ok()) << validation.text();
}

// A single protected source is never copied as it is: what is written is its
// decrypted deck.
TEST_F(PasswordTest, ASingleProtectedSourceIsDecryptedNotCopied)
{
    const std::string deck = Deck(kDeckA, "alpha", "protected.pptx");
    const Result r = Run({"-o", (m_root / "out").string(), "--password-file", PasswordFile("p.txt", "alpha\n"), deck});
    ASSERT_EQ(r.exitCode, kExitAllMerged) << r.err;
    EXPECT_EQ(probeInput(Output()), InputKind::ZipPackage);
    EXPECT_EQ(Slides(Output()), Slides(kCorpus / kDeckA));
    EXPECT_TRUE(PackageValidator::validate(Output()).ok());
}

// The terminal is asked for what the file does not open: a wrong answer is
// asked again, an empty one skips the file, no answer at all skips every file
// that follows; a password given once opens the other sources it fits.
TEST_F(PasswordTest, TheTerminalIsAskedUntilRightOrSkipped)
{
    struct Case {
        const char* name;
        std::vector<std::string> passwords; // the decks' (all protected)
        std::vector<std::optional<std::string>> answers;
        std::vector<std::string> causes;  // per deck, empty: merged
        std::vector<std::string> prompts; // how each prompt begins (a plain deck comes first)
        std::vector<std::string> options = {};
    };
    const std::string skipped(kProtectedSkipped);
    const std::vector<Case> cases{
        {"wrong, then right, which opens the second too", {"alpha", "alpha"}, {"nope", "alpha"}, {"", ""},
         {"Password for [2/3] ", "Wrong password. Password for [2/3] "}},
        {"an empty answer skips one file", {"alpha", "beta"}, {"", "beta"}, {skipped, ""},
         {"Password for [2/3] ", "Password for [3/3] "}},
        {"no answer skips them all", {"alpha", "beta"}, {std::nullopt}, {skipped, skipped}, {"Password for [2/3] "}},
        // The largest slide size opens every source before the merge: each is asked about once.
        {"asked once when the sources are opened early", {"alpha", "beta"}, {"", "beta"}, {skipped, ""},
         {"Password for [2/3] ", "Password for [3/3] "}, {"--slide-size", "largest"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_root / "out");
        std::deque<std::optional<std::string>> answers(c.answers.begin(), c.answers.end());
        std::vector<std::string> prompts;
        m_env.askPassword = [&](const std::string& prompt, const std::function<bool()>&) -> std::optional<std::string> {
            prompts.push_back(prompt);
            if (answers.empty())
                return std::nullopt;
            auto answer = answers.front();
            answers.pop_front();
            return answer;
        };
        std::vector<std::string> args{"-o", (m_root / "out").string(), "--report", ReportPath(), "--ask-password",
                                      Deck(kDeckC, "", "plain.ppsx")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        for (std::size_t i = 0; i < c.passwords.size(); ++i)
            args.push_back(Deck(kDeckA, c.passwords[i], std::to_string(i) + ".pptx"));
        Run(args);
        ASSERT_EQ(prompts.size(), c.prompts.size());
        for (std::size_t i = 0; i < prompts.size(); ++i)
            EXPECT_EQ(prompts[i].rfind(c.prompts[i], 0), 0u) << prompts[i];
        const nlohmann::json report = Report();
        for (std::size_t i = 0; i < c.causes.size(); ++i) {
            const std::string path = (m_root / "decks" / (std::to_string(i) + ".pptx")).string();
            EXPECT_EQ(report["sources"][i + 1].value("cause", ""), c.causes[i].empty() ? "" : path + ": " + c.causes[i]);
        }
    }

    // The base deck is asked about by its name.
    {
        fs::remove_all(m_root / "out");
        std::vector<std::string> prompts;
        m_env.askPassword = [&](const std::string& prompt, const std::function<bool()>&) -> std::optional<std::string> {
            prompts.push_back(prompt);
            return "base-pw";
        };
        const std::string base = Deck(kBase, "base-pw", "base.pptx");
        const Result r = Run({"-o", (m_root / "out").string(), "--ask-password", "--base", base,
                              Deck(kDeckB, "", "plain.pptx")});
        ASSERT_EQ(r.exitCode, kExitAllMerged) << r.err;
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0], "Password for the base deck " + base + " (empty: skip this file): ");
        EXPECT_EQ(Slides(Output()), Slides(kCorpus / kBase) + Slides(kCorpus / kDeckB));
    }

    // Without a terminal --ask-password is refused before anything is made.
    m_env.askPassword = nullptr;
    fs::remove_all(m_root / "out");
    const Result refused = Run({"-o", (m_root / "out").string(), "--ask-password", Deck(kDeckA, "alpha", "a.pptx")});
    EXPECT_EQ(refused.exitCode, kExitNothingWritten);
    EXPECT_NE(refused.err.find("--ask-password: there is no terminal"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(m_root / "out"));
}

// A password file that cannot be used ends the run before anything is made,
// naming the file and never its text.
TEST_F(PasswordTest, PasswordFilesThatCannotBeUsedStopTheRunFirst)
{
    const std::string deck = Deck(kDeckA, "", "a.pptx");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    };
    const std::string empty = PasswordFile("empty.txt", "");
    const std::string blank = PasswordFile("blank.txt", "\n\r\n\n");
    const std::string secret = PasswordFile("secret.txt", "Zq-secret-1\n");
    const std::string missing = (m_root / "missing.txt").string();
    const std::vector<Case> cases{
        {"missing", {"--password-file", missing}, "--password-file " + missing + " cannot be read"},
        {"empty", {"--password-file", empty}, "--password-file " + empty + " holds no password"},
        {"only empty lines", {"--password-file", secret, "--password-file", blank},
         "--password-file " + blank + " holds no password"},
        {"empty output password", {"--encrypt-with-password-file", blank},
         "--encrypt-with-password-file " + blank + " holds no password"},
        {"missing output password", {"--encrypt-with-password-file", missing},
         "--encrypt-with-password-file " + missing + " cannot be read"},
        {"a legacy output", {"-f", "ppt", "--encrypt-with-password-file", secret}, "written as .pptx, .pptm"},
        {"the report over a password file", {"--password-file", secret, "--report", secret}, "is the password file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"-o", (m_root / "out" / "x").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(deck);
        const Result r = Run(args);
        EXPECT_EQ(r.exitCode, kExitNothingWritten);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Zq-secret-1"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(m_root / "out" / "x"));
        EXPECT_EQ(Text(secret), "Zq-secret-1\n");
    }
}

// The output protected with the first line of a file: it opens with that
// password (our reading and, where installed, msoffcrypto-tool's) into a
// valid presentation holding every slide, merged or copied as it is; the
// console and the report say it is protected.
TEST_F(PasswordTest, AProtectedOutputOpensWithItsPasswordOnly)
{
    struct Case {
        const char* name;
        std::vector<std::string> decks;
    };
    const std::vector<Case> cases{{"merged", {kDeckA, kDeckB}}, {"copied as it is", {kDeckA}}};
    const std::string passwordFile = PasswordFile("output.txt", "Out put-1\r\nsecond line\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_root / "out");
        std::vector<std::string> args{"-o", (m_root / "out").string(), "--report", ReportPath(),
                                      "--encrypt-with-password-file", passwordFile};
        int slides = 0;
        for (const std::string& deck : c.decks) {
            args.push_back(Deck(deck.c_str(), "", deck));
            slides += Slides(kCorpus / deck);
        }
        const Result r = Run(args);
        ASSERT_EQ(r.exitCode, kExitAllMerged) << r.err;
        // The run keeps no file open (Windows would not let it be removed).
        for (const std::string& deck : c.decks)
            EXPECT_NO_THROW(fs::remove(m_root / "decks" / deck)) << deck;
        EXPECT_NO_THROW(fs::rename(passwordFile, passwordFile + ".moved"));
        EXPECT_NO_THROW(fs::rename(passwordFile + ".moved", passwordFile));
        EXPECT_NE(r.err.find("  The merged presentation is protected with a password.\n"), std::string::npos) << r.err;
        EXPECT_EQ(Report()["output"]["protected"], true);
        ASSERT_EQ(probeInput(Output()), InputKind::EncryptedPackage);

        const EncryptedPackage encrypted = EncryptedPackage::open(Output(), {});
        EXPECT_FALSE(encrypted.decrypt("second line"));
        const std::optional<std::string> plain = encrypted.decrypt("Out put-1");
        ASSERT_TRUE(plain);
        const fs::path opened = m_root / "opened.pptx";
        Write(opened, *plain);
        EXPECT_EQ(Slides(opened), slides);
        if (c.decks.size() == 1) {
            // The source's bytes, whatever they hold.
            EXPECT_EQ(*plain, Text(kCorpus / c.decks[0])) << "a copy as it is";
        } else {
            const auto validation = PackageValidator::validate(opened.string());
            EXPECT_TRUE(validation.ok()) << validation.text();
        }

        // The independent reading.
        if (std::system("/usr/bin/python3 -c 'import msoffcrypto' 2>/dev/null") == 0) {
            const fs::path theirs = m_root / "theirs.pptx";
            const std::string command = "/usr/bin/python3 -c 'import sys, msoffcrypto\n"
                                        "f = msoffcrypto.OfficeFile(open(sys.argv[1], \"rb\"))\n"
                                        "f.load_key(password=sys.argv[3])\n"
                                        "f.decrypt(open(sys.argv[2], \"wb\"))' '"
                                        + Output() + "' '" + theirs.string() + "' 'Out put-1'";
            ASSERT_EQ(std::system(command.c_str()), 0);
            EXPECT_EQ(Text(theirs), *plain);
        }
    }
}

// No password given, asked or written with reaches the event log, the
// report, the console or any file the run leaves, even with --verbose and
// with wrong, right and skipped answers.
TEST_F(PasswordTest, PasswordsAppearNowhere)
{
    const std::vector<std::string> secrets{"Kx9-file-wrong", "Kx9-file-right", "Kx9-typed-wrong", "Kx9-output"};
    std::deque<std::string> answers{"Kx9-typed-wrong", ""};
    m_env.askPassword = [&](const std::string&, const std::function<bool()>&) -> std::optional<std::string> {
        std::string answer = answers.empty() ? "" : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer;
    };
    const Result r = Run({"-v", "-o", (m_root / "out").string(), "--report", ReportPath(), "--log",
                          (m_root / "state" / "log.txt").string(), "--ask-password", "--password-file",
                          PasswordFile("in.txt", "Kx9-file-wrong\nKx9-file-right\n"), "--encrypt-with-password-file",
                          PasswordFile("out.txt", "Kx9-output\n"), Deck(kDeckA, "Kx9-file-right", "a.pptx"),
                          Deck(kDeckB, "other", "b.pptx")});
    ASSERT_EQ(r.exitCode, kExitSomeFailed) << r.err;
    EXPECT_TRUE(fs::exists(m_root / "state" / "log.txt"));
    for (const std::string& secret : secrets) {
        EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find(secret), std::string::npos);
        for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
            if (entry.is_regular_file() && entry.path().filename() != "in.txt" && entry.path().filename() != "out.txt")
                EXPECT_EQ(Text(entry.path()).find(secret), std::string::npos) << secret << " in " << entry.path();
        }
    }
}

// A protected base deck and a protected source, decrypted and merged, render
// like their plain originals.
TEST_F(PasswordTest, DecryptedDecksRenderLikeTheirPlainOriginals)
{
    const char* const base = "master-backgrounds-picture-solid.pptx";
    const char* const source = "hyperlinks-slide-jump-table.pptx";
    const fs::path output = m_root / "rendered.pptx";
    const Result r = Run({"--output", output.string(), "--password-file", PasswordFile("p.txt", "one\ntwo\n"), "--base",
                          Deck(base, "one", "base.pptx"), Deck(source, "two", "source.pptx")});
    ASSERT_EQ(r.exitCode, kExitAllMerged) << r.err;
    const fs::path listing = m_root / "render-compare.txt";
    const std::string command = "'" + (fs::path(TAVISK_TOOLS_DIR) / "render-compare").string() + "' --jobs 1 --mode keep '"
                                + output.string() + "' '" + (kCorpus / base).string() + "' '"
                                + (kCorpus / source).string() + "' > '" + listing.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << Text(listing);
    EXPECT_NE(Text(listing).find(" passed, 0 failed"), std::string::npos) << Text(listing);
}

#ifndef _WIN32
// The program on a pseudo-terminal, which Windows has not: these cases are
// built for POSIX systems alone.

// Reads what the program writes to its terminal until `wanted` appears;
// false when the terminal closed first.
bool ReadUntil(int master, std::string& seen, const std::string& wanted)
{
    while (seen.find(wanted) == std::string::npos) {
        char buffer[512];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// The program itself on a pseudo-terminal: it asks there with the echo
// switched off, asks again after a wrong answer, and nothing typed is shown.
TEST_F(PasswordTest, TheProgramAsksOnItsTerminalWithoutEcho)
{
    const std::string deck = Deck(kDeckA, "Ty-right", "protected.pptx");
    const std::string program = (fs::path(TAVISK_BIN_DIR) / "tavisk-merge").string();
    const std::string home = (m_root / "home").string();
    const std::string out = (m_root / "out").string();
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        ::execl(program.c_str(), program.c_str(), "--ask-password", "-o", out.c_str(), deck.c_str(), nullptr);
        ::_exit(127);
    }
    std::string seen;
    ASSERT_TRUE(ReadUntil(master, seen, "(empty: skip this file): ")) << seen;
    termios asking{};
    ASSERT_EQ(::tcgetattr(master, &asking), 0);
    EXPECT_EQ(asking.c_lflag & ECHO, 0u) << "typing is not shown";
    const std::string wrong = "Ty-wrong\n";
    ASSERT_EQ(::write(master, wrong.data(), wrong.size()), static_cast<ssize_t>(wrong.size()));
    ASSERT_TRUE(ReadUntil(master, seen, "Wrong password. Password for [1/1] ")) << seen;
    ASSERT_TRUE(ReadUntil(master, seen, "(empty: skip this file): ")) << seen;
    const std::string right = "Ty-right\n";
    ASSERT_EQ(::write(master, right.data(), right.size()), static_cast<ssize_t>(right.size()));
    ReadUntil(master, seen, "\x01never"); // to the end of its output
    ::close(master);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitAllMerged) << seen;
    EXPECT_EQ(seen.find("Ty-wrong"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Ty-right"), std::string::npos) << seen;
    EXPECT_EQ(Slides(fs::path(out) / "Combined.pptx"), Slides(kCorpus / kDeckA));
}

// Ctrl+C while the program asks stops the run, and the terminal it leaves
// shows what is typed again.
TEST_F(PasswordTest, AnInterruptionWhileAskingLeavesTheTerminalEchoing)
{
    const std::string deck = Deck(kDeckA, "Ty-right", "protected.pptx");
    const std::string program = (fs::path(TAVISK_BIN_DIR) / "tavisk-merge").string();
    const std::string home = (m_root / "home").string();
    const std::string out = (m_root / "out").string();
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        ::execl(program.c_str(), program.c_str(), "--ask-password", "-o", out.c_str(), deck.c_str(), nullptr);
        ::_exit(127);
    }
    std::string seen;
    ASSERT_TRUE(ReadUntil(master, seen, "(empty: skip this file): ")) << seen;
    const char interrupt = '\x03';
    ASSERT_EQ(::write(master, &interrupt, 1), 1);
    ReadUntil(master, seen, "\x01never");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    termios after{};
    ASSERT_EQ(::tcgetattr(master, &after), 0);
    ::close(master);
    EXPECT_NE(after.c_lflag & ECHO, 0u) << "the echo is back";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT) << seen;
    EXPECT_FALSE(fs::exists(fs::path(out) / "Combined.pptx"));
}

#endif

} // namespace
} // namespace tavisk::cli
