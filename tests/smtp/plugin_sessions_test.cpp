// Plugins in whole sessions, with the C test plugin tests/smtp/plugins/session.c: server sessions on 127.0.62.1
// publishing to the private broker, and the outgoing client against smtp-sink -d on 127.0.62.2.
#include "../foundation/logging/capture.h"
#include "../foundation/toolbox/tempdir.h"
#include "fixtures/command.h"
#include "fixtures/smtpsinks.h"
#include "global/log.h"
#include "plugin/exports.h"
#include "plugin/list.h"
#include "smtp/clientharness.h"
#include "smtp/receiverbroker.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

const char sinkAddress[] = "127.0.62.2";
constexpr uint16_t sinkPort = 2622;

const auto *const sinks = static_cast<Fixtures::SmtpSinks *>(
    ::testing::AddGlobalTestEnvironment(new Fixtures::SmtpSinks(sinkAddress, {{sinkPort, {}}})));

/// One copy of the session plugin in a directory of its own, logging into another.
struct Plugins
{
    Plugins()
    {
        (void)Plugin::exported();
        setenv("KESTROM_PLUGIN_LOG", logs.path("log").c_str(), 1);
        std::filesystem::copy_file(std::string(SMTP_PLUGIN_MODULES) + "/session.so", dir.path("a.so"));
    }
    ~Plugins() { unsetenv("KESTROM_PLUGIN_LOG"); }
    std::string directory() const { return dir.path("").substr(0, dir.path("").size() - 1); }
    std::vector<std::string> log() const
    {
        std::vector<std::string> lines;
        const std::string text = Fixtures::readFile(logs.path("log"));
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }

    /// The pointers logged after `event`, in order.
    std::vector<std::string> pointers(const std::string &event) const
    {
        std::vector<std::string> found;
        for (const auto &line : log())
            if (line.starts_with("a.so " + event + " ")) found.push_back(line.substr(6 + event.size()));
        return found;
    }

    TempDir dir;
    TempDir logs;
};

const char serverAddress[] = "127.0.62.1";
constexpr uint16_t serverPort = 10262;

/// A broker session pool on 127.0.62.1 with two workers, a login engine nobody passes, and the plugins.
struct Server
{
    explicit Server(const Plugins &plugins)
        : broker({"--smtp-threads=2", "--plugin-directory=" + plugins.directory(), "--smtp-auth=file://" + users()},
                 serverAddress, serverPort)
    {
    }
    static std::string users()
    {
        static TempDir dir;
        return dir.write("users", "");
    }
    ReceiverTest::Client client() { return ReceiverTest::Client(nullptr, serverAddress, serverPort); }

    ReceiverTest::Broker broker;
};

TEST(IncomingPlugins, HooksSeeAndSteerTheSession)
{
    Plugins loaded;
    // a second copy: each keeps its own mark on the connection
    std::filesystem::copy_file(loaded.dir.path("a.so"), loaded.dir.path("b.so"));
    setenv("KESTROM_PLUGIN_RECIPIENT", "changed@example.test", 1);
    Capture capture(Global::log);
    {
        Server server(loaded);
        PublishingTest::Peer peer;
        peer.consume("receiver-inbox");
        auto client = server.client();
        EXPECT_EQ(client.read(1), ReceiverTest::greeting);
        // the plugin's own reply stands alone
        client.send("HELO c\r\nMAIL FROM:<blocked@example.test>\r\n");
        EXPECT_EQ(client.read(2), "250 Pleased to meet you\r\n550 5.7.1 no\r\n");
        client.send("MAIL FROM:<a@example.test>\r\nRCPT TO:<local@elsewhere.test>\r\n"
                    "RCPT TO:<other@elsewhere.test>\r\n");
        EXPECT_EQ(client.read(3), "250 2.1.0 Sender OK\r\n250 2.1.5 Recipient OK\r\n"
                                  "554 5.7.1 Relay access denied\r\n");
        client.send("DATA\r\n");
        EXPECT_EQ(client.read(1), "354 End data with <CR><LF>.<CR><LF>\r\n");
        client.send("From: a@example.test\r\nSubject: s\r\n\r\nbody\r\n.\r\nQUIT\r\n");
        EXPECT_EQ(client.read(3).substr(0, 4), "250-");
        ASSERT_TRUE(peer.until([&] { return peer.of("receiver-inbox").size() == 1; }));
        EXPECT_EQ(Norvander::JSON::parse(peer.of("receiver-inbox")[0].body.c_str())["recipient"].str(),
                  "changed@example.test");
        EXPECT_TRUE(client.closedSilently());
    }
    unsetenv("KESTROM_PLUGIN_RECIPIENT");
    const auto lines = loaded.log();
    auto has = [&](const std::string &line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("a.so close own mark") && has("b.so close own mark")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(has("a.so pipe readable")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(has("a.so sender-local false")) << ::testing::PrintToString(lines);
    // context data per worker: two workers, two marks, and the session's is one of them
    const auto workers = loaded.pointers("worker");
    ASSERT_EQ(workers.size(), 2u);
    EXPECT_NE(workers[0], workers[1]);
    const auto connects = loaded.pointers("connect");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_TRUE(connects[0] == workers[0] || connects[0] == workers[1]) << connects[0];
    Global::log.flush();
    bool logged = false;
    for (const auto &[level, text] : capture.lines)
        logged |= level == Norvander::Logging::info && text == "[plugin] (invalid priority) connected";
    EXPECT_TRUE(logged) << ::testing::PrintToString(capture.texts());
}

// A connect hook held by a timer delays the greeting; a timer stopped before it fires never calls back.
TEST(IncomingPlugins, HeldConnectHookDelaysTheGreeting)
{
    Plugins loaded;
    setenv("KESTROM_PLUGIN_DELAY_CONNECT", "1", 1);
    {
        Server server(loaded);
        auto client = server.client();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(client.read(1), ReceiverTest::greeting);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(450));
        EXPECT_LT(waited, std::chrono::milliseconds(3000));
        client.send("QUIT\r\n");
        EXPECT_EQ(client.read(1), "221 2.0.0 Bye\r\n");
    }
    unsetenv("KESTROM_PLUGIN_DELAY_CONNECT");
    const auto lines = loaded.log();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "a.so timer fired"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "a.so fired too early"), lines.end());
}

// A client that leaves while its message is held (a plugin's hook here; a slow publish or check the same) is not kept
// in CLOSE-WAIT: the session's time-out closes its socket, and the session itself goes once the hook has ended.
TEST(IncomingPlugins, AClientThatLeftIsClosedAtTheTimeoutWhileItsMessageIsHeld)
{
    using namespace std::chrono_literals;
    Plugins loaded;
    setenv("KESTROM_PLUGIN_HOLD_MESSAGE", "12", 1);
    auto waiting = []
    { return Fixtures::run("ss -Htan state close-wait '( sport = :" + std::to_string(serverPort) + " )' | wc -l"); };
    auto until = [](const std::function<bool()> &done, std::chrono::milliseconds within)
    {
        for (const auto deadline = std::chrono::steady_clock::now() + within; !done();)
        {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    };
    auto held = [&]
    {
        const auto lines = loaded.log();
        return std::find(lines.begin(), lines.end(), "a.so message held") != lines.end();
    };
    {
        Server server(loaded);
        {
            auto client = server.client();
            EXPECT_EQ(client.read(1), ReceiverTest::greeting);
            client.send("HELO client.test\r\nMAIL FROM:<a@example.test>\r\n");
            EXPECT_EQ(client.read(2), "250 Pleased to meet you\r\n250 2.1.0 Sender OK\r\n");
            client.send("RCPT TO:<local@example.test>\r\nDATA\r\n");
            EXPECT_EQ(client.read(2), "250 2.1.5 Recipient OK\r\n354 End data with <CR><LF>.<CR><LF>\r\n");
            client.send("From: a@example.test\r\nSubject: held\r\n\r\nbody\r\n.\r\n");
            ASSERT_TRUE(until(held, 10s));
        }
        // the 1-s time-out passes several times before the hook ends
        EXPECT_TRUE(until([&] { return waiting() == "0\n"; }, 8s)) << waiting();
    }
    unsetenv("KESTROM_PLUGIN_HOLD_MESSAGE");
    const auto lines = loaded.log();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "a.so message released"), lines.end());
}

// Watchers that a plugin keeps on every worker for the worker's whole life do not hold its stop: the idle session is
// told and closed, the workers' loops end with it, and the plugin lets the watchers go in its cleanup hook.
TEST(IncomingPlugins, WatchersKeptForTheWorkersLifeDoNotHoldTheStop)
{
    Plugins loaded;
    setenv("KESTROM_PLUGIN_KEEP_WATCHING", "1", 1);
    auto server = std::make_unique<Server>(loaded);
    auto client = server->client();
    EXPECT_EQ(client.read(1), ReceiverTest::greeting);
    const auto start = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    unsetenv("KESTROM_PLUGIN_KEEP_WATCHING");
    EXPECT_EQ(client.read(1), "421 4.3.2 Service shutting down\r\n");
    EXPECT_TRUE(client.closedSilently());
    const auto lines = loaded.log();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "a.so cleanup watchers"), 2) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "a.so watcher readable"), 0);
}

/// The sink's dump of the one message since the directory was emptied, read once it holds `tail`.
std::string dumped(const std::string &tail)
{
    std::string text;
    for (int attempt = 0; attempt < 200 && text.find(tail) == std::string::npos; ++attempt)
    {
        if (attempt > 0) usleep(10000);
        for (const auto &entry : std::filesystem::directory_iterator(sinks->dumpDirectory(sinkPort)))
            text = Fixtures::readFile(entry.path());
    }
    return text;
}

class OutgoingPlugins : public SmtpTest::SmtpClient
{
};

TEST_F(OutgoingPlugins, OutDataReplacesTheMessageAndOutSentSeesWhatWent)
{
    Plugins loaded;
    Plugin::List list(loaded.directory());
    plugins = &list;
    text = "From: s@example.org\r\nTo: r@example.org\r\nSubject: original\r\n\r\nold body\r\n";
    for (const auto &entry : std::filesystem::directory_iterator(sinks->dumpDirectory(sinkPort)))
        std::filesystem::remove(entry.path());
    setenv("KESTROM_PLUGIN_OUT_MIME", "Subject: replaced\r\nFrom: s@example.org\r\n\r\nnew body\r\n", 1);
    const std::vector<std::string> options{"--smtp-sink-ip=" + std::string(sinkAddress),
                                           "--smtp-sink-port=" + std::to_string(sinkPort)};
    EXPECT_EQ(run(options), "connected | delivered 250 | reusable | closed");
    unsetenv("KESTROM_PLUGIN_OUT_MIME");
    const std::string sent = dumped("new body");
    EXPECT_NE(sent.find("Subject: replaced"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("old body"), std::string::npos) << sent;
    EXPECT_EQ(loaded.log(), std::vector<std::string>{"a.so sent Subject: replaced"});
    plugins = nullptr;
}

} // namespace
