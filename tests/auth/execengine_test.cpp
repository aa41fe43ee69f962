#include "auth/context.h"
#include "auth/execengine.h"
#include "auth/operation.h"
#include "foundation/event/childloop.h"
#include "recorder.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ev.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace Norvander::Auth::Test
{
namespace
{

class ExecEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/authexecXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // A descriptor the server holds open; no program may inherit it.
        marker = open("/dev/null", O_RDONLY);
        script("check", "printf '%s\\n' \"$0\" \"$#\" \"$1\" > " + dir +
                            "/args-$1\n"
                            "[ -e /proc/$$/fd/" +
                            std::to_string(marker) + " ] && echo leaked > " + dir +
                            "/leaked\n"
                            "cat > " +
                            dir +
                            "/password-$1\n"
                            "[ \"$(cat " +
                            dir + "/password-$1)\" = secret ]\n");
        script("killed", "kill -9 $$\n");
        script("slow", "echo $$ > " + dir + "/pid\nexec sleep 10\n");
    }
    void TearDown() override
    {
        close(marker);
        std::filesystem::remove_all(dir);
    }

    void script(const std::string &name, const std::string &body)
    {
        std::ofstream(dir + "/" + name) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(dir + "/" + name, std::filesystem::perms::owner_all);
    }

    std::string read(const std::string &name)
    {
        std::ifstream in(dir + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /// Runs the main loop for a while, long enough for short programs to end.
    void spin(double seconds)
    {
        ev_timer stop;
        ev_timer_init(
            &stop, [](struct ev_loop *l, ev_timer *, int) { ev_break(l, EVBREAK_ALL); }, seconds, 0.0);
        ev_timer_start(loop->loop(), &stop);
        ev_run(loop->loop(), 0);
        ev_timer_stop(loop->loop(), &stop);
    }

    /// With `cancelInside` the handler cancels the operation from inside its verdict.
    std::vector<std::string> check(const std::string &program, const char *user, const char *password,
                                   bool cancelInside = false)
    {
        Recorder recorder;
        Context context(loop, ("exec://" + program).c_str());
        Operation *operation = context.authenticate(user, password, &recorder);
        if (cancelInside) recorder.cancelOnVerdict = operation;
        for (int i = 0; i < 100 && recorder.verdicts.empty(); ++i)
            spin(0.05);
        return recorder.verdicts;
    }

    Event::MainLoop *loop = Event::MainLoop::instance();
    std::string dir;
    int marker = -1;
};

TEST_F(ExecEngineTest, ProgramSeesUserAsOnlyArgumentAndPasswordThenEndOfInput)
{
    EXPECT_EQ(check(dir + "/check", "alice", "secret"), std::vector<std::string>{"alice:ok"});
    EXPECT_EQ(read("args-alice"), dir + "/check\n1\nalice\n");
    EXPECT_EQ(read("password-alice"), "secret");
    EXPECT_EQ(read("leaked"), "");
}

TEST_F(ExecEngineTest, PasswordArrivesAlsoWhenTheServerHasNoStandardInput)
{
    // A server started with descriptor 0 closed gets it back for the program's pipe.
    int saved = dup(0);
    ASSERT_GE(saved, 0);
    close(0);
    auto verdicts = check(dir + "/check", "alice", "secret");
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(verdicts, std::vector<std::string>{"alice:ok"});
    EXPECT_EQ(read("password-alice"), "secret");
}

TEST_F(ExecEngineTest, Refusals)
{
    struct Case
    {
        const char *what;
        std::string program;
        const char *user;
    };
    const Case cases[] = {
        {"wrong password makes the program exit 1", dir + "/check", "alice"},
        {"death by a signal", dir + "/killed", "alice"},
        {"missing program", dir + "/missing", "alice"},
        {"user name that would read as an option", dir + "/check", "-rf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(check(c.program, c.user, "wrong"), std::vector<std::string>{std::string(c.user) + ":no"}) << c.what;
    // The option-like name never reached the program.
    EXPECT_FALSE(std::filesystem::exists(dir + "/args--rf"));
}

TEST_F(ExecEngineTest, ProgramFoundThroughPath)
{
    EXPECT_EQ(check("true", "bob", "x"), std::vector<std::string>{"bob:ok"});
    EXPECT_EQ(check("false", "bob", "x"), std::vector<std::string>{"bob:no"});
    EXPECT_EQ(check("true", "bob", "x", true), std::vector<std::string>{"bob:ok"});
}

TEST_F(ExecEngineTest, CancelAbortsTheProgramSilently)
{
    Recorder recorder;
    Context context(loop, ("exec://" + dir + "/slow").c_str());
    Operation *operation = context.authenticate("alice", "pw", &recorder);
    for (int i = 0; i < 100 && read("pid").empty(); ++i)
        spin(0.02);
    pid_t pid = std::stoi(read("pid"));
    operation->cancel();
    spin(0.3);
    EXPECT_TRUE(recorder.verdicts.empty());
    // Ended and reaped.
    EXPECT_NE(kill(pid, 0), 0);
}

TEST_F(ExecEngineTest, TimeLimitKillsAndRefuses)
{
    Recorder recorder;
    Exec::Engine<Event::MainLoop> engine(loop, (dir + "/slow").c_str(), 0.2);
    recorder.cancelOnVerdict = engine.authenticate("alice", "pw", &recorder);
    for (int i = 0; i < 100 && recorder.verdicts.empty(); ++i)
        spin(0.05);
    EXPECT_EQ(recorder.verdicts, std::vector<std::string>{"alice:no"});
    spin(0.2);
    EXPECT_NE(kill(std::stoi(read("pid")), 0), 0);
}

TEST_F(ExecEngineTest, NoDescriptorsAreLeft)
{
    auto count = [] { return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}); };
    check("true", "bob", "x");
    auto before = count();
    for (int i = 0; i < 20; ++i)
        check(i % 2 ? "true" : dir + "/missing", "bob", "x");
    EXPECT_EQ(count(), before);
}

TEST_F(ExecEngineTest, WorkerLoopGetsItsVerdictsOnItsOwnThread)
{
    Event::ChildLoop worker(loop, 0);
    Recorder recorder;
    std::atomic<bool> finished{false};
    std::thread thread(
        [&]
        {
            Context context(&worker, ("exec://" + dir + "/check").c_str());
            context.authenticate("alice", "secret", &recorder);
            context.authenticate("bob", "secret", &recorder);
            // Returns once both children have been reported.
            ev_run(worker.loop(), 0);
            finished = true;
        });
    for (int i = 0; i < 200 && !finished; ++i)
        spin(0.02);
    thread.join();
    std::sort(recorder.verdicts.begin(), recorder.verdicts.end());
    EXPECT_EQ(recorder.verdicts, (std::vector<std::string>{"alice:ok", "bob:ok"}));
}

} // namespace
} // namespace Norvander::Auth::Test
