// The daemon fork: what the starting process prints and how it ends, for each
// way its child can go.
#include "application/daemon.h"
#include "foundation/logging/stream.h"
#include "foundation/toolbox/tempdir.h"
#include "global/log.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>

namespace
{

struct Started
{
    int status = -1;
    std::string out;
    std::string err;
    double seconds = 0;
};

std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    close(fd);
    return text;
}

/// Starts a process that forks into the background; `child` is what the background child does.
Started start(const std::function<void(Daemon::Parent &)> &child, std::chrono::milliseconds bound)
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    auto begin = std::chrono::steady_clock::now();
    pid_t starter = fork();
    if (starter == 0)
    {
        alarm(30);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1]})
            close(fd);
        Daemon::Fork fork(bound);
        // the background child lets the test see the starter's end of output
        alarm(30);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        close(null);
        child(fork);
        _exit(0);
    }
    close(out[1]);
    close(err[1]);
    Started started;
    started.out = readAll(out[0]);
    started.err = readAll(err[0]);
    int status = 0;
    waitpid(starter, &status, 0);
    started.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    started.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return started;
}

std::string contents(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(Daemon, ReportsOfTheChild)
{
    TempDir dir;
    std::string pidFile = dir.path("pid");
    auto remember = [&] { std::ofstream(pidFile) << getpid(); };

    auto running = start(
        [&](Daemon::Parent &parent)
        {
            remember();
            parent.exit(0);
        },
        std::chrono::seconds(20));
    EXPECT_EQ(running.status, 0);
    EXPECT_EQ(running.out, "\nRunning in the background with pid " + contents(pidFile) + "\n\n");
    EXPECT_EQ(running.err, "");

    // a failed start says nothing: the child has logged why, and logging works there
    std::string log = dir.path("log");
    auto failed = start(
        [&](Daemon::Parent &parent)
        {
            {
                std::ofstream file(log);
                Norvander::Logging::Stream stream(Global::log, file);
                Norvander::Logging::Proxy(Global::log, Norvander::Logging::critical) << "start-up failed";
                Global::log.flush();
            }
            parent.exit(-1);
        },
        std::chrono::seconds(20));
    EXPECT_EQ(failed.status, 255);
    EXPECT_EQ(failed.out + failed.err, "");
    EXPECT_NE(contents(log).find("[Critical] "), std::string::npos) << contents(log);
    EXPECT_NE(contents(log).find("] start-up failed\n"), std::string::npos) << contents(log);
}

TEST(Daemon, ChildWithoutReport)
{
    TempDir dir;
    std::string pidFile = dir.path("pid");

    // ended: noticed at once, long before the bound
    auto ended = start(
        [&](Daemon::Parent &)
        {
            std::ofstream(pidFile) << getpid();
            raise(SIGKILL);
        },
        std::chrono::seconds(20));
    EXPECT_EQ(ended.status, 255);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err, "\nServer ended during start-up (pid " + contents(pidFile) + ")\n\n");
    EXPECT_LT(ended.seconds, 10);

    // hanging: given up at the bound, and left alone
    unlink(pidFile.c_str());
    auto hanging = start(
        [&](Daemon::Parent &)
        {
            std::ofstream(pidFile) << getpid();
            pause();
        },
        std::chrono::milliseconds(300));
    // On a busy machine the child may write its pid only after the bound: wait for it, never
    // take the one of the child before (a stale pid, perhaps another process's by now).
    std::string written;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         (written = contents(pidFile)).empty() && std::chrono::steady_clock::now() < until;)
        usleep(1000);
    ASSERT_FALSE(written.empty()) << "the hanging child never ran";
    pid_t child = std::stoi(written);
    EXPECT_EQ(hanging.status, 255);
    EXPECT_EQ(hanging.out, "");
    EXPECT_EQ(hanging.err, "\nNo start-up report from pid " + std::to_string(child) + "\n\n");
    EXPECT_GE(hanging.seconds, 0.3);
    EXPECT_EQ(kill(child, SIGKILL), 0) << "the child was not left running";
}
