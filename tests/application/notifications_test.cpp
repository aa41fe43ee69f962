/*
 * The push notifications of the console's users, end to end: the context's
 * own resolver reads a private /etc/hosts that names the push service
 * (tests/fixtures/webpushreceiver.py on 127.0.70.2), its HTTP client trusts
 * the service's test CA through SSL_CERT_FILE, and its settings come from a
 * SQLite settings database. The service decrypts every body with the
 * subscription's key, checks the VAPID token and logs what it saw; the query
 * of an endpoint names the browser.
 */
#include "application/notifications.h"

#include "config/helpers.h"
#include "database/lines.h"
#include "database/tables.h"
#include "fixtures/pythonserver.h"
#include "fixtures/systemfiles.h"
#include "foundation/json/value.h"
#include "local/notifications.h"
#include "network/loop.h"
#include "sql/connection.h"
#include "sql/statement.h"
#include "webpush/vapid.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr const char *address = "127.0.70.2";
constexpr const char *nameserver = "127.0.112.1";
constexpr const char *service = "https://push.example.com:9443/created?";

/**
 * The name server of the private resolv.conf. The hosts file answers the
 * service's IPv4 address; the client also asks for its IPv6 addresses, and
 * this says at once that there are none, where silence would cost a timeout.
 */
class NoData
{
public:
    void start()
    {
        _socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(53);
        inet_pton(AF_INET, nameserver, &where.sin_addr);
        if (_socket < 0 || bind(_socket, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0)
            throw std::runtime_error(std::string("cannot listen on ") + nameserver + ":53: " + strerror(errno));
        _thread = std::thread([this] { serve(); });
    }

    void stop()
    {
        if (!_thread.joinable()) return;
        _stopped = true;
        _thread.join();
        close(_socket);
    }

private:
    void serve() const
    {
        while (!_stopped)
        {
            pollfd wait{_socket, POLLIN, 0};
            if (poll(&wait, 1, 100) != 1) continue;
            unsigned char query[512];
            sockaddr_in peer{};
            socklen_t size = sizeof peer;
            ssize_t got = recvfrom(_socket, query, sizeof query, 0, reinterpret_cast<sockaddr *>(&peer), &size);
            // the header, then the one question: labels up to the root, its type and class
            size_t end = 12;
            while (got > 12 && end < size_t(got) && query[end] != 0)
                end += query[end] + 1;
            end += 5;
            if (got < 12 || end > size_t(got)) continue;
            query[2] = 0x81; // a response to a recursive query, no error
            query[3] = 0x80;
            for (int i = 6; i < 12; ++i)
                query[i] = 0; // no answer, authority or additional records
            sendto(_socket, query, end, 0, reinterpret_cast<sockaddr *>(&peer), size);
        }
    }

    int _socket = -1;
    std::atomic<bool> _stopped{false};
    std::thread _thread;
};

/// The push service, started once for the binary and stopped by pid; also the process's system files.
class Receiver : public ::testing::Environment
{
public:
    void SetUp() override
    {
        try
        {
            start();
            _names.start();
            Fixtures::SystemFiles::install(std::string("nameserver ") + nameserver + "\noptions timeout:1 attempts:1\n",
                                           std::string(address) + " push.example.com\n");
            setenv("SSL_CERT_FILE", (directory + "/ca.pem").c_str(), 1);
        }
        catch (const std::exception &exception)
        {
            error = exception.what();
        }
    }

    void TearDown() override
    {
        _names.stop();
        Fixtures::stopPython(_pid);
        if (!directory.empty() && system(("rm -rf " + directory).c_str()) != 0)
            fprintf(stderr, "cannot remove %s\n", directory.c_str());
    }

    static Receiver *instance;
    std::string directory;
    std::string error;

private:
    void start()
    {
        char path[] = "/tmp/kestrom-notifications-XXXXXX";
        if (mkdtemp(path) == nullptr) throw std::runtime_error("mkdtemp failed");
        directory = path;
        _pid = Fixtures::startPython(KESTROM_SOURCE_DIR "/tests/fixtures/webpushreceiver.py",
                                     {"serve", directory, address, "9443", "9444", std::to_string(getpid())},
                                     "the push receiver did not start (python3-cryptography, openssl?)");
    }

    pid_t _pid = -1;
    NoData _names;
};

Receiver *Receiver::instance = static_cast<Receiver *>(::testing::AddGlobalTestEnvironment(new Receiver));

/// What one browser was sent.
using Received = std::map<std::string, std::vector<std::string>>;

class Notifications : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(Receiver::instance->error, "");
        directory = Receiver::instance->directory;
        std::ifstream file(directory + "/keys.json");
        keys = Norvander::JSON::parse(std::string(std::istreambuf_iterator<char>(file), {}).c_str());
        Database::Tables(config->database()).create();
        db = std::make_unique<Norvander::Sql::Connection>(config->database().dsn());
        key(vapid);
        logged = requests().size();
    }

    /// The stored key pair, in place of the one before.
    void key(const Norvander::WebPush::Vapid &pair)
    {
        exec("delete from vapid");
        Norvander::Sql::Statement statement(
            db.get(), "insert into vapid (public, private, subject) values (?, ?, 'mailto:push@example.com')");
        statement << pair.publickey().c_str() << pair.privatekey().c_str();
        ASSERT_TRUE(statement.execute());
    }

    /// A browser; by default its endpoint carries its name.
    void subscribe(const std::string &browser, const std::string &endpoint = "")
    {
        Norvander::JSON::Value json(fjson_type_object);
        json.set("endpoint", Norvander::JSON::Value(endpoint.empty() ? service + browser : endpoint));
        json.set("keys", keys);
        Norvander::Sql::Statement statement(
            db.get(), "insert into notification_subscriptions (name, subscription) values (?, ?)");
        std::string text = json.str();
        statement << browser.c_str() << text.c_str();
        ASSERT_TRUE(statement.execute());
    }

    void unsubscribe(const std::string &browser)
    {
        exec("delete from notification_subscriptions where name = '" + browser + "'");
    }

    void exec(const std::string &text) { ASSERT_TRUE(Norvander::Sql::Statement(db.get(), text).execute()) << text; }

    /// A new settings object, as a reload of the group makes it.
    std::shared_ptr<const ::Notifications::Settings> load() const
    {
        return std::make_shared<const ::Notifications::Settings>(db.get());
    }

    std::unique_ptr<::Notifications::Context> context(const std::shared_ptr<const ::Notifications::Settings> &settings)
    {
        return std::make_unique<::Notifications::Context>(&loop, settings);
    }

    /// Runs the loop until every push started has been answered and its connection closed.
    void settle(const ::Notifications::Context &context)
    {
        ASSERT_TRUE(loop.runUntil([&] { return context.running() == 0 && context.connections() == 0; }, 10.0))
            << "a push got no answer";
    }

    std::vector<Norvander::JSON::Value> requests() const
    {
        std::vector<Norvander::JSON::Value> records;
        std::ifstream file(directory + "/requests.log");
        for (std::string line; std::getline(file, line);)
            records.push_back(Norvander::JSON::parse(line.c_str()));
        return records;
    }

    /// What each browser was sent since the last call, in order of arrival; checks each request.
    Received received(const std::string &publickey)
    {
        Received result;
        std::vector<Norvander::JSON::Value> all = requests();
        for (size_t i = logged; i < all.size(); ++i)
        {
            const Norvander::JSON::Value &record = all[i];
            std::string path = record.get("path").str();
            EXPECT_EQ(record.get("problems").size(), 0u) << record.str();
            EXPECT_EQ(record.get("k").str(), publickey) << path;
            result[path.substr(path.find('?') + 1)].push_back(text(record.get("plaintext").str()));
        }
        logged = all.size();
        return result;
    }
    Received received() { return received(vapid.publickey()); }

    static std::string text(const std::string &hex)
    {
        std::string bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return bytes;
    }

    static std::vector<std::string> sorted(std::vector<std::string> texts)
    {
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    std::string directory;
    Norvander::JSON::Value keys;
    ConfigTest::Build build;
    std::unique_ptr<Config::File> config = build();
    std::unique_ptr<Norvander::Sql::Connection> db;
    Norvander::WebPush::Vapid vapid{Norvander::WebPush::Subject("mailto:push@example.com")};
    DatabaseTest::Lines lines;
    Testing::Loop loop;
    size_t logged = 0;
};

} // namespace

TEST_F(Notifications, WithoutSubscriptionsANotificationIsOnlyPending)
{
    auto notifications = context(load());
    auto notification = notifications->send("nobody listens");
    EXPECT_EQ(notification->text(), "nobody listens");
    EXPECT_EQ(notifications->pending(), 1u);
    EXPECT_EQ(notifications->running(), 0u) << "a push was started";
    EXPECT_EQ(received(), Received{});
}

TEST_F(Notifications, ADroppedNotificationReachesOnlyTheBrowsersSubscribedThen)
{
    subscribe("one");
    subscribe("two");
    auto notifications = context(load());
    notifications->send("test notification");
    settle(*notifications);
    EXPECT_EQ(received(), (Received{{"one", {"test notification"}}, {"two", {"test notification"}}}));

    subscribe("three");
    notifications->assign(load());
    EXPECT_EQ(notifications->running(), 0u) << "a dropped notification went to a later browser";
    EXPECT_EQ(notifications->pending(), 0u) << "the dead entry stayed";
    settle(*notifications);
    EXPECT_EQ(received(), Received{});
    EXPECT_TRUE(lines.starting("failure during webpush notification", Norvander::Logging::info).empty());
}

TEST_F(Notifications, ANewSubscriptionGetsEveryPendingNotificationAndNoOtherBrowserHearsThemAgain)
{
    subscribe("old");
    auto notifications = context(load());
    auto first = notifications->send("first");
    notifications->send("dropped");
    auto second = notifications->send("second");
    settle(*notifications);
    EXPECT_EQ(sorted(received()["old"]), (std::vector<std::string>{"dropped", "first", "second"}));

    // the same subscriptions in a new object push nothing again
    notifications->assign(load());
    EXPECT_EQ(notifications->running(), 0u);

    subscribe("new");
    notifications->assign(load());
    settle(*notifications);
    Received got = received();
    EXPECT_EQ(got.size(), 1u) << "only the new browser hears them";
    EXPECT_EQ(sorted(got["new"]), (std::vector<std::string>{"first", "second"}));

    // one that leaves and comes back counts as new again; a released notification stays behind
    first.reset();
    unsubscribe("new");
    notifications->assign(load());
    subscribe("new");
    notifications->assign(load());
    settle(*notifications);
    EXPECT_EQ(received(), (Received{{"new", {"second"}}}));
}

TEST_F(Notifications, TheSameSettingsObjectChangesNothingNotEvenThePendingList)
{
    subscribe("one");
    auto settings = load();
    auto notifications = context(settings);
    auto kept = notifications->send("kept");
    notifications->send("gone at once");
    settle(*notifications);
    received();
    ASSERT_EQ(notifications->pending(), 2u);

    notifications->assign(settings);
    EXPECT_EQ(notifications->pending(), 2u);
    EXPECT_EQ(notifications->running(), 0u);
    EXPECT_EQ(notifications->settings(), settings);

    notifications->assign(load());
    EXPECT_EQ(notifications->pending(), 1u);
    EXPECT_NE(notifications->settings(), settings);
    settle(*notifications);
    EXPECT_EQ(received(), Received{});
}

TEST_F(Notifications, PushesToNewBrowsersAreSignedWithTheNewKey)
{
    subscribe("one");
    auto notifications = context(load());
    auto kept = notifications->send("across a key change");
    settle(*notifications);
    received();

    // a browser subscribes with the key the console shows it, the new one
    Norvander::WebPush::Vapid replacement{Norvander::WebPush::Subject("mailto:push@example.com")};
    key(replacement);
    subscribe("two");
    notifications->assign(load());
    settle(*notifications);
    EXPECT_EQ(received(replacement.publickey()), (Received{{"two", {"across a key change"}}}));

    notifications->send("after");
    settle(*notifications);
    EXPECT_EQ(received(replacement.publickey()), (Received{{"one", {"after"}}, {"two", {"after"}}}));
}

TEST_F(Notifications, AFailedPushIsLoggedAndNotRetried)
{
    subscribe("gone", "https://push.example.com:9443/gone");

    auto notifications = context(load());
    notifications->send("refused");
    settle(*notifications);
    EXPECT_EQ(requests().size(), logged + 1);
    EXPECT_EQ(lines.starting("failure during webpush notification", Norvander::Logging::info),
              std::vector<std::string>{"failure during webpush notification: request failed with response code 410"});
}

TEST_F(Notifications, APushStillRunningWhenTheContextGoesReportsNothing)
{
    // a listener that never accepts: the connection is made and its handshake waits
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(9445);
    inet_pton(AF_INET, address, &where.sin_addr);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&where), sizeof where), 0) << strerror(errno);
    ASSERT_EQ(listen(listener, 4), 0);

    subscribe("slow", "https://push.example.com:9445/created");

    auto notifications = context(load());
    notifications->send("never answered");
    pollfd connected{listener, POLLIN, 0};
    EXPECT_TRUE(loop.runUntil([&] { return poll(&connected, 1, 0) == 1; }, 10.0)) << "no connection came";
    EXPECT_EQ(notifications->running(), 1u);
    notifications.reset();
    // the aborted push lets its connection go
    int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    auto ended = [peer]
    {
        char buffer[4096];
        ssize_t got;
        while ((got = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            continue; // the handshake it began
        return got == 0;
    };
    EXPECT_TRUE(loop.runUntil(ended, 10.0)) << "the connection stayed open";
    close(peer);
    close(listener);
    EXPECT_TRUE(lines.starting("failure during webpush notification", Norvander::Logging::info).empty());
}
