// The HTTP engine against nginx's WebDAV module: TLS verified through the test CA,
// HTTP Basic credentials only towards a verified https peer, and what reaches the
// server (its access log, DIR/dav.log: port status method uri authorization).
#include "environment.h"
#include "helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

using namespace Norvander;
using NoSqlTest::Loop;
using NoSqlTest::Recorder;
using NoSqlTest::run;
using NoSqlTest::Watcher;

namespace
{

std::string log()
{
    std::ifstream file(NoSqlTest::peers() + "/dav.log");
    return std::string(std::istreambuf_iterator<char>(file), {});
}

/// The answers of a set and a get of one key.
std::vector<std::string> roundTrip(const std::string &address, std::string &error)
{
    Loop loop;
    Watcher watcher;
    Recorder recorder;
    auto connection = std::make_unique<NoSql::Connection>(&loop, address, &watcher);
    auto reference = std::make_unique<NoSql::Reference>(&loop, connection.get());
    recorder.then = [&](const std::string &event)
    {
        if (event.rfind("stored", 0) == 0 || event.rfind("not stored", 0) == 0) reference->get("entry", &recorder);
    };
    reference->set("entry", "value", 5, 60, &recorder);
    EXPECT_TRUE(run(loop, [&] { return recorder.events.size() == 2; })) << address;
    error = watcher.error;
    if (recorder.value != "value" && recorder.events.size() == 2 && recorder.events[1] == "found entry")
        ADD_FAILURE() << "wrong value " << recorder.value;
    reference.reset();
    connection.reset();
    NoSqlTest::drain(loop);
    return recorder.events;
}

TEST(Http, TlsAndCredentials)
{
    ASSERT_TRUE(NoSqlTest::failure().empty()) << NoSqlTest::failure();
    const std::vector<std::string> done{"stored entry", "found entry"};
    const std::vector<std::string> refused{"not stored entry", "not found entry"};
    const std::string basic = "Basic YWxpY2U6b3BlbiBzZXNhbWU="; // alice:open sesame
    struct Case
    {
        const char *what;
        std::string address;
        std::vector<std::string> answers;
        /// What the server logged of the requests; empty: none reached it.
        std::string logged;
        const char *error;
    };
    const Case cases[] = {
        {"TLS from the test CA", "https://dav.example.net:8443/tls/", done, "8443 201 PUT /tls/entry -", ""},
        {"Basic over verified TLS", "https://alice:open sesame@dav.example.net:8444/auth/", done,
         "8444 201 PUT /auth/entry " + basic, ""},
        {"wrong password", "https://alice:wrong@dav.example.net:8444/auth/", refused, "8444 401 PUT /auth/entry", ""},
        {"credentials to a self-signed peer", "https://alice:open sesame@self.example.net:8443/self/", refused, "", ""},
        {"credentials over plain http", "http://alice:open sesame@127.0.0.80:8081/plain/", refused, "",
         "credentials are sent only over https"},
        {"no credentials, certificate not needed",
         "https://self.example.net:8443/anonymous/",
         {"not stored entry", "not found entry"},
         "8443 401 PUT /anonymous/entry -",
         ""},
    };
    for (const Case &c : cases)
    {
        size_t before = log().size();
        std::string error;
        EXPECT_EQ(roundTrip(c.address, error), c.answers) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // nginx writes its log line once the response is out: wait for it, boundedly
        Loop wait;
        std::string logged;
        run(
            wait,
            [&]
            {
                logged = log().substr(before);
                // the set and the get
                return c.logged.empty() || std::count(logged.begin(), logged.end(), '\n') == 2;
            },
            2.0);
        if (c.logged.empty())
            EXPECT_EQ(logged, "") << c.what;
        else
            EXPECT_EQ(logged.rfind(c.logged, 0), 0u) << c.what << ": " << logged;
    }
}

TEST(Http, StoredObjectsAndRefusedKeys)
{
    ASSERT_TRUE(NoSqlTest::failure().empty()) << NoSqlTest::failure();
    Loop loop;
    Watcher watcher;
    Recorder recorder;
    {
        NoSql::Connection connection(&loop, "http://127.0.0.80:8080/objects", &watcher);
        NoSql::Reference reference(&loop, &connection);
        reference.set("dir/name", "body", 4, 0, &recorder);
        // keys the server would resolve to another object
        for (const char *key : {"../escape", "a//b", "./x", "a/..", ""})
            reference.set(key, "x", 1, 60, &recorder);
        EXPECT_TRUE(run(loop, [&] { return recorder.events.size() == 6; }));
    }
    NoSqlTest::drain(loop);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"not stored ../escape", "not stored a//b", "not stored ./x",
                                                         "not stored a/..", "not stored ", "stored dir/name"}));
    // the expiry is the object's first line; 0 never expires
    std::ifstream object(NoSqlTest::peers() + "/dav/objects/dir/name");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(object), {}), "0\nbody");
}

TEST(Http, ExpiredObjectsGoWhenRead)
{
    ASSERT_TRUE(NoSqlTest::failure().empty()) << NoSqlTest::failure();
    Loop loop;
    Watcher watcher;
    std::string file = NoSqlTest::peers() + "/dav/expiring/entry";
    {
        NoSql::Connection connection(&loop, "http://127.0.0.80:8080/expiring/", &watcher);
        NoSql::Reference reference(&loop, &connection);
        Recorder stored;
        reference.set("entry", "value", 5, 1, &stored);
        ASSERT_TRUE(run(loop, [&] { return !stored.events.empty(); }));
        EXPECT_TRUE(std::ifstream(file).good());
        // read until it has expired (a second, two at most), then the object is removed
        Recorder reader;
        bool gone = run(
            loop,
            [&]
            {
                reader.events.clear();
                reference.get("entry", &reader);
                run(loop, [&] { return !reader.events.empty(); });
                return reader.events == std::vector<std::string>{"not found entry"};
            },
            4.0);
        EXPECT_TRUE(gone);
        EXPECT_TRUE(run(
            loop, [&] { return !std::ifstream(file).good(); }, 2.0));
    }
    NoSqlTest::drain(loop);
}

} // namespace

namespace
{

// s3rver knows one account (S3RVER) and refuses requests signed for another; it takes
// any signature of its own account, so the signature itself is checked by the signer tests.
TEST(S3, UnknownAccountsAreRefused)
{
    ASSERT_TRUE(NoSqlTest::failure().empty()) << NoSqlTest::failure();
    std::string error;
    EXPECT_EQ(roundTrip("s3://S3RVER:S3RVER@s3.example.net:4443/kestrom/signed", error),
              (std::vector<std::string>{"stored entry", "found entry"}));
    EXPECT_EQ(roundTrip("s3://UNKNOWN:S3RVER@s3.example.net:4443/kestrom/signed", error),
              (std::vector<std::string>{"not stored entry", "not found entry"}));
}

} // namespace
