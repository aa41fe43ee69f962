#include "foundation/logging/file.h"
#include "foundation/logging/log.h"

#include "foundation/toolbox/tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Norvander::Logging;

namespace
{

size_t occurrences(const std::string &path, const std::string &wanted)
{
    std::ifstream file(path);
    size_t n = 0;
    for (std::string line; std::getline(file, line);)
        if (line.size() >= 33 && line.substr(33) == wanted) ++n;
    return n;
}

} // namespace

TEST(LogFork, ChildGetsAWorkingLog)
{
    TempDir dir;
    std::string path = dir.path("fork.log");
    auto log = std::make_unique<Log>();
    auto file = std::make_unique<File>(*log, path.c_str());
    // another thread keeps logging and flushing across the fork
    std::atomic<bool> stop{false};
    // Under AddressSanitizer (GCC 12) the child inherits the sanitizer allocator's lock held when the
    // fork lands while another thread allocates, and the child's new log thread hangs in its first
    // allocation. That allocator is not ours to fix, so there the chatter holds off around the fork;
    // elsewhere it runs straight through it.
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool holdAroundFork = true;
#else
    constexpr bool holdAroundFork = false;
#endif
    std::atomic<bool> hold{false}, holding{false};
    std::thread chatter(
        [&]
        {
            while (!stop)
            {
                if (hold)
                {
                    holding = true;
                    while (hold)
                        std::this_thread::yield();
                    holding = false;
                }
                Proxy(*log, info) << "chatter";
                log->flush();
            }
        });
    for (int i = 0; i < 100; ++i)
        Proxy(*log, info) << "before " << i;

    if (holdAroundFork)
    {
        hold = true;
        while (!holding)
            std::this_thread::yield();
    }
    pid_t pid = fork();
    if (pid != 0) hold = false;
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        alarm(20); // a wait that never returns ends the child instead of the test
        Proxy(*log, warning) << "from the child";
        log->flush();
        Proxy(*log, warning) << "child before exit";
        file.reset();
        log.reset();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    Proxy(*log, info) << "after";
    stop = true;
    chatter.join();
    log->flush();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(occurrences(path, "before " + std::to_string(i)), 1u) << i;
    EXPECT_EQ(occurrences(path, "from the child"), 1u);
    EXPECT_EQ(occurrences(path, "child before exit"), 1u);
    EXPECT_EQ(occurrences(path, "after"), 1u);
    file.reset();
    log.reset();
}

TEST(LogFork, ForkFromInsideAWriteKeepsTheThread)
{
    // the forking thread is the log's own one; in the child it goes on serving the log
    TempDir dir;
    std::string path = dir.path("inside.log");
    Log log;
    File file(log, path.c_str());
    pid_t child = -1;
    log.execute(
        [&]
        {
            child = fork();
            if (child != 0) return;
            // only this thread goes on in the child; a flush from another one needs it to run the loop again
            std::thread(
                [&]
                {
                    alarm(20);
                    Proxy(log, info) << "child thread";
                    log.flush();
                    _exit(occurrences(path, "child thread") == 1 ? 0 : 3);
                })
                .detach();
        });
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Proxy(log, info) << "parent";
    log.flush();
    EXPECT_EQ(occurrences(path, "parent"), 1u);
}

TEST(LogFork, EachSideFollowsRotationWhateverTheOtherTearsDown)
{
    // The background mode forks with the file destinations attached, and the side that
    // ends first destroys its destinations: that must not stop the other following its file.
    // Moves the file away and logs until a line appears under the old name again.
    auto follows = [](Log &log, const std::string &path, const std::string &tag)
    {
        if (rename(path.c_str(), (path + "." + tag).c_str()) != 0) return false;
        for (int k = 0; k < 200; ++k)
        {
            Proxy(log, info) << tag << k;
            log.flush();
            if (access(path.c_str(), F_OK) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    for (bool childEndsFirst : {true, false})
    {
        SCOPED_TRACE(childEndsFirst ? "the child ends first" : "the parent ends first");
        TempDir dir;
        std::string path = dir.path("rotated.log");
        auto log = std::make_unique<Log>();
        auto file = std::make_unique<File>(*log, path.c_str());
        Proxy(*log, info) << "before";
        log->flush();
        int ended[2];
        ASSERT_EQ(pipe(ended), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        const bool endsFirst = (pid == 0) == childEndsFirst;
        if (endsFirst)
        {
            Proxy(*log, info) << "ending";
            file.reset();
            log.reset();
            (void)!write(ended[1], "x", 1);
            if (pid == 0) _exit(0);
        }
        else
        {
            char byte;
            if (pid == 0) alarm(20);
            bool told = read(ended[0], &byte, 1) == 1;
            bool followed = told && follows(*log, path, pid == 0 ? "child" : "parent");
            if (pid == 0) _exit(followed ? 0 : 3);
            EXPECT_TRUE(followed) << "the moved file was not followed after the child tore its destination down";
        }
        close(ended[0]);
        close(ended[1]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the child did not follow its moved file after the parent tore down";
    }
}
