// How a job finds the password of a protected source: its own passwords
// first, then the user, with each way it can end.

#include "merge/MergeHost.h"
#include "merge/SourcePasswords.h"
#include "merge/automation/AutomationError.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tavisk {
namespace {

// Answers from a script, recording each question.
struct ScriptedHost final : MergeHost {
    bool canAsk = true;
    std::deque<PasswordAnswer> answers;
    std::vector<std::string> asked; // "row path wrongBefore"

    bool CanAskPassword() const override { return canAsk; }
    PasswordAnswer AskPassword(int row, const std::string& path, bool wrongBefore) override
    {
        asked.push_back(std::to_string(row) + " " + path + (wrongBefore ? " again" : ""));
        PasswordAnswer answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        return answer;
    }
    void SetRowStatus(int, const std::string&) override {}
    void RefreshList() override {}
    void SetProgressTimer(bool) override {}
    void SetHideTimer(bool) override {}
    void ShowSavingOverlay() override {}
    void CloseSavingOverlay() override {}
    void ShowNotice(const std::string&) override {}
};

PasswordAnswer Given(const std::string& password) { return {PasswordAnswer::Kind::Given, password}; }
PasswordAnswer SkipFile() { return {PasswordAnswer::Kind::SkipFile, {}}; }
PasswordAnswer SkipAll() { return {PasswordAnswer::Kind::SkipAll, {}}; }

// A source "a.pptx" whose password is "right": its bytes are "deck:right".
// "damaged" is right as well, but its data fails the integrity check.
SourcePasswords::Attempt Source()
{
    return [](std::string_view password) -> std::optional<std::string> {
        if (password == "damaged")
            throw AutomationError(std::string(kProtectedDamaged));
        if (password == "right")
            return "deck:right";
        return std::nullopt;
    };
}

struct UnlockCase {
    const char* name;
    std::vector<std::string> passwords; // the job's
    bool canAsk;
    std::vector<PasswordAnswer> answers;
    std::string opened;                 // the bytes, or empty when it fails
    std::string_view cause;             // the cause when it fails
    std::vector<std::string> asked;
    std::vector<std::string> passwordsAfter;
};

TEST(SourcePasswordsTest, TriesTheJobsPasswordsThenAsksUntilRightOrSkipped)
{
    const std::vector<UnlockCase> cases{
        {"the job's second password opens it, nobody is asked", {"wrong", "right"}, true, {}, "deck:right", {}, {},
         {"wrong", "right"}},
        {"no password and nobody to ask", {}, false, {}, "", kProtectedNoPassword, {}, {}},
        {"wrong passwords and nobody to ask", {"wrong", "also wrong"}, false, {}, "", kProtectedWrongPassword, {},
         {"wrong", "also wrong"}},
        {"a wrong answer is asked again, the right one kept for the job", {"wrong"}, true,
         {Given("guess"), Given("right")}, "deck:right", {}, {"7 a.pptx", "7 a.pptx again"}, {"wrong", "right"}},
        {"the user skips the file", {}, true, {Given("guess"), SkipFile()}, "", kProtectedSkipped,
         {"7 a.pptx", "7 a.pptx again"}, {}},
        {"the user skips every file", {}, true, {SkipAll()}, "", kProtectedSkipped, {"7 a.pptx"}, {}},
        {"the right password meets damaged data", {"damaged"}, true, {}, "", kProtectedDamaged, {}, {"damaged"}},
        {"a damaged source given by the user", {}, true, {Given("damaged")}, "", kProtectedDamaged, {"7 a.pptx"}, {}},
    };
    for (const UnlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHost host;
        host.canAsk = c.canAsk;
        host.answers.assign(c.answers.begin(), c.answers.end());
        std::vector<std::string> passwords = c.passwords;
        SourcePasswords unlocking(passwords, &host);
        unlocking.SetRow(7);
        std::string opened;
        std::string cause;
        std::string file;
        try {
            opened = unlocking.Unlock("a.pptx", Source());
        } catch (const AutomationError& e) {
            cause = e.detail();
            file = e.file();
        }
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(cause, std::string(c.cause));
        if (!cause.empty())
            EXPECT_EQ(file, "a.pptx");
        EXPECT_EQ(host.asked, c.asked);
        EXPECT_EQ(passwords, c.passwordsAfter);
    }
}

// A source that failed fails again with its cause, unasked (the engine opens
// a source twice when the first way fails, and once more for the largest
// slide size); after "skip all" no other source is asked about.
TEST(SourcePasswordsTest, AFailedSourceAndSkipAllAreNotAskedAgain)
{
    ScriptedHost host;
    host.answers = {Given("guess"), SkipFile(), SkipAll()};
    std::vector<std::string> passwords;
    SourcePasswords unlocking(passwords, &host);
    auto causeOf = [&](const std::string& path) {
        try {
            unlocking.Unlock(path, Source());
        } catch (const AutomationError& e) {
            return e.detail();
        }
        return std::string("opened");
    };
    unlocking.SetRow(0);
    EXPECT_EQ(causeOf("a.pptx"), kProtectedSkipped);
    EXPECT_EQ(causeOf("a.pptx"), kProtectedSkipped);
    unlocking.SetRow(1);
    EXPECT_EQ(causeOf("b.pptx"), kProtectedSkipped);
    unlocking.SetRow(-1);
    EXPECT_EQ(causeOf("base.pptx"), kProtectedSkipped);
    EXPECT_EQ(host.asked, (std::vector<std::string>{"0 a.pptx", "0 a.pptx again", "1 b.pptx"}));
    EXPECT_TRUE(unlocking.HasAny());

    // Without a host and without passwords nobody has any.
    std::vector<std::string> none;
    EXPECT_FALSE(SourcePasswords(none, nullptr).HasAny());
    host.canAsk = false;
    EXPECT_FALSE(SourcePasswords(none, &host).HasAny());
    std::vector<std::string> one{"x"};
    EXPECT_TRUE(SourcePasswords(one, nullptr).HasAny());
}

} // namespace
} // namespace tavisk
