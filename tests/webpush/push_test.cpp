/*
 * Pushes end to end against a push service on loopback
 * (tests/fixtures/webpushreceiver.py on 127.0.48.1, one process for the
 * binary): it decrypts every body with the subscription's private key, checks
 * the VAPID token with python3-cryptography and logs what it saw.
 */
#include "browse/context.h"
#include "browse/handler.h"
#include "dns/resolver/config.h"
#include "dns/resolver/context.h"
#include "dns/resolver/libev.h"
#include "foundation/json/value.h"
#include "webpush/context.h"
#include "webpush/encrypted.h"
#include "webpush/handler.h"
#include "webpush/subscription.h"
#include "webpush/vapid.h"

#include "network/loop.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Norvander;

namespace
{

/// The push service: one python process for the whole binary, stopped by pid.
class Receiver : public ::testing::Environment
{
public:
    static constexpr const char *address = "127.0.48.1";
    static constexpr const char *trusted = "https://push.example.com:9443";
    static constexpr const char *untrusted = "https://push.example.com:9444";

    static const std::string &ensure()
    {
        Receiver &self = *instance;
        if (self._pid > 0) return self._directory;
        char directory[] = "/tmp/kestrom-webpush-XXXXXX";
        if (mkdtemp(directory) == nullptr) throw std::runtime_error("mkdtemp failed");
        int pipefd[2];
        if (pipe(pipefd) != 0) throw std::runtime_error("pipe");
        std::string watch = std::to_string(getpid());
        pid_t pid = fork();
        if (pid == 0)
        {
            dup2(pipefd[1], 1);
            execl("/usr/bin/python3", "python3", KESTROM_SOURCE_DIR "/tests/fixtures/webpushreceiver.py", "serve",
                  directory, address, "9443", "9444", watch.c_str(), nullptr);
            _exit(127);
        }
        close(pipefd[1]);
        char ready[6] = {};
        ssize_t got = read(pipefd[0], ready, 5);
        close(pipefd[0]);
        if (got != 5) throw std::runtime_error("the push receiver did not start (python3-cryptography, openssl?)");
        self._pid = pid;
        self._directory = directory;
        return self._directory;
    }

    void TearDown() override
    {
        if (_pid <= 0) return;
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
        _pid = -1;
        std::string remove = "rm -rf " + _directory;
        if (system(remove.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", _directory.c_str());
    }

    static Receiver *instance;

private:
    pid_t _pid = -1;
    std::string _directory;
};

Receiver *Receiver::instance = static_cast<Receiver *>(::testing::AddGlobalTestEnvironment(new Receiver));

struct Outcomes : public WebPush::Handler
{
    std::vector<std::string> reports;
    void onSuccess() override { reports.push_back("success"); }
    void onFailure(const char *message) override { reports.push_back(message); }
};

class Push : public ::testing::Test
{
protected:
    void SetUp() override
    {
        directory = Receiver::ensure();
        std::ofstream(directory + "/hosts") << Receiver::address << " push.example.com\n";
        binding = std::make_unique<DNS::LibEv>(loop.loop());
        auto config = std::make_shared<DNS::Config>();
        config->hosts().load((directory + "/hosts").c_str());
        // nothing listens there: every name the tests use is in the hosts file
        config->addNameserver(DNS::Ip("127.0.48.9"));
        config->timeout(0.2);
        config->attempts(1);
        resolver = std::make_unique<DNS::Context>(binding.get(), config);
        client = std::make_unique<Browse::Context>(&loop, DNS::Ip("0.0.0.0"), *resolver);
        client->tls().set_CAfile((directory + "/ca.pem").c_str());
        pusher = std::make_unique<WebPush::Context>(client.get(), &vapid);
        std::ifstream file(directory + "/keys.json");
        keys = JSON::parse(std::string(std::istreambuf_iterator<char>(file), {}).c_str());
    }

    void TearDown() override
    {
        pusher.reset();
        client.reset();
        loop.runFor(0.1);
        resolver.reset();
    }

    std::shared_ptr<WebPush::Subscription> subscription(const std::string &endpoint) const
    {
        JSON::Value json(fjson_type_object);
        json.set("endpoint", JSON::Value(endpoint));
        json.set("keys", keys);
        return std::make_shared<WebPush::Subscription>(json);
    }

    /// Pushes and waits for the report; then a while longer, so that a second report would show.
    Outcomes push(const std::string &endpoint, const std::string &payload)
    {
        Outcomes outcomes;
        EXPECT_NE(pusher->push(subscription(endpoint), payload, &outcomes), nullptr);
        EXPECT_TRUE(outcomes.reports.empty()) << "reported from inside push()";
        EXPECT_TRUE(loop.runUntil([&] { return !outcomes.reports.empty(); }, 10.0)) << endpoint;
        loop.runFor(0.3);
        return outcomes;
    }

    /// What the receiver logged, one value per request.
    std::vector<JSON::Value> requests() const
    {
        std::vector<JSON::Value> records;
        std::ifstream file(directory + "/requests.log");
        for (std::string line; std::getline(file, line);)
            records.push_back(JSON::parse(line.c_str()));
        return records;
    }

    static std::string hex(const std::string &bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (unsigned char c : bytes)
            text.append(1, digits[c >> 4]).append(1, digits[c & 15]);
        return text;
    }

    std::string directory;
    Testing::Loop loop;
    std::unique_ptr<DNS::LibEv> binding;
    std::unique_ptr<DNS::Context> resolver;
    std::unique_ptr<Browse::Context> client;
    WebPush::Vapid vapid{WebPush::Subject("mailto:push@example.com")};
    std::unique_ptr<WebPush::Context> pusher;
    JSON::Value keys;
};

} // namespace

TEST_F(Push, TheServiceDecryptsTheMessageAndAcceptsTheToken)
{
    const std::string payload = "{\"title\":\"Delivery paused\",\"body\":\"pool \xc3\xa9t\xc3\xa9 at 80%\"}";
    Outcomes outcomes = push(std::string(Receiver::trusted) + "/created", payload);
    ASSERT_EQ(outcomes.reports, std::vector<std::string>{"success"});
    std::vector<JSON::Value> records = requests();
    ASSERT_FALSE(records.empty());
    const JSON::Value &record = records.back();
    EXPECT_EQ(record.get("method").str(), "POST");
    EXPECT_EQ(record.get("path").str(), "/created");
    EXPECT_EQ(record.get("problems").size(), 0u) << record.str();
    EXPECT_EQ(record.get("plaintext").str(), hex(payload));
    EXPECT_EQ(record.get("k").str(), vapid.publickey());
    const JSON::Value token = record.get("token");
    EXPECT_TRUE(token.get("valid").boolean()) << token.str();
    EXPECT_EQ(token.get("claims").get("aud").str(), Receiver::trusted);
    EXPECT_EQ(token.get("claims").get("sub").str(), "mailto:push@example.com");
    const JSON::Value headers = record.get("headers");
    EXPECT_EQ(headers.get("host").str(), "push.example.com:9443");
    EXPECT_EQ(headers.get("content-length").str(), std::to_string(86 + payload.size() + 1 + 16));
    EXPECT_EQ(headers.get("ttl").str(), "2419200");
    EXPECT_NE(headers.get("date").str().find(" GMT"), std::string::npos);
}

TEST_F(Push, EveryOutcomeReachesTheHandlerOnce)
{
    const std::string largest(WebPush::Encrypted::maximumPayload, 'p');
    const std::string trusted = Receiver::trusted;
    struct Row
    {
        const char *what;
        std::string endpoint;
        std::string payload;
        std::string report;
        bool logged; // the receiver saw the request
    } rows[] = {
        {"an empty message", trusted + "/created", "", "success", true},
        {"the largest message", trusted + "/created", largest, "success", true},
        {"a gone subscription without a body", trusted + "/gone", "x", "request failed with response code 410", true},
        {"a refusal with a body", trusted + "/rejected", "x", "subscription rejected", true},
        {"a close without response", trusted + "/close", "x", "connection lost", true},
        {"a message over the record size is never sent", trusted + "/created", largest + "p",
         "payload too large, maximum is 3993", false},
        {"an untrusted certificate gets nothing", std::string(Receiver::untrusted) + "/created", "x",
         "peer certificate not verified", false},
        {"a plain http endpoint gets nothing", "http://push.example.com:9443/created", "x",
         "push endpoint is not an https URL", false},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.what);
        size_t before = requests().size();
        Outcomes outcomes = push(row.endpoint, row.payload);
        EXPECT_EQ(outcomes.reports, std::vector<std::string>{row.report});
        std::vector<JSON::Value> records = requests();
        ASSERT_EQ(records.size(), before + (row.logged ? 1 : 0));
        if (row.logged && row.report == "success")
        {
            EXPECT_EQ(records.back().get("plaintext").str(), hex(row.payload));
            EXPECT_EQ(records.back().get("problems").size(), 0u) << records.back().str();
        }
    }
}

TEST_F(Push, AnAbortedPushIsNotReported)
{
    Outcomes outcomes;
    Browse::Operation *operation =
        pusher->push(subscription(std::string(Receiver::trusted) + "/created"), "x", &outcomes);
    ASSERT_NE(operation, nullptr);
    operation->abort();
    loop.runFor(0.3);
    EXPECT_TRUE(outcomes.reports.empty());
}

TEST_F(Push, AReusedConnectionStillReportsFromTheLoop)
{
    // a kept connection is offered to the next push at once, from inside push()
    client->idleKeep = 5.0;
    const std::string kept = std::string(Receiver::trusted) + "/kept";
    ASSERT_EQ(push(kept, "x").reports, std::vector<std::string>{"success"});
    const std::string tooLarge(WebPush::Encrypted::maximumPayload + 1, 'p');
    Outcomes outcomes = push(kept, tooLarge);
    EXPECT_EQ(outcomes.reports, std::vector<std::string>{"payload too large, maximum is 3993"});
}
