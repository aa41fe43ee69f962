/*
 * Where mail may go: mail exchangers that are this host itself (127.0.0.1, 0.0.0.0, ::1, the sending address
 * 127.0.0.2, the program's SMTP listener 127.0.0.93) get nothing and their messages fail with 5.4.6, with the
 * loopback switch as without it (where only the unspecified and the own addresses stay refused); a good exchanger on
 * loopback (a sink on 127.0.0.94) gets its mail, also when a refused exchanger is preferred; a null MX fails with
 * 5.1.10; and one attempt of a message reaches no more than "max-destinations" (10) remote addresses from each of the
 * four sending addresses, looking up no more exchangers than that. The zone is tests/fixtures/e2e-dns's.
 */
#include "e2e/harness.h"
#include "e2e/programsuite.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>

namespace
{

using E2e::escaped;
using E2e::Harness;
using E2e::Program;
using E2e::text;
using Norvander::JSON::Value;

/// A record from s@e2e.test to `local`@`domain`; `members` (",..." text) come last.
std::string record(const std::string &local, const std::string &domain, const std::string &members = "")
{
    std::string mime = "From: s@e2e.test\r\nTo: " + local + "@" + domain + "\r\nSubject: routes\r\n\r\nbody\r\n";
    return R"({"envelope":"s@e2e.test","recipient":")" + local + "@" + domain + R"(","mime":")" + escaped(mime) + "\"" +
           members + "}";
}

/// The final records of `queue` by recipient, taken until every one of `recipients` has one (at most two minutes).
std::map<std::string, Value> finals(const std::string &queue, const std::set<std::string> &recipients)
{
    std::map<std::string, Value> found;
    E2e::waitFor(
        [&]
        {
            for (const Value &record : Harness::instance().drain(queue))
                found[text(record["recipient"])] = record;
            for (const std::string &recipient : recipients)
                if (found.count(recipient) == 0) return false;
            return true;
        },
        120);
    return found;
}

/// The recipients of a sink's transactions.
std::multiset<std::string> received(E2e::Sink &sink)
{
    std::multiset<std::string> result;
    for (const auto &[name, dump] : sink.transactions())
        for (const std::string &recipient : E2e::parse(dump).recipients)
            result.insert(recipient.substr(1, recipient.find('>') - 1));
    return result;
}

class Routes : public E2e::ProgramSuite<Routes>
{
protected:
    static std::vector<std::string> options() { return {"--smtp-ip=127.0.0.93"}; }

    static void SetUpTestSuite()
    {
        if (!Harness::instance().error.empty()) return;
        good = std::make_unique<E2e::Sink>("127.0.0.94", Harness::instance().dir + "/sink94");
        good->start();
        startProgram({}, options());
    }
    static void TearDownTestSuite()
    {
        ProgramSuite::TearDownTestSuite();
        good.reset();
    }

    /// Each recipient's record failed with one untried result of that status and text, no connection made.
    static void refused(const std::map<std::string, Value> &records, const std::string &recipient,
                        const std::string &status, const std::string &description)
    {
        auto it = records.find(recipient);
        ASSERT_NE(it, records.end()) << recipient;
        const Value results = it->second["results"];
        ASSERT_EQ(results.size(), 1u) << recipient << ": " << it->second.str();
        EXPECT_EQ(text(results.get(0)["status"]), status) << recipient;
        EXPECT_EQ(text(results.get(0)["description"]), description) << recipient;
        EXPECT_FALSE(results.get(0).contains("to")) << recipient;
    }

    inline static std::unique_ptr<E2e::Sink> good;
};

TEST_F(Routes, WithTheLoopbackSwitchOnlyTheHostsOwnAddressesAreRefused)
{
    Harness &harness = Harness::instance();
    harness.publish("outbox", {record("a", "any.test"), record("b", "own.test"), record("c", "listen.test"),
                               record("d", "null.test"), record("e", "good.test"), record("f", "mixed.test")});
    auto failed = finals("failure", {"a@any.test", "b@own.test", "c@listen.test", "d@null.test"});
    refused(failed, "a@any.test", "5.4.6", "mail for any.test loops back to myself");
    refused(failed, "b@own.test", "5.4.6", "mail for own.test loops back to myself");
    refused(failed, "c@listen.test", "5.4.6", "mail for listen.test loops back to myself");
    refused(failed, "d@null.test", "5.1.10", "Domain null.test accepts no mail (null MX)");

    // the good exchanger on loopback gets its mail, and the mixed domain's as well, past its preferred own address
    auto delivered = finals("success", {"e@good.test", "f@mixed.test"});
    for (const char *recipient : {"e@good.test", "f@mixed.test"})
    {
        ASSERT_EQ(delivered.count(recipient), 1u) << recipient;
        const Value results = delivered[recipient]["results"];
        ASSERT_EQ(results.size(), 1u) << delivered[recipient].str();
        EXPECT_EQ(text(results.get(0)["to"]), "127.0.0.94") << recipient;
    }
    EXPECT_EQ(received(*good), (std::multiset<std::string>{"e@good.test", "f@mixed.test"}));
}

TEST_F(Routes, OneAttemptReachesABoundedNumberOfAddresses)
{
    Harness &harness = Harness::instance();
    // one attempt only: its end is the record's end
    harness.publish("outbox", {record("many", "many.test", R"(,"maxattempts":1)"),
                               record("mxs", "mxs.test", R"(,"maxattempts":1)")});
    auto failed = finals("failure", {"many@many.test", "mxs@mxs.test"});
    for (const char *recipient : {"many@many.test", "mxs@mxs.test"})
    {
        ASSERT_EQ(failed.count(recipient), 1u) << recipient;
        const Value results = failed[recipient]["results"];
        std::set<std::string> remotes;
        std::set<std::pair<std::string, std::string>> pairs;
        size_t connections = 0;
        for (int index = 0; index < static_cast<int>(results.size()); ++index)
        {
            const Value result = results.get(index);
            if (!result.contains("to")) continue;
            ++connections;
            remotes.insert(text(result["to"]));
            pairs.emplace(text(result["from"]), text(result["to"]));
        }
        // ten remote addresses from each of the four sending addresses, each pair once, and the attempts' end
        EXPECT_EQ(remotes.size(), 10u) << recipient;
        EXPECT_EQ(connections, 40u) << recipient;
        EXPECT_EQ(pairs.size(), 40u) << recipient;
        EXPECT_EQ(results.size(), 41u) << recipient;
        EXPECT_EQ(text(results.get(static_cast<int>(results.size()) - 1)["description"]),
                  "Message attempts exhausted before delivery")
            << recipient;
    }
    // the preferred ten of the twenty exchangers, and no other, were looked up
    std::set<std::string> asked;
    std::istringstream log(Fixtures::readFile(harness.dir + "/dns/dnsmasq.log"));
    for (std::string line; std::getline(log, line);)
    {
        // "query[A] mxs3.test from 127.0.0.1", and the same for AAAA; not the domain's own "query[MX] mxs.test"
        size_t at = line.find("] mxs");
        size_t end = at == std::string::npos ? at : line.find(".test ", at);
        if (line.find("query[") != std::string::npos && end != std::string::npos && end > at + 5)
            asked.insert(line.substr(at + 2, end - at - 2));
    }
    EXPECT_EQ(asked,
              (std::set<std::string>{"mxs1", "mxs2", "mxs3", "mxs4", "mxs5", "mxs6", "mxs7", "mxs8", "mxs9", "mxs10"}));
}

TEST_F(Routes, WithoutTheLoopbackSwitchNothingGoesToThisHost)
{
    ASSERT_EQ(program->stop(), 0) << Program::output();
    program = std::make_unique<Program>();
    program->loopback = false;
    program->start(options());
    ASSERT_TRUE(program->ready()) << Program::output();

    Harness &harness = Harness::instance();
    const std::vector<std::string> domains = {"lo.test",  "any.test",    "six.test",
                                              "own.test", "listen.test", "good.test"};
    std::vector<std::string> records;
    std::set<std::string> recipients;
    for (const std::string &domain : domains)
    {
        records.push_back(record("g", domain));
        recipients.insert("g@" + domain);
    }
    harness.publish("outbox", records);
    auto failed = finals("failure", recipients);
    for (const std::string &domain : domains)
        refused(failed, "g@" + domain, "5.4.6", "mail for " + domain + " loops back to myself");
    EXPECT_EQ(received(*good).count("g@good.test"), 0u);
}

} // namespace
