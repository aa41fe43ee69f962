#include "auth/usersengine.h"
#include "recorder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Norvander::Auth::Test
{
namespace
{

// The system databases are swapped for fixtures in a private mount namespace
// of a child process, so the machine's accounts are never read or touched.
class UsersEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0) GTEST_FAIL() << "the system-user checks need root for a private mount namespace";
        char pattern[] = "/tmp/authusersXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::string alice = shell("openssl passwd -6 alicepw");
        std::string bob = shell("openssl passwd -5 bobpw");
        std::string locked = shell("openssl passwd -6 lockedpw");
        std::ofstream(dir + "/passwd") << "root:x:0:0:root:/root:/bin/sh\n"
                                       << "alice:x:1001:1001::/home/alice:/bin/sh\n"
                                       << "bob:" << bob << ":1002:1002::/home/bob:/bin/sh\n"
                                       << "locked:x:1003:1003::/:/bin/sh\n"
                                       << "noshadow:x:1004:1004::/:/bin/sh\n"
                                       << "dave:x:1005:1005::/:/bin/sh\n";
        std::ofstream(dir + "/shadow") << "root:*:19000:0:99999:7:::\n"
                                       << "alice:" << alice << ":19000:0:99999:7:::\n"
                                       << "locked:!" << locked << ":19000:0:99999:7:::\n"
                                       << "dave:" << alice << ":19000:0:99999:7:::\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    /// The verdicts of the logins, checked in a child that sees the fixture databases.
    std::string check(const char *patterns, std::initializer_list<std::pair<const char *, const char *>> logins)
    {
        int fds[2];
        if (pipe(fds) != 0) return "pipe failed";
        pid_t pid = fork();
        if (pid == 0)
        {
            close(fds[0]);
            std::string result;
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount((dir + "/passwd").c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
                mount((dir + "/shadow").c_str(), "/etc/shadow", nullptr, MS_BIND, nullptr) != 0)
                result = "namespace failed";
            else
            {
                Event::ThreadLoop loop;
                Users::Engine engine(&loop, patterns);
                Recorder recorder;
                for (const auto &[user, password] : logins)
                {
                    engine.authenticate(user, password, &recorder);
                    run(&loop);
                }
                for (const auto &verdict : recorder.verdicts)
                    result += verdict + " ";
            }
            (void)!::write(fds[1], result.data(), result.size());
            _exit(0);
        }
        close(fds[1]);
        std::string result;
        char buffer[512];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            result.append(buffer, n);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        return result;
    }

    std::string dir;
};

TEST_F(UsersEngineTest, AccountsAndPatterns)
{
    EXPECT_EQ(check("al*, BOB ,,locked,noshadow,root", {{"alice", "alicepw"},
                                                        {"alice", "wrong"},
                                                        {"ALICE", "alicepw"},
                                                        {"bob", "bobpw"},
                                                        {"locked", "lockedpw"},
                                                        {"noshadow", ""},
                                                        {"root", ""},
                                                        {"dave", "alicepw"},
                                                        {"ghost", "x"}}),
              "alice:ok alice:no ALICE:no bob:ok locked:no noshadow:no root:no dave:no ghost:no ");
}

TEST_F(UsersEngineTest, WildcardAndEmptyPatterns)
{
    EXPECT_EQ(check("*", {{"dave", "alicepw"}, {"alice", "alicepw"}}), "dave:ok alice:ok ");
    EXPECT_EQ(check("", {{"alice", "alicepw"}}), "alice:no ");
    EXPECT_EQ(check(" ", {{"alice", "alicepw"}}), "alice:no ");
}

} // namespace
} // namespace Norvander::Auth::Test
