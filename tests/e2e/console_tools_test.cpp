/*
 * The console's tools, push and revive routes on the running program. The lookups ask the harness's zone, whose
 * tools.test has mail exchangers of the preferences 20, 10 and 10; the program reads a configuration file full of
 * secrets, which the console shows masked. Push subscriptions go to tests/fixtures/webpushreceiver.py (its own test
 * CA through SSL_CERT_FILE, push.example.com in the zone), and each one stored or removed reaches the program's
 * notification context through the reload it announces. The program sends from 127.0.0.2 alone, so that the pair
 * that goes offline towards a stopped sink is known and a browser can follow it.
 */
#include "e2e/browser.h"
#include "e2e/harness.h"

#include "fixtures/pythonserver.h"
#include "foundation/json/value.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

using E2e::Harness;
using E2e::Program;
using Norvander::JSON::Value;

const char *const token = "e2e tools token";

/// A configuration file with every kind of secret; the command line overrides each value that the program uses.
const char *const configuration = "# the console shows this file\n"
                                  "rabbitmq-address: amqp://guest:p@ss@127.0.0.1/, amqps://user:pw@127.0.0.1:5673/\n"
                                  "smtp-sink-password = p,a;ss!word\n"
                                  "www-password:\n"
                                  "database: mysql://reader@127.0.0.1/settings\n"
                                  "storage-address: http://127.0.0.1:8080/store\n"
                                  "  www-auth: hardcoded://kestrom:secret\n";

const char *const masked = "# the console shows this file\n"
                           "rabbitmq-address: amqp://xxxx:xxxx@127.0.0.1/, amqps://xxxx:xxxx@127.0.0.1:5673/\n"
                           "smtp-sink-password = xxxxxxxx\n"
                           "www-password:\n"
                           "database: mysql://xxxx:xxxx@127.0.0.1/settings\n"
                           "storage-address: http://127.0.0.1:8080/store\n"
                           "  www-auth: hardcoded://xxxx:xxxx\n";

/// A console request with the token: the body and the status; `options` are curl's, before the path.
std::pair<std::string, int> console(const std::string &path, const std::vector<std::string> &options = {})
{
    std::string command =
        "curl -sS --max-time 20 -w '\\n%{http_code}' -H 'Authorization: Bearer " + std::string(token) + "'";
    for (const auto &option : options)
        command += " '" + option + "'";
    const std::string output = Fixtures::run(command + " 'http://127.0.0.1:8485" + path + "'");
    const size_t end = output.rfind('\n');
    if (end == std::string::npos) return {output, 0};
    return {output.substr(0, end), std::atoi(output.c_str() + end + 1)};
}

/// Whether the program has reloaded its notification settings, and installed them, since its output had `from` bytes.
bool reloaded(size_t from)
{
    const std::string output = Program::output();
    for (size_t at = output.find("[Loader] Reloading", from); at != std::string::npos;
         at = output.find("[Loader] Reloading", at + 1))
    {
        const std::string line = output.substr(at, output.find('\n', at) - at);
        if (line.find("notifications") != std::string::npos &&
            output.find("[Database] Snapshot installed", at) != std::string::npos)
            return true;
    }
    return false;
}

class ConsoleTools : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Harness &harness = Harness::instance();
        ASSERT_EQ(harness.error, "");
        receiver = harness.dir + "/push";
        ASSERT_EQ(mkdir(receiver.c_str(), 0700), 0);
        pushing = Fixtures::startPython(KESTROM_SOURCE_DIR "/tests/fixtures/webpushreceiver.py",
                                        {"serve", receiver, "127.0.0.90", "9443", "9444", std::to_string(getpid())},
                                        "the push receiver did not start (python3-cryptography, openssl?)");
        setenv("SSL_CERT_FILE", (receiver + "/ca.pem").c_str(), 1);
        Fixtures::writeFile(harness.dir + "/tools.conf", configuration);

        Program::settings({E2e::tokenRow("tools", token)});
        program = new Program;
        program->start({"--config-file=" + harness.dir + "/tools.conf", "--smtp-default-ips=127.0.0.2",
                        "--render-useragent=Console/2"});
        ASSERT_TRUE(program->ready()) << Program::output();
        // A reload announced before the program's own queue is bound to the cluster exchange never comes back to it.
        ASSERT_TRUE(E2e::waitFor(
            [] { return Program::output().find("[Cluster] Connection re-established") != std::string::npos; }, 20))
            << Program::output();
    }

    static void TearDownTestSuite()
    {
        if (program != nullptr)
        {
            EXPECT_EQ(program->stop(), 0) << Program::output();
        }
        delete program;
        program = nullptr;
        Fixtures::stopPython(pushing);
    }

    /// The plain texts that the push service decrypted for the browser named in an endpoint's query.
    static std::vector<std::string> pushed(const std::string &browser)
    {
        std::vector<std::string> texts;
        std::ifstream log(receiver + "/requests.log");
        for (std::string line; std::getline(log, line);)
        {
            const Value request = Norvander::JSON::parse(line.c_str());
            const char *path = request.get("path").c_str();
            const char *hex = request.get("plaintext").c_str();
            if (path == nullptr || hex == nullptr || !std::string(path).ends_with("?" + browser)) continue;
            std::string text;
            for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2)
                text += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
            texts.push_back(text);
        }
        return texts;
    }

    static bool got(const std::string &browser, const std::string &text)
    {
        for (const auto &one : pushed(browser))
            if (one == text) return true;
        return false;
    }

    /// A browser's subscription to the push service with its keys; `auth` in place of its secret when given.
    static std::string subscription(const std::string &browser, const std::string &auth = "")
    {
        std::ifstream file(receiver + "/keys.json");
        Value keys = Norvander::JSON::parse(std::string(std::istreambuf_iterator<char>(file), {}).c_str());
        if (!auth.empty()) keys.set("auth", Value(auth));
        Value json(fjson_type_object);
        json.set("endpoint", Value("https://push.example.com:9443/created?" + browser));
        json.set("keys", keys);
        return json.str();
    }

    static inline std::string receiver;
    static inline pid_t pushing = -1;
    static inline Program *program = nullptr;
};

TEST_F(ConsoleTools, LookupsAnswerFromTheZoneAndNeverFail)
{
    // the order of equal preferences is not defined
    const std::set<std::pair<std::string, int>> mx = {
        {R"([{"priority":10,"server":"mx1.test"},{"priority":10,"server":"mx2.test"},{"priority":20,"server":"mx3.test"}])",
         200},
        {R"([{"priority":10,"server":"mx2.test"},{"priority":10,"server":"mx1.test"},{"priority":20,"server":"mx3.test"}])",
         200}};
    EXPECT_EQ(mx.count(console("/dns?query=tools.test&type=mx")), 1u) << console("/dns?query=tools.test&type=mx").first;
    const std::set<std::pair<std::string, int>> mxips = {
        {R"([{"priority":10,"ip":"127.0.0.11"},{"priority":10,"ip":"127.0.0.12"},{"priority":20,"ip":"127.0.0.13"}])",
         200},
        {R"([{"priority":10,"ip":"127.0.0.12"},{"priority":10,"ip":"127.0.0.11"},{"priority":20,"ip":"127.0.0.13"}])",
         200}};
    EXPECT_EQ(mxips.count(console("/dns?query=tools.test&type=mxips")), 1u)
        << console("/dns?query=tools.test&type=mxips").first;

    struct Row
    {
        const char *query;
        const char *answer;
    } rows[] = {
        {"query=mx1.test&type=mxips", R"([{"priority":0,"ip":"127.0.0.11"}])"},
        {"query=mta2.e2e.test&type=ips", R"(["127.0.0.2"])"},
        {"query=127.0.0.9&type=ips", R"(["127.0.0.9"])"},
        {"query=2001:DB8:0::1&type=ips", R"(["2001:db8::1"])"},
        {"query=tools.test&type=MX", "[]"},
        {"query=tools.test", "[]"},
        {"query=missing.test&type=mx", "[]"},
        {"query=missing.test&type=ips", "[]"},
        {"query=mx1.test&type=mx", "[]"},
        {"type=mx", "[]"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(console("/dns?" + std::string(row.query)), std::make_pair(std::string(row.answer), 200)) << row.query;

    EXPECT_EQ(console("/validation?hostname=mx1.test"), std::make_pair(std::string("{}"), 200));
    EXPECT_EQ(console("/validation?hostname=m_x.test"), std::make_pair(std::string(), 404));
    EXPECT_EQ(console("/validation"), std::make_pair(std::string(), 404));
}

TEST_F(ConsoleTools, TheConfigurationFileIsShownWithoutItsSecrets)
{
    EXPECT_EQ(console("/config"), std::make_pair(std::string(masked), 200));
    EXPECT_EQ(console("/config", {"-o", "/dev/null", "-w", "%{content_type}"}).first, "text/plain");
    EXPECT_EQ(console("/useragent", {"-H", "User-Agent:"}),
              std::make_pair(std::string(R"({"current":null,"required":"Console\/2"})"), 200));
    EXPECT_EQ(console("/useragent", {"-A", "Browser/9"}),
              std::make_pair(std::string(R"({"current":"Browser\/9","required":"Console\/2"})"), 200));
    EXPECT_EQ(console("/navigationoptions"), std::make_pair(std::string(R"({"renderer":{"enabled":true}})"), 200));
}

TEST_F(ConsoleTools, TheLogFilesAreTheRecordFileAndItsRotations)
{
    const std::string dir = Harness::instance().dir;
    std::ofstream(Program::sendBin(), std::ios::app).flush();
    Fixtures::writeFile(dir + "/send.bin.2", "22");
    Fixtures::writeFile(dir + "/send.bin.1", "four");
    ASSERT_EQ(mkdir((dir + "/send.bin.d").c_str(), 0700), 0);

    const auto answer = console("/logfiles");
    ASSERT_EQ(answer.second, 200) << answer.first;
    const Value files = Norvander::JSON::parse(answer.first.c_str());
    ASSERT_EQ(files.size(), 3u) << answer.first;
    // "%Y-%m-%d %H:%M:%S": digits everywhere but at the separators
    const auto time = [](const char *text)
    {
        const std::string shape = "dddd-dd-dd dd:dd:dd";
        if (text == nullptr || std::string(text).size() != shape.size()) return false;
        for (size_t i = 0; i < shape.size(); ++i)
            if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
                return false;
        return true;
    };
    const char *names[] = {"send.bin", "send.bin.1", "send.bin.2"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(files.get(i).get("name").c_str(), names[i]) << answer.first;
        EXPECT_TRUE(time(files.get(i).get("modified").c_str())) << answer.first;
    }
    EXPECT_EQ(files.get(1).get("size").numeric(), 4) << answer.first;
    EXPECT_EQ(files.get(2).get("size").numeric(), 2) << answer.first;
}

TEST_F(ConsoleTools, SubscriptionsGetTheTestNotificationOnceReloaded)
{
    EXPECT_EQ(console("/subscription", {"--data-urlencode", "subscription=" + subscription("short", "AAAAAAAAAAA")}),
              std::make_pair(std::string(), 500));
    EXPECT_EQ(console("/subscriptions"), std::make_pair(std::string("[]"), 200));

    size_t from = Program::output().size();
    EXPECT_EQ(console("/subscription",
                      {"--data-urlencode", "subscription=" + subscription("b1"), "--data-urlencode", "name=laptop"}),
              std::make_pair(std::string(R"({"id":1})"), 200));
    // the insert names the notifications, and the program reloads them: no restart needed
    ASSERT_TRUE(E2e::waitFor([&] { return reloaded(from); }, 20)) << Program::output().substr(from);
    const auto listed = console("/subscriptions");
    const Value rows = Norvander::JSON::parse(listed.first.c_str());
    ASSERT_EQ(rows.size(), 1u) << listed.first;
    EXPECT_EQ(rows.get(0).get("id").numeric(), 1) << listed.first;
    EXPECT_STREQ(rows.get(0).get("name").c_str(), "laptop") << listed.first;
    EXPECT_TRUE(rows.get(0).contains("created")) << listed.first;
    EXPECT_EQ(listed.first.find("p256dh"), std::string::npos) << listed.first;

    EXPECT_EQ(console("/testnotification", {"-d", "payload=hello"}), std::make_pair(std::string(), 200));
    EXPECT_TRUE(E2e::waitFor([] { return got("b1", "hello"); }, 20)) << Program::output().substr(from);
    EXPECT_EQ(console("/testnotification", {"-d", "other=1"}), std::make_pair(std::string(), 400));

    from = Program::output().size();
    EXPECT_EQ(console("/subscription", {"--data-urlencode", "subscription=" + subscription("b2")}),
              std::make_pair(std::string(R"({"id":2})"), 200));
    ASSERT_TRUE(E2e::waitFor([&] { return reloaded(from); }, 20)) << Program::output().substr(from);
    from = Program::output().size();
    EXPECT_EQ(console("/subscription", {"-X", "DELETE", "-d", "id=1"}), std::make_pair(std::string(), 200));
    ASSERT_TRUE(E2e::waitFor([&] { return reloaded(from); }, 20)) << Program::output().substr(from);

    EXPECT_EQ(console("/testnotification", {"-d", "payload=after"}), std::make_pair(std::string(), 200));
    EXPECT_TRUE(E2e::waitFor([] { return got("b2", "after"); }, 20)) << Program::output().substr(from);
    // the removed browser gets nothing more, and the later one never got what was sent before it subscribed
    EXPECT_EQ(pushed("b1"), std::vector<std::string>{"hello"});
    EXPECT_EQ(pushed("b2"), std::vector<std::string>{"after"});
    // without an id nothing goes; the one posted without a name has the empty one
    EXPECT_EQ(console("/subscription", {"-X", "DELETE", "-H", "Content-Length: 0"}),
              std::make_pair(std::string(), 200));
    const Value left = Norvander::JSON::parse(console("/subscriptions").first.c_str());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.get(0).get("id").numeric(), 2);
    EXPECT_STREQ(left.get(0).get("name").c_str(), "");
}

TEST_F(ConsoleTools, ReviveBringsAnOfflinePairBack)
{
    Harness &harness = Harness::instance();
    E2e::Browser pair("pair", "/events?from=127.0.0.2&to=127.0.0.11", token);
    ASSERT_TRUE(E2e::waitFor([&] { return pair.count("mta") > 0; }, 20)) << pair.dump();

    harness.sink(0).stop();
    harness.publish("outbox",
                    {R"({"envelope":"s@d1.test","recipient":"r@d1.test","mime":")" +
                     E2e::escaped("From: s@d1.test\r\nTo: r@d1.test\r\nSubject: revive\r\n\r\nbody\r\n") + "\"}"});
    ASSERT_TRUE(E2e::waitFor([&] { return pair.count("offline") > 0; }, 30)) << pair.dump() << Program::output();

    // nothing to revive: every one answers the same, and the pair stays offline
    const std::pair<std::string, int> none("{}", 200);
    EXPECT_EQ(console("/revive", {"-d", "localip=127.0.0.2"}), none);
    EXPECT_EQ(console("/revive", {"-d", "localip=127.0.0.9&remoteip=127.0.0.11"}), none);
    EXPECT_EQ(console("/revive", {"-d", "localip=mta2&remoteip=127.0.0.11"}), none);
    EXPECT_EQ(console("/revive", {"-d", "localip=127.0.0.2&remoteip=::1"}), none);
    EXPECT_EQ(console("/revive", {"-d", "localip=127.0.0.2&domain=never.test&remoteip=127.0.0.11"}), none);
    EXPECT_EQ(console("/revive", {"-d", "localip=127.0.0.2&domain=a_b.test"}), none);
    // with a domain only the pair towards its group is revived, not the one towards the address
    EXPECT_EQ(console("/revive", {"-d", "localip=127.0.0.2&domain=d1.test&remoteip=127.0.0.11"}), none);
    EXPECT_EQ(pair.count("online"), 0u) << pair.dump();

    harness.sink(0).start();
    EXPECT_EQ(console("/revive", {"-d", "localip=127.0.0.2&remoteip=127.0.0.11"}), none);
    EXPECT_TRUE(E2e::waitFor([&] { return pair.count("online") > 0; }, 20)) << pair.dump();
}

} // namespace
