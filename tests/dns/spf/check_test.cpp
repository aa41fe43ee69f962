// SPF checks against zone data served on loopback: the RFC 7208 test suite,
// our own scenarios, and a cross-check with pyspf on generated policies.
#include "dns/context.h"
#include "dns/handler.h"
#include "dns/ipaddress.h"
#include "dns/resolver.h"
#include "dns/spf2/context.h"
#include "dns/spf2/lookup.h"
#include "dns/spfrecord.h"
#include "dns/spfstatus.h"
#include "foundation/event/loop.h"
#include "spfservers.h"

#include <gtest/gtest.h>

#include <ev.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using Fixtures::SpfCase;
using Fixtures::SpfServers;
using Norvander::Dns::IpAddress;
using Norvander::Dns::SpfStatus;

namespace
{

/// Catches what an SPF operation of the facade reports.
class Collector : public Norvander::Dns::Handler
{
public:
    void onResolved(SpfStatus &&status) override
    {
        this->status.emplace(std::move(status));
        ++calls;
    }
    void onResolved(const char *domain, const char *result) override
    {
        this->domain = domain;
        this->result = result;
        ++calls;
    }
    void onResolved(const char *, Norvander::Dns::SpfRecords &&records) override
    {
        for (const Norvander::Dns::SpfRecord &record : records)
            policies.emplace_back(record.policy(), record.length());
        ++calls;
    }
    using Handler::onResolved;

    std::vector<std::string> policies;
    std::optional<SpfStatus> status;
    std::string domain, result;
    int calls = 0;
};

/// A resolver on a private loop that asks only the SPF test server, with short timeouts.
class Checker
{
public:
    Checker() : _resolver(&_loop, false)
    {
        _resolver.nameserver(DNS::Ip(SpfServers::address));
        _resolver.timeout(0.6);
        _resolver.interval(0.3);
        _resolver.attempts(2);
    }

    Norvander::Dns::Resolver &resolver() { return _resolver; }

    /// Runs the loop until the collector has its callback.
    void wait(const Collector &collector)
    {
        while (collector.calls == 0)
            ev_run(_loop.loop(), EVRUN_ONCE);
    }

    std::string status(const SpfCase &c)
    {
        Collector collector;
        _resolver.spfstatus("receiver.test", IpAddress(c.client.c_str()), c.helo.c_str(), c.sender.c_str(), &collector);
        wait(collector);
        return collector.status->result();
    }

private:
    Norvander::Event::ThreadLoop _loop;
    Norvander::Dns::Resolver _resolver;
};

std::string blocking(const SpfCase &c)
{
    Norvander::Dns::Context context;
    return SpfStatus(context, "receiver.test", IpAddress(c.client.c_str()), c.helo.c_str(), c.sender.c_str()).result();
}

bool acceptable(const std::string &result, const std::string &expected)
{
    std::istringstream alternatives(expected);
    for (std::string one; std::getline(alternatives, one, '|');)
        if (one == result) return true;
    return false;
}

/**
 * Runs every case of a list through the asynchronous check and compares the
 * blocking check with it, except where the asynchronous one waited for a
 * timeout (the blocking check waits for the library's default, a minute).
 */
void run(const char *list, const std::map<std::string, std::string> &deviations)
{
    Checker checker;
    std::string selected;
    size_t compared = 0;
    for (const SpfCase &c : SpfServers::cases(list))
    {
        if (c.scenario != selected) SpfServers::select(selected = c.scenario);
        auto started = std::chrono::steady_clock::now();
        std::string result = checker.status(c);
        bool waited = std::chrono::steady_clock::now() - started > std::chrono::milliseconds(500);
        if (auto deviation = deviations.find(c.name); deviation != deviations.end())
        {
            EXPECT_FALSE(acceptable(result, c.expected)) << c.name << " now passes: drop its deviation";
            continue;
        }
        EXPECT_TRUE(acceptable(result, c.expected)) << c.name << ": " << result << ", expected " << c.expected;
        if (waited) continue;
        EXPECT_EQ(blocking(c), result) << c.name << ": the blocking check differs";
        ++compared;
    }
    EXPECT_GT(compared, 0u);
}

} // namespace

TEST(SpfSuite, Rfc7208)
{
    // Cases where we differ from the suite on purpose, with the reason: none are
    // left. Not compared at all: the suite's explanation texts, since no
    // explanation (exp=) is ever fetched; only the result words are checked.
    const std::map<std::string, std::string> deviations = {};
    run("suite.tsv", deviations);
}

TEST(SpfSuite, OwnScenarios)
{
    run("own.tsv", {});
}

TEST(SpfReference, AgreesWithPyspf)
{
    std::string directory = SpfServers::ensure();
    std::map<std::string, std::string> expected;
    std::string command = "/usr/bin/python3 " + SpfServers::script() + " reference " + directory + "/generated.tsv";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    while (fgets(line, sizeof line, pipe) != nullptr)
    {
        std::string text(line);
        size_t tab = text.find('\t');
        if (tab == std::string::npos) continue;
        expected[text.substr(0, tab)] = text.substr(tab + 1, text.find_last_not_of("\r\n") - tab);
    }
    ASSERT_EQ(pclose(pipe), 0) << command;
    std::vector<SpfCase> cases = SpfServers::cases("generated.tsv");
    ASSERT_EQ(expected.size(), cases.size());
    Checker checker;
    SpfServers::select(cases.front().scenario);
    std::map<std::string, int> seen;
    for (const SpfCase &c : cases)
    {
        std::string result = checker.status(c);
        ++seen[result];
        EXPECT_EQ(result, expected[c.name]) << c.name << " " << c.client << " " << c.sender;
    }
    // the generated policies must reach more than one verdict to show anything
    EXPECT_GE(seen.size(), 4u);
}

TEST(SpfCheck, EntryPoints)
{
    SpfServers::ensure();
    std::string scenario;
    for (const SpfCase &c : SpfServers::cases("own.tsv"))
        if (c.name == "empty-sender-checks-helo") scenario = c.scenario;
    SpfServers::select(scenario);
    Checker checker;
    IpAddress client("10.0.0.1");

    // no "@": no check and no callback from spfcheck; spfstatus delivers "none" at the next idle pass
    Collector none;
    EXPECT_FALSE(checker.resolver().spfcheck("r.test", client, "long.test", "long.test", &none));
    checker.resolver().spfstatus("r.test", client, "long.test", "long.test", &none);
    EXPECT_EQ(none.calls, 0);
    checker.wait(none);
    EXPECT_EQ(none.calls, 1);
    EXPECT_STREQ(none.status->result(), "none");
    EXPECT_EQ(SpfServers::count(), 0);

    // an empty sender checks the HELO name's domain; the status keeps the empty sender
    Collector empty;
    checker.resolver().spfstatus("r.test", client, "long.test", nullptr, &empty);
    EXPECT_EQ(empty.calls, 0);
    checker.wait(empty);
    EXPECT_STREQ(empty.status->result(), "pass");
    EXPECT_EQ(empty.status->sender(), "");
    EXPECT_EQ(empty.status->helo(), "long.test");
    EXPECT_EQ(empty.status->reason(), "");

    Collector domain;
    EXPECT_TRUE(checker.resolver().spfcheck("r.test", client, "h.test", "x@long.test", &domain));
    checker.wait(domain);
    EXPECT_EQ(domain.domain, "long.test");
    EXPECT_EQ(domain.result, "pass");

    // only the SPF policy among the TXT records; "v=spf10" and "v=spf1+all" are none
    Collector records;
    checker.resolver().spfrecords("mixed.test", checker.resolver().bits(), &records);
    checker.wait(records);
    EXPECT_EQ(records.policies, std::vector<std::string>{"-all"});

    // the blocking check takes a sender without "@" as the domain itself
    Norvander::Dns::Context context;
    EXPECT_STREQ(SpfStatus(context, "r.test", client, "h.test", "long.test").result(), "pass");
    EXPECT_STREQ(SpfStatus(context, "r.test", client, std::string("h.test"), std::string("norecord.test")).result(),
                 "none");
}

TEST(SpfCheck, OnePtrQueryServesMacrosAndPtr)
{
    SpfServers::ensure();
    for (const SpfCase &c : SpfServers::cases("own.tsv"))
    {
        if (c.name != "p-macro-and-ptr") continue;
        SpfServers::select(c.scenario);
        Checker checker;
        EXPECT_EQ(checker.status(c), "pass");
        // the TXT record, one PTR, the forward lookups of its two names, the two exists names
        EXPECT_EQ(SpfServers::count(), 6);
        return;
    }
    FAIL() << "no case p-macro-and-ptr";
}
