// The hook dispatcher of a connection against three copies of a C test plugin (tests/smtp/plugins/chain.c):
// a held hook stops the chain, and each way of ending it asks whom it should; without a plugin that has the
// hook the continuation runs inside the call.
#include "../foundation/toolbox/tempdir.h"
#include "email/strictaddress.h"
#include "fixtures/command.h"
#include "fixtures/rununtil.h"
#include "foundation/event/loop.h"
#include "plugin/contexts.h"
#include "plugin/exports.h"
#include "plugin/list.h"
#include "smtp/envelope.h"
#include "smtp/plugins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

/// The session side: what the dispatcher tells it.
class Session : public Smtp::Connection
{
public:
    int fd() const override { return -1; }
    bool secure() const override { return false; }
    bool authenticated() const override { return false; }
    void setAuthenticated(bool) override {}
    size_t send(const char *, size_t size) override { return size; }
    void onBusy(const Smtp::Plugins *) override { events.push_back("busy"); }
    void onReady(const Smtp::Plugins *) override { events.push_back("ready"); }

    std::vector<std::string> events;
};

/// Three copies of the chain plugin, 1.so to 3.so, loaded on a loop of the test's thread.
struct Chain : ::testing::Test
{
    Chain()
    {
        (void)Plugin::exported();
        setenv("KESTROM_PLUGIN_LOG", logs.path("log").c_str(), 1);
        for (const char *name : {"1.so", "2.so", "3.so"})
            std::filesystem::copy_file(std::string(SMTP_PLUGIN_MODULES) + "/chain.so", dir.path(name));
    }
    ~Chain() override
    {
        for (const char *name : {"KESTROM_PLUGIN_LOG", "KESTROM_PLUGIN_HOLD", "KESTROM_PLUGIN_END"})
            unsetenv(name);
    }
    std::vector<std::string> log() const
    {
        std::vector<std::string> lines;
        const std::string text = Fixtures::readFile(logs.path("log"));
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }

    TempDir dir;
    TempDir logs;
    Norvander::Event::ThreadLoop loop;
};

TEST_F(Chain, EachEndingAsksWhomItShould)
{
    struct Row
    {
        const char *end;
        std::vector<std::string> asked;
    } rows[] = {
        {"complete", {"1.so mailfrom a@b.test", "2.so mailfrom a@b.test", "2.so ends complete"}},
        {"continue",
         {"1.so mailfrom a@b.test", "2.so mailfrom a@b.test", "2.so ends continue", "3.so mailfrom a@b.test"}},
        {"retry",
         {"1.so mailfrom a@b.test", "2.so mailfrom a@b.test", "2.so ends retry", "1.so mailfrom a@b.test",
          "2.so mailfrom a@b.test", "3.so mailfrom a@b.test"}},
    };
    for (const Row &row : rows)
    {
        std::filesystem::remove(logs.path("log"));
        setenv("KESTROM_PLUGIN_HOLD", "2.so", 1);
        setenv("KESTROM_PLUGIN_END", row.end, 1);
        // a fresh load per row: each copy holds only its first hook
        Plugin::List list(dir.path("").substr(0, dir.path("").size() - 1));
        Threads::Plugins contexts(list, &loop);
        Session session;
        Smtp::Plugins plugins(&contexts, &session);
        Smtp::Envelope sender(std::make_shared<Email::StrictAddress>("a@b.test", 8));
        int ran = 0;
        EXPECT_TRUE(plugins.onIncomingMailFrom(&sender, [&] { ++ran; }));
        EXPECT_EQ(ran, 0);
        EXPECT_EQ(session.events, std::vector<std::string>{"busy"});
        ASSERT_TRUE(Fixtures::runUntil(
            loop.loop(), [&] { return ran > 0; }, 5.0))
            << row.end;
        EXPECT_EQ(ran, 1);
        EXPECT_EQ(session.events, (std::vector<std::string>{"busy", "ready"}));
        EXPECT_EQ(log(), row.asked) << row.end;
    }
}

TEST_F(Chain, WithoutTheHookTheContinuationRunsInside)
{
    Plugin::List list(dir.path("").substr(0, dir.path("").size() - 1));
    Threads::Plugins contexts(list, &loop);
    Session session;
    Smtp::Plugins plugins(&contexts, &session);
    int ran = 0;
    EXPECT_FALSE(plugins.onIncomingConnection([&] { ++ran; }));
    EXPECT_EQ(ran, 1);
    // every plugin has the hook but none holds it: still inside the call
    Smtp::Envelope sender(std::make_shared<Email::StrictAddress>("a@b.test", 8));
    EXPECT_FALSE(plugins.onIncomingMailFrom(&sender, [&] { ++ran; }));
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(session.events.empty());
    // and a worker without plugins at all
    Smtp::Plugins none(nullptr, &session);
    EXPECT_FALSE(none.onIncomingMailFrom(&sender, [&] { ++ran; }));
    EXPECT_EQ(ran, 3);
}

// Two plugins with the authenticate hook and a retry: the later calls still read valid texts.
TEST_F(Chain, AuthenticationTextsOutliveTheSessionsBuffers)
{
    std::filesystem::remove(dir.path("3.so"));
    setenv("KESTROM_PLUGIN_HOLD", "2.so", 1);
    setenv("KESTROM_PLUGIN_END", "retry", 1);
    Plugin::List list(dir.path("").substr(0, dir.path("").size() - 1));
    Threads::Plugins contexts(list, &loop);
    Session session;
    Smtp::Plugins plugins(&contexts, &session);
    int ran = 0;
    {
        std::string user = "alice", password = "secret";
        EXPECT_TRUE(plugins.onIncomingAuthentication(user.c_str(), user.size(), password.c_str(), password.size(),
                                                     [&] { ++ran; }));
        user.assign(64, 'x');
        password.assign(64, 'y');
    }
    ASSERT_TRUE(Fixtures::runUntil(
        loop.loop(), [&] { return ran > 0; }, 5.0));
    EXPECT_EQ(log(), (std::vector<std::string>{"1.so authenticate alice secret 5", "2.so authenticate alice secret 5",
                                               "2.so ends retry", "1.so authenticate alice secret 5",
                                               "2.so authenticate alice secret 5"}));
}

} // namespace
