/*
 * Pools deleted, given addresses and renamed on the running program, without a restart: a pool deleted through the
 * console's REST routes leaves /mtas at the reload it announces, a record naming it fails with "No matching pool
 * available", its address sends for the pool it is given to next, a pool added again under the deleted name is a
 * pool of its own, and a pool renamed in the settings answers to its new name only. A fresh start on the same
 * settings then shows the same.
 */
#include "e2e/harness.h"

#include "foundation/json/value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using E2e::Harness;
using E2e::Program;
using Norvander::JSON::Value;

const char *const token = "e2e pools token";
const std::string console = "http://127.0.0.1:8485";
const std::string bearer = "Authorization: Bearer " + std::string(token);

/// "body status" of a request with a JSON body.
std::string send(const std::string &method, const std::string &path, const std::string &body)
{
    return E2e::curl(
        {"-X", method, "-H", bearer, "-H", "Content-Type: application/json", "--data-binary", body, console + path});
}

/// The body of a GET that answered 200, parsed; null otherwise.
Value json(const std::string &path)
{
    const std::string reply = E2e::curl({"-H", bearer, console + path});
    if (!reply.ends_with(" 200")) return Value();
    return Norvander::JSON::parse(reply.substr(0, reply.size() - 4).c_str());
}

/// The pool id of each of the sending addresses 127.0.0.2-5 that /mtas lists, as "address=id" lines.
std::string mtas()
{
    std::map<std::string, long> pools;
    const Value list = json("/mtas");
    for (size_t index = 0; list.type() == fjson_type_array && index < list.size(); ++index)
    {
        const Value mta = list.get(static_cast<int>(index));
        const std::string address = mta["ip"].str();
        if (std::find(E2e::sources.begin(), E2e::sources.end(), address) != E2e::sources.end())
            pools[address] = static_cast<long>(mta["pool_id"].numeric());
    }
    std::string text;
    for (const auto &[address, pool] : pools)
        text += address + "=" + std::to_string(pool) + "\n";
    return text;
}

/// The id of the pool of that name in the settings, -1 for none.
long poolid(const std::string &name)
{
    const Value list = json("/pools");
    for (size_t index = 0; list.type() == fjson_type_array && index < list.size(); ++index)
    {
        const Value pool = list.get(static_cast<int>(index));
        if (pool["name"].str() == name) return static_cast<long>(pool["id"].numeric());
    }
    return -1;
}

/// A record to `recipient`@`domain` that names `pool`.
std::string record(const std::string &recipient, const std::string &domain, const std::string &pool)
{
    const std::string address = recipient + "@" + domain;
    const std::string mime = "From: s@" + domain + "\r\nTo: " + address + "\r\nSubject: pools\r\n\r\nbody\r\n";
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + address + R"(","mime":")" + E2e::escaped(mime) +
           R"(","pool":")" + pool + R"("})";
}

/// What became of the records, each sent to (recipient, domain index, pool): "sent from <address>" or
/// "failed: <description>", by recipient address, once every one has an outcome (or time ran out).
std::map<std::string, std::string> outcomes(const std::vector<std::tuple<std::string, size_t, std::string>> &records)
{
    Harness &harness = Harness::instance();
    std::vector<std::string> bodies;
    std::map<std::string, size_t> domains;
    for (const auto &[recipient, domain, pool] : records)
    {
        bodies.push_back(record(recipient, E2e::domains.at(domain), pool));
        domains[recipient + "@" + E2e::domains.at(domain)] = domain;
    }
    harness.publish("outbox", bodies);
    std::map<std::string, std::string> result;
    auto collect = [&]
    {
        for (const char *queue : {"success", "failure"})
            for (const Value &outcome : harness.drain(queue))
            {
                const std::string recipient = outcome["recipient"].str();
                if (domains.count(recipient) == 0) continue;
                const Value results = outcome["results"];
                const std::string last = results.type() == fjson_type_array && results.size() > 0
                                             ? results.get(static_cast<int>(results.size() - 1))["description"].str()
                                             : std::string();
                result[recipient] = std::string(queue) == "success" ? "sent" : "failed: " + last;
            }
        return result.size() == domains.size();
    };
    E2e::waitFor(collect, 90);
    for (auto &[recipient, outcome] : result)
    {
        if (outcome != "sent") continue;
        for (const auto &[name, dump] : harness.sink(domains[recipient]).transactions())
        {
            const E2e::Transaction transaction = E2e::parse(dump);
            for (const std::string &to : transaction.recipients)
                if (to.rfind("<" + recipient + ">", 0) == 0) outcome = "sent from " + transaction.client;
        }
    }
    return result;
}

const std::string noPool = "failed: No matching pool available";

TEST(ConsolePools, ADeletedPoolIsOutOfForceAtItsReloadAsAfterAFreshStart)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    Program::settings({E2e::tokenRow("deploy", token),
                       "insert into pools (id, name, description) values (1, 'gone', ''), (2, 'kept', ''), "
                       "(3, 'old', '')",
                       "insert into pool_ips (pool_id, localip) values (1, '127.0.0.3'), (2, '127.0.0.4'), "
                       "(3, '127.0.0.5')"});
    Program program;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();
    // A reload announced before the program's own queue is bound to the cluster exchange never comes back to it.
    ASSERT_TRUE(E2e::waitFor(
        [] { return Program::output().find("[Cluster] Connection re-established") != std::string::npos; }, 30))
        << Program::output();
    const std::string configured = "127.0.0.2=0\n127.0.0.3=1\n127.0.0.4=2\n127.0.0.5=3\n";
    ASSERT_TRUE(E2e::waitFor([&] { return mtas() == configured; }, 60)) << mtas();

    // Deleted: its address goes back to the default pool and its name is no longer known.
    EXPECT_EQ(send("DELETE", "/v1/pools", R"({"name":"gone"})"), " 200");
    EXPECT_TRUE(E2e::waitFor([] { return mtas() == "127.0.0.2=0\n127.0.0.3=0\n127.0.0.4=2\n127.0.0.5=3\n"; }, 20))
        << "/mtas after the delete:\n"
        << mtas();
    EXPECT_EQ(
        outcomes({{"named", 0, "gone"}, {"other", 1, "kept"}}),
        (std::map<std::string, std::string>{{"named@d1.test", noPool}, {"other@d2.test", "sent from 127.0.0.4"}}));

    // The freed address in a new pool sends for that pool; the deleted name again is a pool of its own.
    EXPECT_EQ(send("POST", "/v1/pools", R"({"name":"fresh"})"), R"({"name":"fresh","description":""} 200)");
    EXPECT_TRUE(E2e::waitFor(
        [] { return send("POST", "/v1/poolips", R"({"name":"fresh","ip":"127.0.0.3"})").ends_with(" 200"); }, 20));
    const long fresh = poolid("fresh");
    ASSERT_GT(fresh, 3);
    const std::string freed = "127.0.0.2=0\n127.0.0.3=" + std::to_string(fresh) + "\n127.0.0.4=2\n127.0.0.5=3\n";
    EXPECT_TRUE(E2e::waitFor([&] { return mtas() == freed; }, 20)) << "/mtas after the new pool:\n" << mtas();
    EXPECT_EQ(outcomes({{"freed", 2, "fresh"}}),
              (std::map<std::string, std::string>{{"freed@d3.test", "sent from 127.0.0.3"}}));

    EXPECT_EQ(send("POST", "/v1/pools", R"({"name":"gone"})"), R"({"name":"gone","description":""} 200)");
    EXPECT_TRUE(E2e::waitFor(
        [] { return send("POST", "/v1/poolips", R"({"name":"gone","ip":"127.0.0.2"})").ends_with(" 200"); }, 20));
    const long again = poolid("gone");
    ASSERT_GT(again, fresh);
    const std::string given =
        "127.0.0.2=" + std::to_string(again) + "\n127.0.0.3=" + std::to_string(fresh) + "\n127.0.0.4=2\n127.0.0.5=3\n";
    EXPECT_TRUE(E2e::waitFor([&] { return mtas() == given; }, 20)) << "/mtas after the pool came again:\n" << mtas();
    EXPECT_EQ(outcomes({{"again", 3, "gone"}}),
              (std::map<std::string, std::string>{{"again@d4.test", "sent from 127.0.0.2"}}));

    // Renamed with the database's own client: the old name fails, the new one has the pool's address.
    Fixtures::run("/usr/bin/python3 -c \"import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); "
                  "c.execute(\\\"update pools set name = 'new' where name = 'old'\\\"); c.commit()\" '" +
                  harness.dir + "/settings.sqlite'");
    E2e::notify();
    EXPECT_TRUE(E2e::waitFor([] { return json("/v1/poolips?name=new").type() == fjson_type_array; }, 20));
    const std::map<std::string, std::string> renamed = {{"old@d1.test", noPool},
                                                        {"new@d2.test", "sent from 127.0.0.5"}};
    EXPECT_EQ(outcomes({{"old", 0, "old"}, {"new", 1, "new"}}), renamed);
    EXPECT_EQ(mtas(), given);
    EXPECT_EQ(program.stop(), 0) << Program::output();

    // A fresh start on the same settings holds the same.
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();
    EXPECT_TRUE(E2e::waitFor([&] { return mtas() == given; }, 60)) << "/mtas after a restart:\n" << mtas();
    EXPECT_EQ(outcomes({{"old2", 0, "old"},
                        {"new2", 1, "new"},
                        {"freed2", 2, "fresh"},
                        {"again2", 3, "gone"},
                        {"kept2", 0, "kept"}}),
              (std::map<std::string, std::string>{{"old2@d1.test", noPool},
                                                  {"new2@d2.test", "sent from 127.0.0.5"},
                                                  {"freed2@d3.test", "sent from 127.0.0.3"},
                                                  {"again2@d4.test", "sent from 127.0.0.2"},
                                                  {"kept2@d1.test", "sent from 127.0.0.4"}}));
    EXPECT_EQ(program.stop(), 0) << Program::output();
}

} // namespace
