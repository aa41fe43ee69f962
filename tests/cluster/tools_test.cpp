// The list and notify tools against running links on a private broker.
#include "cluster/notify.h"
#include "cluster/ping.h"
#include "cluster/world.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using ClusterTest::Instance;
using Fixtures::runUntil;

/// Standard output and error while it lives.
class Captured
{
public:
    Captured() : _out(std::cout.rdbuf(_stdout.rdbuf())), _err(std::cerr.rdbuf(_stderr.rdbuf())) {}
    ~Captured()
    {
        std::cout.rdbuf(_out);
        std::cerr.rdbuf(_err);
    }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        std::istringstream stream(_stdout.str());
        for (std::string line; std::getline(stream, line);)
            result.push_back(line);
        return result;
    }
    std::string error() const { return _stderr.str(); }

private:
    std::ostringstream _stdout, _stderr;
    std::streambuf *_out, *_err;
};

class ClusterTools : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(ClusterTest::broker().error, ""); }

    std::vector<std::string> arguments(const std::string &exchange, const std::string &url,
                                       std::vector<std::string> extra = {}) const
    {
        extra.push_back("--cluster-address=" + url);
        extra.push_back("--cluster-exchange=" + exchange);
        return extra;
    }

    /// Runs the tool on a thread of its own while the links answer on the test's loop.
    void run(const std::function<void()> &tool)
    {
        std::atomic<bool> done{false};
        std::thread thread(
            [&]
            {
                tool();
                done = true;
            });
        EXPECT_TRUE(runUntil(
            loop.loop(), [&] { return done.load(); }, 30));
        thread.join();
    }

    Tests::Clock loop{double(Tests::Settings::now)};
    ConfigTest::Build build;
};

TEST_F(ClusterTools, ListPrintsEachInstanceOnce)
{
    const std::string url = ClusterTest::broker().url(false);
    Instance a(&loop, arguments("listed", url, {"--www-url=https://a.test/"}));
    Instance b(&loop, arguments("listed", url));
    // each is bound once it has heard the other
    ASSERT_TRUE(
        runUntil(loop.loop(),
                 [&] { return ClusterTest::peers(*a.link).size() == 1 && ClusterTest::peers(*b.link).size() == 1; }));
    auto config = build(arguments("listed", url));
    Captured captured;
    run([&] { Cluster::Ping ping(config->cluster()); });
    auto lines = captured.lines();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"", "https://a.test/"})) << "b has no www-url: an empty line";
    EXPECT_EQ(captured.error(), "");
}

TEST_F(ClusterTools, ListWithoutInstancesOrLogin)
{
    const auto &node = ClusterTest::broker();
    struct Row
    {
        const char *shows;
        std::string url;
        bool refused;
    };
    const Row rows[] = {
        {"nobody answers: nothing after cluster-timeout", node.url(false), false},
        {"a refused login: the library's text on standard error",
         "amqp://guest:wrong@127.0.0.1:" + std::to_string(node.port) + "/", true},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.shows);
        auto config = build(arguments("lonely", row.url, {"--cluster-timeout=1"}));
        Captured captured;
        double start = ev_time();
        Cluster::Ping ping(config->cluster());
        EXPECT_TRUE(captured.lines().empty());
        if (row.refused)
            EXPECT_NE(captured.error(), "");
        else
        {
            EXPECT_GE(ev_time() - start, 1.0);
            EXPECT_EQ(captured.error(), "");
        }
    }
}

TEST_F(ClusterTools, NotifyReloadsEveryGroupEverywhere)
{
    const auto &node = ClusterTest::broker();
    const std::string url = node.url(false);
    Instance a(&loop, arguments("notified", url));
    Instance b(&loop, arguments("notified", url));
    // each is bound once it has heard the other
    ASSERT_TRUE(
        runUntil(loop.loop(),
                 [&] { return ClusterTest::peers(*a.link).size() == 1 && ClusterTest::peers(*b.link).size() == 1; }));
    auto config = build(arguments("notified", url));
    bool ok = false;
    run([&] { ok = Cluster::Notify(config->cluster()).run(); });
    EXPECT_TRUE(ok);
    ASSERT_TRUE(
        runUntil(loop.loop(), [&] { return !a.application.reloads.empty() && !b.application.reloads.empty(); }));
    EXPECT_EQ(a.application.reloads, std::vector<uint32_t>{4294967295u});
    EXPECT_EQ(b.application.reloads, std::vector<uint32_t>{4294967295u});

    for (const auto &refused :
         {arguments("notified", "amqp://guest:wrong@127.0.0.1:" + std::to_string(node.port) + "/"),
          arguments("never-declared", url)})
    {
        auto config = build(refused);
        Cluster::Notify notify(config->cluster());
        EXPECT_FALSE(notify.run());
    }
}

} // namespace
