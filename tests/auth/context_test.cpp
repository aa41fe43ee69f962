#include "auth/context.h"
#include "auth/operation.h"
#include "recorder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace Norvander::Auth::Test
{
namespace
{

class ContextTest : public ::testing::Test
{
protected:
    Event::ThreadLoop loop;
    Recorder recorder;
};

TEST_F(ContextTest, UnknownOrExecSchemeOnPlainLoopIsRefused)
{
    for (const char *address : {"", "nonsense", "exec:///bin/true", "hardcoded:/a:b", "smtp://x"})
    {
        try
        {
            Context context(&loop, address);
            ADD_FAILURE() << address << " made an engine";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), "invalid address, cannot create authentication backend") << address;
        }
    }
}

TEST_F(ContextTest, VerdictArrivesOnlyFromTheLoop)
{
    Context context(&loop, "HardCoded://alice:secret");
    context.authenticate("alice", "secret", &recorder);
    context.authenticate("bob", "secret", &recorder);
    EXPECT_TRUE(recorder.verdicts.empty());
    run(&loop);
    std::sort(recorder.verdicts.begin(), recorder.verdicts.end());
    EXPECT_EQ(recorder.verdicts, (std::vector<std::string>{"alice:ok", "bob:no"}));
}

TEST_F(ContextTest, CancelledOperationReportsNothing)
{
    Context context(&loop, "hardcoded://alice:secret");
    context.authenticate("alice", "secret", &recorder)->cancel();
    context.authenticate("bob", "x", &recorder);
    run(&loop);
    // The cancelled one is freed as well; the leak checker would catch it otherwise.
    EXPECT_EQ(recorder.verdicts, (std::vector<std::string>{"bob:no"}));
}

TEST_F(ContextTest, CancelFromInsideTheVerdictIsHarmless)
{
    Context context(&loop, "hardcoded://alice:secret");
    recorder.cancelOnVerdict = context.authenticate("alice", "secret", &recorder);
    run(&loop);
    // A second delete of the operation would stop the test under the address sanitizer.
    EXPECT_EQ(recorder.verdicts, (std::vector<std::string>{"alice:ok"}));
}

TEST_F(ContextTest, HardcodedList)
{
    struct Case
    {
        const char *what, *user, *password;
        bool verdict;
    };
    const char *address = "hardcoded://a:one, a:two,nocolon,,empty:,col:on:x,  spaced:pw  ";
    const Case cases[] = {
        {"later entry replaces the earlier", "a", "two", true},
        {"earlier password no longer works", "a", "one", false},
        {"a prefix of the password", "a", "tw", false},
        {"the password and its own first byte again", "a", "twot", false},
        {"user names are case-sensitive", "A", "two", false},
        {"entry without colon is ignored", "nocolon", "", false},
        {"empty password admits nobody", "empty", "", false},
        {"password keeps further colons", "col", "on:x", true},
        {"entries are trimmed", "spaced", "pw", true},
        {"unknown user", "zed", "two", false},
    };
    Context context(&loop, address);
    for (const auto &c : cases)
    {
        context.authenticate(c.user, c.password, &recorder);
        run(&loop);
    }
    ASSERT_EQ(recorder.verdicts.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(recorder.verdicts[i], std::string(cases[i].user) + (cases[i].verdict ? ":ok" : ":no"))
            << cases[i].what;
}

} // namespace
} // namespace Norvander::Auth::Test
