#include "config/directorypool.h"
#include "config/watchedfile.h"
#include "foundation/event/loop.h"
#include "foundation/toolbox/tempdir.h"

#include <ev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

struct Recorder : Config::FileHandler
{
    std::vector<std::string> paths;
    std::function<void()> then;
    void onModified(const std::string &path) override
    {
        paths.push_back(path);
        if (then) then();
    }
};

void write(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

/**
 * One watched file beside a sentinel in its own directory. After a change,
 * settle() writes the sentinel and runs the loop until that is reported:
 * inotify keeps the order of events, so whatever the change caused has been
 * reported by then, and counting it is exact.
 */
class Watch : public ::testing::Test
{
protected:
    Watch() : pool(&loop)
    {
        std::filesystem::create_directory(dir.path("sentinel"));
        sentinel = std::make_unique<Config::WatchedFile>(&pool, dir.path("sentinel/s"), &sentinels);
    }

    bool settle()
    {
        size_t before = sentinels.paths.size();
        write(dir.path("sentinel/s"), "x");
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (sentinels.paths.size() == before)
        {
            if (std::chrono::steady_clock::now() > until) return false;
            ev_run(loop.loop(), EVRUN_NOWAIT);
            usleep(500);
        }
        return true;
    }

    /// Runs the loop until the handler has `count` reports, at most five seconds.
    void reported(const Recorder &handler, size_t count)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (handler.paths.size() < count && std::chrono::steady_clock::now() < until)
        {
            ev_run(loop.loop(), EVRUN_NOWAIT);
            usleep(500);
        }
        ASSERT_EQ(handler.paths.size(), count);
    }

    TempDir dir;
    Norvander::Event::ThreadLoop loop;
    Config::DirectoryPool pool;
    Recorder sentinels;
    std::unique_ptr<Config::WatchedFile> sentinel;
};

} // namespace

TEST_F(Watch, EachKindOfChangeIsReportedOnceWithTheConfiguredPath)
{
    const std::string path = dir.path("cert.pem");
    std::filesystem::create_directory(dir.path("stage"));
    Recorder handler;
    Config::WatchedFile watched(&pool, path, &handler);
    struct Step
    {
        const char *what;
        std::function<void()> change;
    } steps[] = {
        {"create", [&] { write(path, "one"); }},
        {"modify", [&] { write(path, "two"); }},
        {"move into",
         [&]
         {
             write(dir.path("stage/new.pem"), "three");
             ASSERT_EQ(rename(dir.path("stage/new.pem").c_str(), path.c_str()), 0);
         }},
        {"hard link",
         [&]
         {
             write(dir.path("stage/linked.pem"), "four");
             ASSERT_EQ(unlink(path.c_str()), 0);
             ASSERT_EQ(link(dir.path("stage/linked.pem").c_str(), path.c_str()), 0);
         }},
        {"linked, the other name then unlinked",
         [&]
         {
             write(dir.path("stage/renewed.pem"), "five");
             ASSERT_EQ(unlink(path.c_str()), 0);
             ASSERT_EQ(link(dir.path("stage/renewed.pem").c_str(), path.c_str()), 0);
             ASSERT_EQ(unlink(dir.path("stage/renewed.pem").c_str()), 0);
             // no writer closes it: it is told once it has settled
             reported(handler, 5);
         }},
        {"read only", [&] { std::ifstream(path).get(); }},
        {"another file", [&] { write(dir.path("other.pem"), "x"); }},
    };
    size_t expected = 0;
    for (const auto &step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        ASSERT_TRUE(settle());
        if (std::string(step.what) != "read only" && std::string(step.what) != "another file") ++expected;
        EXPECT_EQ(handler.paths, std::vector<std::string>(expected, path));
    }
    // one directory watch for the file, one for the sentinel
    EXPECT_EQ(pool.size(), 2u);
}

TEST_F(Watch, ASwappedDataLinkIsFollowedAndReportedOnce)
{
    // the layout certificate managers write: tls.crt -> ..data/tls.crt, ..data -> a version directory
    std::filesystem::create_directory(dir.path("..2024"));
    write(dir.path("..2024/tls.crt"), "old");
    std::filesystem::create_directory_symlink("..2024", dir.path("..data"));
    std::filesystem::create_symlink("..data/tls.crt", dir.path("tls.crt"));
    const std::string path = dir.path("tls.crt");

    Recorder handler;
    Config::WatchedFile watched(&pool, path, &handler);
    for (const char *name : {"tls.crt", "..data", "..2024/tls.crt"})
        EXPECT_TRUE(watched.monitors(dir.path(name))) << name;
    EXPECT_FALSE(watched.monitors(dir.path("..2025/tls.crt")));
    EXPECT_FALSE(watched.monitors(dir.path("other")));

    std::filesystem::create_directory(dir.path("..2025"));
    write(dir.path("..2025/tls.crt"), "new");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(handler.paths.empty());

    std::string swap = "cd " + dir.path("") + " && ln -sfn ..2025 ..data";
    ASSERT_EQ(system(swap.c_str()), 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(handler.paths, std::vector<std::string>{path});
    EXPECT_TRUE(watched.monitors(dir.path("..2025/tls.crt")));
    EXPECT_FALSE(watched.monitors(dir.path("..2024/tls.crt")));

    // the old version goes; the new one is watched in its place
    std::filesystem::remove_all(dir.path("..2024"));
    write(dir.path("..2025/tls.crt"), "newer");
    ASSERT_TRUE(settle());
    EXPECT_EQ(handler.paths, std::vector<std::string>(2, path));
    // the file's directory, the version directory and the sentinel's
    EXPECT_EQ(pool.size(), 3u);
}

TEST_F(Watch, ARenewedLiveDirectoryOfLinksIntoTheArchiveIsFollowed)
{
    // the layout renewal tools keep: live/cert.pem -> ../archive/cert1.pem, and a new archive file per renewal
    std::filesystem::create_directory(dir.path("archive"));
    std::filesystem::create_directory(dir.path("live"));
    write(dir.path("archive/cert1.pem"), "one");
    std::filesystem::create_symlink("../archive/cert1.pem", dir.path("live/cert.pem"));
    const std::string path = dir.path("live/cert.pem");
    Recorder handler;
    Config::WatchedFile watched(&pool, path, &handler);
    EXPECT_TRUE(watched.monitors(dir.path("archive/cert1.pem")));

    struct Step
    {
        const char *what;
        std::function<void()> renew;
        const char *target;
    } steps[] = {
        {"a new link renamed over the old one",
         [&]
         {
             write(dir.path("archive/cert2.pem"), "two");
             std::filesystem::create_symlink("../archive/cert2.pem", dir.path("live/cert.pem.new"));
             std::filesystem::rename(dir.path("live/cert.pem.new"), path);
         },
         "archive/cert2.pem"},
        {"the link removed and made again",
         [&]
         {
             write(dir.path("archive/cert3.pem"), "three");
             std::filesystem::remove(path);
             std::filesystem::create_symlink("../archive/cert3.pem", path);
         },
         "archive/cert3.pem"},
        {"the live directory removed and made again",
         [&]
         {
             write(dir.path("archive/cert4.pem"), "four");
             std::filesystem::remove_all(dir.path("live"));
             std::filesystem::create_directory(dir.path("live"));
             std::filesystem::create_symlink("../archive/cert4.pem", path);
         },
         "archive/cert4.pem"},
        {"a new live directory renamed over the old one",
         [&]
         {
             write(dir.path("archive/cert5.pem"), "five");
             std::filesystem::create_directory(dir.path("live.new"));
             std::filesystem::create_symlink("../archive/cert5.pem", dir.path("live.new/cert.pem"));
             std::filesystem::rename(dir.path("live"), dir.path("live.old"));
             std::filesystem::rename(dir.path("live.new"), dir.path("live"));
             std::filesystem::remove_all(dir.path("live.old"));
         },
         "archive/cert5.pem"},
    };
    for (const auto &step : steps)
    {
        SCOPED_TRACE(step.what);
        const size_t before = handler.paths.size();
        step.renew();
        ASSERT_TRUE(settle());
        EXPECT_GT(handler.paths.size(), before) << "the renewal is told";
        EXPECT_TRUE(watched.monitors(dir.path(step.target)));
        // and the certificate behind the link stays watched: no dead watch is left
        const size_t renewed = handler.paths.size();
        write(dir.path(step.target), "rewritten");
        ASSERT_TRUE(settle());
        EXPECT_EQ(handler.paths.size(), renewed + 1);
        EXPECT_EQ(handler.paths.back(), path);
    }
}

TEST_F(Watch, ALinkThatLoopsOrLeadsNowhereEndsTheChain)
{
    std::filesystem::create_symlink("loop", dir.path("loop"));
    std::filesystem::create_symlink("missing/file", dir.path("dangling"));
    Recorder handler;
    Config::WatchedFile looping(&pool, dir.path("loop"), &handler);
    Config::WatchedFile dangling(&pool, dir.path("dangling"), &handler);
    EXPECT_TRUE(dangling.monitors(dir.path("dangling")));
    // the missing directory's coming is watched: once the file is there behind the link, it is told
    std::filesystem::create_directory(dir.path("missing"));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(handler.paths.empty()) << "nothing to load yet";
    write(dir.path("missing/file"), "x");
    ASSERT_TRUE(settle());
    EXPECT_EQ(handler.paths, std::vector<std::string>{dir.path("dangling")});
    EXPECT_TRUE(dangling.monitors(dir.path("missing/file")));
    // and the link made again
    std::filesystem::remove(dir.path("dangling"));
    std::filesystem::create_symlink("missing/file", dir.path("dangling"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(handler.paths, std::vector<std::string>(2, dir.path("dangling")));
    EXPECT_TRUE(dangling.monitors(dir.path("missing/file")));
}

TEST_F(Watch, ADestroyedWatchReportsNothingMore)
{
    std::filesystem::create_directory(dir.path("certs"));
    const std::string path = dir.path("certs/key.pem");
    Recorder handler;
    auto watched = std::make_unique<Config::WatchedFile>(&pool, path, &handler);
    auto twin = std::make_unique<Config::WatchedFile>(&pool, path, &handler);
    EXPECT_EQ(pool.size(), 2u);
    // the first report destroys both watches of the file from inside the call
    handler.then = [&]
    {
        watched.reset();
        twin.reset();
    };
    write(path, "one");
    ASSERT_TRUE(settle());
    EXPECT_EQ(handler.paths.size(), 1u);
    EXPECT_EQ(pool.size(), 1u);
    write(path, "two");
    ASSERT_TRUE(settle());
    EXPECT_EQ(handler.paths.size(), 1u);

    EXPECT_THROW(Config::WatchedFile(&pool, "relative.pem", &handler), std::runtime_error);
    EXPECT_THROW(Config::WatchedFile(&pool, dir.path("none/key.pem"), &handler), std::runtime_error);
}
