#include "auth/context.h"
#include "auth/fileengine.h"
#include "recorder.h"

#include <cstdio>
#include <ev.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace Norvander::Auth::Test
{
namespace
{

class FileEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/authfileXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/users";
        sha512 = shell("openssl passwd -6 -salt saltsalt pw512");
        sha256 = shell("openssl passwd -5 pw256");
        md5 = shell("openssl passwd -1 pwmd5");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void write(const std::string &text)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }

    std::vector<std::string> check(File::Engine &engine,
                                   std::initializer_list<std::pair<const char *, const char *>> logins)
    {
        Recorder recorder;
        // One at a time: verdicts of one iteration come in no fixed order.
        for (const auto &[user, password] : logins)
        {
            engine.authenticate(user, password, &recorder);
            run(&loop);
        }
        return recorder.verdicts;
    }

    // Lets the loop read pending inotify notices without blocking on the watch.
    void settle()
    {
        ev_run(loop.loop(), EVRUN_NOWAIT);
        usleep(20000);
        ev_run(loop.loop(), EVRUN_NOWAIT);
    }

    Event::ThreadLoop loop;
    std::string dir, path, sha512, sha256, md5;
};

TEST_F(FileEngineTest, HashesAndLines)
{
    write("a:" + sha512 + "\n" + "a:" + sha256 + "\n\n\n" + "   b:" + sha256 + "   \n" + "c:" + md5 + "\r\n" +
          "d:" + md5 + "\n" + "plain:pwplain\n" + "nocolon\n");
    File::Engine engine(&loop, path.c_str());
    EXPECT_EQ(
        check(engine, {{"a", "pw512"},
                       {"a", "pw256"},
                       {"b", "pw256"},
                       {"c", "pwmd5"},
                       {"d", "pwmd5"},
                       {"d", "PWMD5"},
                       {"plain", "pwplain"},
                       {"nocolon", ""},
                       {"B", "pw256"}}),
        (std::vector<std::string>{"a:ok", "a:no", "b:ok", "c:no", "d:ok", "d:no", "plain:no", "nocolon:no", "B:no"}));
}

TEST_F(FileEngineTest, ReloadsOnlyOnModificationInPlace)
{
    write("a:" + sha512 + "\n");
    File::Engine engine(&loop, path.c_str());
    EXPECT_EQ(check(engine, {{"a", "pw512"}}), std::vector<std::string>{"a:ok"});

    write("a:" + md5 + "\n");
    settle();
    EXPECT_EQ(check(engine, {{"a", "pw512"}, {"a", "pwmd5"}}), (std::vector<std::string>{"a:no", "a:ok"}));

    // A rename puts another inode at the path, which the watch does not follow.
    std::string other = dir + "/other";
    std::ofstream(other) << "a:" << sha256 << "\n";
    std::filesystem::rename(other, path);
    settle();
    EXPECT_EQ(check(engine, {{"a", "pw256"}, {"a", "pwmd5"}}), (std::vector<std::string>{"a:no", "a:ok"}));
}

TEST_F(FileEngineTest, EmptiedFileAdmitsNobody)
{
    write("a:" + sha512 + "\n");
    File::Engine engine(&loop, path.c_str());
    write("");
    settle();
    EXPECT_EQ(check(engine, {{"a", "pw512"}}), std::vector<std::string>{"a:no"});
}

TEST_F(FileEngineTest, BadPathsThrowThroughTheContext)
{
    EXPECT_THROW(Context(&loop, ("file://" + dir).c_str()), std::runtime_error);
    try
    {
        Context context(&loop, ("FILE://" + dir + "/missing").c_str());
        ADD_FAILURE() << "missing file accepted";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_EQ(std::string(error.what()), "Cannot access file/directory for reading: " + dir + "/missing");
    }
}

TEST_F(FileEngineTest, WatchDoesNotKeepTheLoopRunning)
{
    write("a:" + sha512 + "\n");
    Context context(&loop, ("file://" + path).c_str());
    // Would block forever if the watch held a loop reference.
    run(&loop);
    SUCCEED();
}

} // namespace
} // namespace Norvander::Auth::Test
