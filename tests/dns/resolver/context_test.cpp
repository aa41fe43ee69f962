#include "dns/resolver/context.h"
#include "dns/resolver/reverse.h"
#include "dns/resolver/sockets.h"
#include "fixtures/dnsservers.h"
#include "fixtures/systemfiles.h"
#include "lookuptools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace DNS;
using Fixtures::DnsServers;
using Lookups::Outcome;
using Lookups::Recorder;
using Lookups::unique;

namespace
{

using Texts = std::vector<std::string>;

class Resolver : public ::testing::Test
{
public:
    static void SetUpTestSuite() { DnsServers::ensure(); }

    /// Runs one lookup to completion.
    Outcome lookup(Context &context, const std::string &name, int type)
    {
        Recorder recorder;
        EXPECT_NE(context.query(name.c_str(), type, context.bits(), &recorder), nullptr) << name;
        EXPECT_TRUE(loop.run()) << name;
        EXPECT_EQ(recorder.outcome.calls, 1) << name;
        return recorder.outcome;
    }

    /// The queries the scripted servers saw for names that contain the token: (address, proto, time, client port).
    struct Arrival
    {
        std::string address, proto;
        double at;
        std::string name;
        unsigned port;
    };
    std::vector<Arrival> arrivals(const std::string &token, const char *server = DnsServers::scripted)
    {
        Context context(&loop.libev, Lookups::config({server}));
        // The log query is itself a datagram that a busy machine may drop: ask again before concluding.
        Outcome outcome;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            outcome = lookup(context, token + ".log.", TYPE_TXT);
            if (outcome.kind == Outcome::resolved) break;
        }
        std::vector<Arrival> result;
        for (const auto &text : outcome.answers)
        {
            std::istringstream stream(text);
            Arrival arrival;
            stream >> arrival.address >> arrival.proto >> arrival.at >> arrival.name >> arrival.port;
            result.push_back(arrival);
        }
        std::sort(result.begin(), result.end(), [](const auto &a, const auto &b) { return a.at < b.at; });
        return result;
    }

    /// The arrivals once at least `count` are logged, or what is logged after two seconds. Each address of
    /// the scripted server logs on a thread of its own, so the log read at one address may still miss the
    /// latest query that reached the other; a missing send shows all the same, only later.
    std::vector<Arrival> arrivals(const std::string &token, const std::vector<const char *> &servers, size_t count)
    {
        double deadline = DNS::Now() + 2;
        std::vector<Arrival> seen;
        do
        {
            seen.clear();
            for (const char *server : servers)
                for (const auto &arrival : arrivals(token, server))
                    if (arrival.address == server) seen.push_back(arrival);
            std::sort(seen.begin(), seen.end(), [](const auto &a, const auto &b) { return a.at < b.at; });
        } while (seen.size() < count && DNS::Now() < deadline);
        return seen;
    }

    Lookups::Loop loop;
};

/// A socket pool's handler that is never woken in these cases.
struct IdlePool : Sockets::Handler
{
    void onActive(Sockets *) override {}
};

/// A lookup that waits on a socket and takes nothing it is given.
struct Waiting : Processor
{
    bool onReceived(const Ip &, const Response &) override { return false; }
    bool onLost(const Ip &) override { return false; }
};

} // namespace

TEST_F(Resolver, RecordTypesFromTheServer)
{
    Context context(&loop.libev, Lookups::config({DnsServers::unbound}));
    struct Case
    {
        const char *name;
        int type;
        Texts answers;
    } cases[] = {
        {"a.test", TYPE_A, {"192.0.2.1", "192.0.2.2"}},
        {"A.TEST.", TYPE_AAAA, {"2001:db8::1"}},
        {"mx.test", TYPE_MX, {"10 mail.test", "20 backup.test"}},
        {"txt.test", TYPE_TXT, {"v=spf1 ip4:192.0.2.0/24 -all"}},
        {"1.2.0.192.in-addr.arpa", TYPE_PTR, {"a.test"}},
        {"_25._tcp.mail.test", TYPE_TLSA, {"3 1 1 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}},
        {"mx.test", TYPE_TXT, {}}, // the name exists: NOERROR without records
    };
    for (const auto &c : cases)
    {
        Outcome outcome = lookup(context, c.name, c.type);
        EXPECT_EQ(outcome.kind, Outcome::resolved) << c.name;
        EXPECT_EQ(outcome.answers, c.answers) << c.name;
    }
    Outcome missing = lookup(context, "missing.test", TYPE_A);
    EXPECT_EQ(missing.kind, Outcome::failure);
    EXPECT_EQ(missing.rcode, 3);
    Outcome refused = lookup(context, "example.org", TYPE_A); // unbound never recurses
    EXPECT_EQ(refused.rcode, 5);

    // The reverse lookup of an address builds its in-addr.arpa name.
    Recorder reverse;
    ASSERT_NE(context.query(Ip("192.0.2.1"), context.bits(), &reverse), nullptr);
    loop.run();
    EXPECT_EQ(reverse.outcome.answers, Texts{"a.test"});
}

TEST_F(Resolver, HostsFileAnswersWithoutNetwork)
{
    // No name server at all: whatever is answered comes from the table.
    auto config = Lookups::config({});
    config->hosts().load(KESTROM_SOURCE_DIR "/tests/dns/resolver/hosts.sample");
    Context context(&loop.libev, config);
    struct Case
    {
        const char *name;
        int type;
        Texts answers;
    } cases[] = {
        {"Gateway.Local.Test", TYPE_A, {"192.0.2.254"}},
        {"gateway", TYPE_A, {"192.0.2.254"}},
        {"gateway.local.test", TYPE_AAAA, {"2001:db8::fe"}},
    };
    for (const auto &c : cases)
    {
        Recorder recorder;
        Operation *operation = context.query(c.name, c.type, context.bits(), &recorder);
        ASSERT_NE(operation, nullptr);
        EXPECT_EQ(recorder.outcome.calls, 0) << "never from inside query()";
        loop.run();
        EXPECT_EQ(recorder.outcome.kind, Outcome::resolved) << c.name;
        EXPECT_EQ(recorder.outcome.answers, c.answers) << c.name;
    }
    Recorder reverse;
    ASSERT_NE(context.query(Ip("2001:db8::fe"), context.bits(), &reverse), nullptr);
    loop.run();
    EXPECT_EQ(reverse.outcome.answers, Texts{"gateway.local.test"});

    // MX, TXT and TLSA are not in the table: they go to the (absent) servers.
    Outcome mx = lookup(context, "gateway.local.test", TYPE_MX);
    EXPECT_EQ(mx.kind, Outcome::timeout);
}

TEST_F(Resolver, HostsFileNamesExistForEveryType)
{
    // The servers do not know the name; the hosts file does, so NXDOMAIN turns
    // into NOERROR without records, for every type the table cannot answer.
    auto config = Lookups::config({DnsServers::unbound});
    config->hosts().load(KESTROM_SOURCE_DIR "/tests/dns/resolver/hosts.sample");
    Context context(&loop.libev, config);
    for (int type : {TYPE_AAAA, TYPE_MX, TYPE_TXT, TYPE_TLSA})
    {
        Outcome outcome = lookup(context, "v4only.test", type);
        EXPECT_EQ(outcome.kind, Outcome::resolved) << type;
        EXPECT_EQ(outcome.rcode, 0) << type;
        EXPECT_EQ(outcome.answers, Texts{}) << type;
    }
    EXPECT_EQ(lookup(context, "v4only.test", TYPE_A).answers, Texts{"192.0.2.4"});
    EXPECT_EQ(lookup(context, "unlisted.test", TYPE_MX).rcode, 3);
}

TEST_F(Resolver, SearchList)
{
    auto config = Lookups::config({DnsServers::unbound});
    config->addSearchpath("d1.test");
    config->addSearchpath("d2.test");
    Context context(&loop.libev, config);
    struct Case
    {
        const char *name;
        int type;
        int rcode;
        Texts answers;
    } cases[] = {
        {"host", TYPE_A, 0, {"192.0.2.11"}},      // the first search domain wins
        {"only", TYPE_A, 0, {"192.0.2.13"}},      // found under the second
        {"host.test", TYPE_A, 0, {"192.0.2.10"}}, // a dot inside: sent as it is
        {"nothere", TYPE_A, 3, {}},               // NXDOMAIN of the name itself
        {"empty", TYPE_A, 0, {}},                 // exists under d1 without A records: that NOERROR
        {"host.", TYPE_A, 5, {}},                 // a final dot: sent as it is, refused
    };
    for (const auto &c : cases)
    {
        Outcome outcome = lookup(context, c.name, c.type);
        EXPECT_EQ(outcome.rcode, c.rcode) << c.name;
        EXPECT_EQ(outcome.answers, c.answers) << c.name;
    }

    // The order of the candidates, as the server saw them.
    auto scripted = Lookups::config({DnsServers::scripted});
    scripted->addSearchpath("s1.test");
    scripted->addSearchpath("s2.test");
    Context search(&loop.libev, scripted);
    std::string name = unique("nxdomain");
    EXPECT_EQ(lookup(search, name, TYPE_A).rcode, 3);
    auto seen = arrivals(name);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].name, name + ".s1.test.");
    EXPECT_EQ(seen[1].name, name + ".s2.test.");
    EXPECT_EQ(seen[2].name, name + ".");

    // Cancelling a search ends it with onCancelled only.
    Recorder cancelled;
    Operation *operation = search.query(unique("silent").c_str(), TYPE_A, search.bits(), &cancelled);
    ASSERT_NE(operation, nullptr);
    operation->cancel();
    EXPECT_EQ(cancelled.outcome.kind, Outcome::cancelled);
    loop.run();
    EXPECT_EQ(cancelled.outcome.calls, 1);
}

TEST_F(Resolver, RetryTimingAndFinalTimeout)
{
    // Scaled down: every row is one lookup to silent servers.
    struct Case
    {
        size_t attempts;
        std::vector<const char *> servers;
        double interval, timeout;
        std::vector<std::pair<const char *, double>> sends;
        double end;
    } cases[] = {
        {2,
         {DnsServers::scripted, DnsServers::scripted2},
         0.3,
         0.3,
         {{DnsServers::scripted, 0}, {DnsServers::scripted2, 0.3}},
         0.6},
        {3,
         {DnsServers::scripted, DnsServers::scripted2},
         0.2,
         0.4,
         {{DnsServers::scripted, 0}, {DnsServers::scripted2, 0.2}, {DnsServers::scripted, 0.4}},
         0.8},
        {1, {DnsServers::scripted}, 0.3, 0.3, {{DnsServers::scripted, 0}}, 0.3},
        {0, {DnsServers::scripted}, 0.3, 0.3, {{DnsServers::scripted, 0}}, 0.3}, // at least one attempt
    };
    for (const auto &c : cases)
    {
        Context context(&loop.libev, Lookups::config(c.servers, c.attempts, c.interval, c.timeout));
        std::string name = unique("silent");
        double start = Now();
        Outcome outcome = lookup(context, name, TYPE_A);
        EXPECT_EQ(outcome.kind, Outcome::timeout);
        EXPECT_NEAR(outcome.at - start, c.end, 0.1) << c.attempts;
        std::vector<Arrival> seen = arrivals(name, {DnsServers::scripted, DnsServers::scripted2}, c.sends.size());
        ASSERT_EQ(seen.size(), c.sends.size()) << c.attempts;
        for (size_t i = 0; i < seen.size(); ++i)
        {
            EXPECT_EQ(seen[i].address, c.sends[i].first) << c.attempts << " send " << i;
            EXPECT_NEAR(seen[i].at - start, c.sends[i].second, 0.1) << c.attempts << " send " << i;
        }
    }
}

TEST_F(Resolver, RotationStartsAnywhereAndWalksTheList)
{
    auto config = Lookups::config({DnsServers::scripted, DnsServers::scripted2}, 4, 0.1, 0.1);
    config->rotate(true);
    Context context(&loop.libev, config);
    std::vector<std::string> names;
    std::vector<Recorder> recorders(16);
    for (auto &recorder : recorders)
    {
        names.push_back(unique("silent"));
        ASSERT_NE(context.query(names.back().c_str(), TYPE_A, context.bits(), &recorder), nullptr);
    }
    loop.run();
    std::set<std::string> firsts;
    for (size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ(recorders[i].outcome.kind, Outcome::timeout);
        std::vector<Arrival> seen = arrivals(names[i], {DnsServers::scripted, DnsServers::scripted2}, 4);
        ASSERT_EQ(seen.size(), 4u);
        for (size_t at = 1; at < seen.size(); ++at)
            EXPECT_NE(seen[at].address, seen[at - 1].address) << "alternates";
        firsts.insert(seen[0].address);
    }
    // Sixteen lookups all starting at one server of two: one chance in 32768.
    EXPECT_EQ(firsts.size(), 2u) << "the start is random";
}

TEST_F(Resolver, AnswerToAnEarlierAttemptStillCounts)
{
    Context context(&loop.libev, Lookups::config({DnsServers::scripted, DnsServers::scripted2}, 2, 0.3, 1));
    double start = Now();
    Outcome outcome = lookup(context, unique("late450"), TYPE_A);
    EXPECT_EQ(outcome.kind, Outcome::resolved);
    EXPECT_EQ(outcome.answers, Texts{"192.0.2.99"});
    EXPECT_NEAR(outcome.at - start, 0.45, 0.1);
}

TEST_F(Resolver, MisbehavingServers)
{
    Context context(&loop.libev, Lookups::config({DnsServers::scripted}, 1, 0.3, 1));
    struct Case
    {
        const char *prefix;
        Outcome::Kind kind;
        int rcode;
        Texts answers;
    } cases[] = {
        {"servfail", Outcome::failure, 2, {}},
        {"nxdomain", Outcome::failure, 3, {}},
        {"badvers", Outcome::failure, 16, {}},
        {"wrongq", Outcome::timeout, 2, {}},             // an answer to another question is ignored
        {"forged", Outcome::resolved, 0, {"192.0.2.1"}}, // the earlier answer from another port is ignored
        {"tc", Outcome::resolved, 0, {"192.0.2.77"}},    // truncated: TCP to the same server
        {"tcplost", Outcome::failure, 2, {}},            // TCP never answers: the truncated answer, SERVFAIL
        {"silent", Outcome::timeout, 2, {}},
    };
    for (const auto &c : cases)
    {
        Outcome outcome = lookup(context, unique(c.prefix), TYPE_A);
        EXPECT_EQ(outcome.kind, c.kind) << c.prefix;
        EXPECT_EQ(outcome.rcode, c.rcode) << c.prefix;
        EXPECT_EQ(outcome.answers, c.answers) << c.prefix;
    }
    // A connection lost before the answer is made again, at most eleven times.
    std::string name = unique("tcplost");
    lookup(context, name, TYPE_A);
    size_t tcp = 0;
    for (const auto &arrival : arrivals(name))
        tcp += arrival.proto == "tcp";
    EXPECT_EQ(tcp, 11u);
}

TEST_F(Resolver, TruncatedAnswerComesOverTcp)
{
    Context context(&loop.libev, Lookups::config({DnsServers::unbound}));
    Outcome big = lookup(context, "big.test", TYPE_TXT);
    EXPECT_EQ(big.kind, Outcome::resolved);
    EXPECT_EQ(big.answers.size(), 12u);
}

TEST_F(Resolver, LookupOnTcpHoldsNoOtherBack)
{
    // The first lookup moves to a slow TCP answer and so waits for its final
    // timeout now; the second, queued behind it, still retries and times out on
    // its own schedule.
    Context context(&loop.libev, Lookups::config({DnsServers::scripted}, 2, 0.2, 1));
    Recorder onTcp, silent;
    std::string name = unique("silent");
    double start = Now();
    ASSERT_NE(context.query(unique("tcponly800").c_str(), TYPE_A, context.bits(), &onTcp), nullptr);
    ASSERT_NE(context.query(name.c_str(), TYPE_A, context.bits(), &silent), nullptr);
    loop.run();
    EXPECT_EQ(onTcp.outcome.kind, Outcome::resolved);
    // Held back, the retry would go out with the TCP answer at 0.8 s and the
    // timeout come at 1.8 s; a loaded machine makes both only later.
    EXPECT_EQ(silent.outcome.kind, Outcome::timeout);
    EXPECT_GE(silent.outcome.at - start, 1.15);
    EXPECT_LT(silent.outcome.at - start, 1.5);
    auto seen = arrivals(name);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_LT(seen[1].at - start, 0.5) << "the retry was held back";
}

TEST_F(Resolver, ConnectionClosedAfterEachAnswer)
{
    // The server answers one query per connection and closes it. Lookups that
    // lost the connection get a new one each, never the lost one again.
    Context context(&loop.libev, Lookups::config({DnsServers::scripted}, 1, 0.3, 3));
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (int i = 0; i < 5; ++i)
    {
        recorders.push_back(std::make_unique<Recorder>());
        ASSERT_NE(context.query(unique("tcpclose").c_str(), TYPE_A, context.bits(), recorders.back().get()), nullptr);
    }
    loop.run();
    for (const auto &recorder : recorders)
    {
        EXPECT_EQ(recorder->outcome.kind, Outcome::resolved);
        EXPECT_EQ(recorder->outcome.answers, Texts{"192.0.2.77"});
    }
}

TEST_F(Resolver, CapacityAndCancellation)
{
    Context context(&loop.libev, Lookups::config({DnsServers::scripted}, 1, 1, 1));
    context.capacity(0);
    EXPECT_EQ(context.capacity(), 1u);
    context.capacity(100000);
    EXPECT_EQ(context.capacity(), 32768u);
    context.capacity(1);

    // The second waits for the first; a waiting lookup cancelled goes at once.
    Recorder first, second, waiting;
    std::string secondName = unique("p");
    context.query(unique("late300").c_str(), TYPE_A, context.bits(), &first);
    context.query(secondName.c_str(), TYPE_A, context.bits(), &second);
    Operation *third = context.query(unique("p").c_str(), TYPE_A, context.bits(), &waiting);
    third->cancel();
    EXPECT_EQ(waiting.outcome.kind, Outcome::cancelled);
    loop.run();
    EXPECT_EQ(first.outcome.kind, Outcome::resolved);
    EXPECT_EQ(second.outcome.kind, Outcome::resolved);
    auto seen = arrivals(secondName);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GE(seen[0].at, first.outcome.at - 0.01) << "started only after the first finished";
    EXPECT_EQ(waiting.outcome.calls, 1);

    // A lookup in flight cancelled frees its place at once.
    Recorder slow, next;
    std::string nextName = unique("p");
    // A dotted name: a lookup that the core keeps, so a second cancel is allowed.
    Operation *operation = context.query((unique("silent") + ".x").c_str(), TYPE_A, context.bits(), &slow);
    context.query(nextName.c_str(), TYPE_A, context.bits(), &next);
    double cancelledAt = Now();
    operation->cancel();
    operation->cancel(); // a second cancel does nothing
    loop.run();
    EXPECT_EQ(slow.outcome.calls, 1);
    EXPECT_EQ(next.outcome.kind, Outcome::resolved);
    EXPECT_LT(next.outcome.at - cancelledAt, 0.2);

    // After every kind of ending the count is back to zero: two more start together.
    context.capacity(2);
    std::vector<std::unique_ptr<Recorder>> endings;
    auto start = [&](const std::string &name)
    {
        endings.push_back(std::make_unique<Recorder>());
        return context.query(name.c_str(), TYPE_A, context.bits(), endings.back().get());
    };
    start(unique("silent"));
    start(unique("servfail"));
    start(unique("tc"));
    start(unique("tcplost"));
    start(unique("silent"))->cancel();
    loop.run();
    Recorder a, b;
    std::string nameA = unique("late200"), nameB = unique("late200");
    double begin = Now();
    context.query(nameA.c_str(), TYPE_A, context.bits(), &a);
    context.query(nameB.c_str(), TYPE_A, context.bits(), &b);
    loop.run();
    EXPECT_NEAR(a.outcome.at - begin, 0.2, 0.1);
    EXPECT_NEAR(b.outcome.at - begin, 0.2, 0.1) << "both in flight at once";
}

TEST_F(Resolver, SharedIdentifiersStillReachTheirLookups)
{
    // Thousands of lookups with 200 in flight (fewer than the datagrams a socket
    // buffers): identifiers clash among those to one server, and each answer
    // must still reach the lookup it answers.
    Context context(&loop.libev, Lookups::config({DnsServers::unbound}, 1, 3, 3));
    context.capacity(200);
    const int count = 3000;
    std::vector<Recorder> recorders(count);
    for (int i = 0; i < count; ++i)
        ASSERT_NE(context.query(("echo" + std::to_string(i) + ".test").c_str(), TYPE_A, context.bits(), &recorders[i]),
                  nullptr);
    loop.run(60);
    // A datagram dropped on a busy machine ends its lookup in a time-out, which says nothing about
    // where answers go; an answer handed to the wrong lookup is the fault.
    int wrong = 0, answered = 0;
    for (int i = 0; i < count; ++i)
    {
        std::string expected =
            "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
        if (recorders[i].outcome.answers.empty()) continue;
        ++answered;
        if (recorders[i].outcome.answers != Texts{expected}) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(answered, count * 9 / 10);
}

TEST_F(Resolver, DestroyingTheContextInsideCallbacks)
{
    // Runs under the sanitizers: nothing of the destroyed core may be touched,
    // and the lookups left behind (over UDP, over TCP, in a search) are never called.
    struct Case
    {
        const char *what;
        std::string trigger;
        const char *server;
    } cases[] = {
        {"udp answer", "a.test", DnsServers::unbound},
        {"timeout", unique("silent"), DnsServers::scripted},
        {"hosts file", "gateway.local.test", DnsServers::scripted},
        {"tcp answer", unique("tc"), DnsServers::scripted},
        {"search", "host", DnsServers::unbound},
        {"rcode", "missing.test", DnsServers::unbound},
    };
    for (const auto &c : cases)
    {
        auto config = Lookups::config({c.server}, 1, 0.2, 0.2);
        config->addSearchpath("d1.test");
        config->hosts().load(KESTROM_SOURCE_DIR "/tests/dns/resolver/hosts.sample");
        auto *context = new Context(&loop.libev, config);
        // A copy shares the core with its own settings: the pending lookups go to
        // the scripted server and wait there; the core goes with the last context.
        auto *other = new Context(*context);
        other->reset(false);
        other->nameserver(Ip(DnsServers::scripted2)); // not sharing the trigger's TCP connection
        other->config()->addSearchpath("d1.test");
        Recorder trigger, pendingUdp, pendingTcp, pendingSearch;
        trigger.action = [&]
        {
            delete context;
            delete other;
        };
        other->query(unique("silent.x").c_str(), TYPE_A, other->bits(), &pendingUdp);
        other->query(unique("tcponly500.x").c_str(), TYPE_A, other->bits(), &pendingTcp);
        other->query(unique("silent").c_str(), TYPE_A, other->bits(), &pendingSearch);
        ASSERT_NE(context->query(c.trigger.c_str(), TYPE_A, context->bits(), &trigger), nullptr);
        loop.run();
        EXPECT_EQ(trigger.outcome.calls, 1) << c.what;
        EXPECT_EQ(pendingUdp.outcome.calls + pendingTcp.outcome.calls + pendingSearch.outcome.calls, 0) << c.what;
    }
}

TEST_F(Resolver, DestroyedContextFreesTheFunctionsOfPendingLookups)
{
    // Pending lookups go without a call; the handler the context made for their
    // function objects belongs to nobody else and must go with them.
    auto config = Lookups::config({DnsServers::scripted});
    config->addSearchpath("d1.test");
    config->hosts().load(KESTROM_SOURCE_DIR "/tests/dns/resolver/hosts.sample");
    auto *context = new Context(&loop.libev, config);
    context->capacity(2);
    auto token = std::make_shared<int>(0);
    int calls = 0;
    {
        auto success = [token, &calls](const Operation *, const Response &) { ++calls; };
        auto failure = [token, &calls](const Operation *, int) { ++calls; };
        for (const std::string &name : {unique("silent") + ".x",            // in flight over UDP
                                        unique("silent") + ".x",            // in flight over UDP
                                        unique("silent") + ".x",            // waiting for a place
                                        unique("silent"),                   // a search
                                        std::string("gateway.local.test")}) // answered from the hosts file
            ASSERT_NE(context->query(name.c_str(), TYPE_A, context->bits(), success, failure), nullptr) << name;
        ASSERT_NE(context->query(Ip("192.0.2.254"), context->bits(), success, failure), nullptr);
    }
    EXPECT_EQ(token.use_count(), 13);
    delete context;
    loop.run(0.5);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(Resolver, UdpSocketsOfAPool)
{
    IdlePool idle;
    Waiting processors[4];
    Sockets pool(&loop.libev, &idle);
    pool.sockets(3);
    Ip server(DnsServers::scripted);
    Query query(0, unique("silent").c_str(), TYPE_A, Bits());
    std::vector<Inbound *> inbounds;
    for (auto &processor : processors)
    {
        Inbound *inbound = pool.datagram(server, query);
        ASSERT_NE(inbound, nullptr);
        inbound->subscribe(&processor, server, query.id());
        inbounds.push_back(inbound);
    }
    EXPECT_NE(inbounds[0], inbounds[1]);
    EXPECT_NE(inbounds[1], inbounds[2]);
    EXPECT_NE(inbounds[0], inbounds[2]);
    EXPECT_EQ(inbounds[3], inbounds[2]) << "a fourth shares the socket used last";
    auto *udp = dynamic_cast<Udp *>(inbounds[0]);
    ASSERT_NE(udp, nullptr);
    EXPECT_TRUE(udp->valid());
    udp->unsubscribe(&processors[0], server, query.id());
    EXPECT_FALSE(udp->valid()) << "closed with its last subscription";
    EXPECT_EQ(pool.datagram(server, query), inbounds[0]) << "the free socket opens again";
    EXPECT_TRUE(udp->valid());
    for (int i = 1; i < 4; ++i)
        inbounds[i]->unsubscribe(&processors[i], server, query.id());
}

TEST_F(Resolver, SourcePortsAreRandomAndCarryFewQueries)
{
    // Hundreds of lookups in flight at once, answered only after all were sent:
    // each port carries a few of them, and the sockets replaced meanwhile still
    // take the answers still due to them.
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    unsigned low = 0, high = 0;
    range >> low >> high;
    // A query that a busy machine drops is sent again after a second.
    Context context(&loop.libev, Lookups::config({DnsServers::scripted}, 2, 1, 3));
    const int count = 400;
    std::string token = unique("spread");
    std::vector<Recorder> recorders(count);
    for (int i = 0; i < count; ++i)
    {
        std::string name = "late400-" + token + "n" + std::to_string(i) + "e";
        ASSERT_NE(context.query(name.c_str(), TYPE_A, context.bits(), &recorders[i]), nullptr);
    }
    loop.run();
    for (const auto &recorder : recorders)
        EXPECT_EQ(recorder.outcome.answers, Texts{"192.0.2.99"});

    std::map<unsigned, int> perPort;
    for (const auto &arrival : arrivals(token, {DnsServers::scripted}, count))
        if (arrival.proto == "udp") ++perPort[arrival.port];
    int most = 0, outside = 0;
    for (auto [port, queries] : perPort)
    {
        most = std::max(most, queries);
        EXPECT_GE(port, 1024u);
        outside += port < low || port > high;
    }
    EXPECT_LE(most, 16) << "queries on one port";
    EXPECT_GE(perPort.size(), size_t(count / 16));
    // Ports from the kernel's own choice would all lie in its ephemeral range.
    EXPECT_GT(outside, 0) << "of " << perPort.size() << " ports, none outside " << low << "-" << high;
}

TEST_F(Resolver, FullSocketIsReplacedAndKeptForItsAnswers)
{
    IdlePool idle;
    std::vector<Waiting> processors(Udp::queries + 1);
    Sockets pool(&loop.libev, &idle);
    Ip server(DnsServers::scripted);
    Query query(0, unique("silent").c_str(), TYPE_A, Bits());
    std::vector<Inbound *> inbounds;
    for (auto &processor : processors)
    {
        Inbound *inbound = pool.datagram(server, query);
        ASSERT_NE(inbound, nullptr);
        inbound->subscribe(&processor, server, query.id());
        inbounds.push_back(inbound);
    }
    auto *full = dynamic_cast<Udp *>(inbounds.front());
    ASSERT_NE(full, nullptr);
    for (size_t i = 1; i < Udp::queries; ++i)
        EXPECT_EQ(inbounds[i], full);
    EXPECT_NE(inbounds.back(), full) << "a fresh socket after a full one";
    EXPECT_TRUE(full->valid()) << "kept while answers are due to it";
    for (size_t i = 0; i < Udp::queries; ++i)
        full->unsubscribe(&processors[i], server, query.id());
    EXPECT_FALSE(full->valid()) << "closed with its last lookup";
    inbounds.back()->unsubscribe(&processors.back(), server, query.id());
}

TEST_F(Resolver, SystemConfiguration)
{
    Fixtures::SystemFiles::install("nameserver 127.0.0.53\nsearch d1.test\noptions timeout:1 attempts:1\n",
                                   "192.0.2.200 fromhosts.test\n");
    Context context(&loop.libev, true);
    EXPECT_EQ(context.config()->nameservers(), 1u);
    EXPECT_EQ(lookup(context, "fromhosts.test", TYPE_A).answers, Texts{"192.0.2.200"});
    EXPECT_EQ(lookup(context, "host", TYPE_A).answers, Texts{"192.0.2.11"});

    // A copy shares the core but has its own configuration.
    Context copy(context);
    copy.reset(false);
    EXPECT_EQ(copy.config()->nameservers(), 0u);
    EXPECT_EQ(lookup(copy, "a.test", TYPE_A).kind, Outcome::timeout);
    EXPECT_EQ(lookup(context, "a.test", TYPE_A).answers, (Texts{"192.0.2.1", "192.0.2.2"}));

    // Queries that cannot be built report nothing and return null.
    Recorder never;
    EXPECT_EQ(context.query("a.test", 70000, context.bits(), &never), nullptr);
    EXPECT_EQ(context.query((std::string(300, 'a') + ".test").c_str(), TYPE_A, context.bits(), &never), nullptr);
    EXPECT_EQ(context.query(
                  "a.test", -1, context.bits(), [](auto, auto &) {}, [](auto, int) {}),
              nullptr);
    loop.run();
    EXPECT_EQ(never.outcome.calls, 0);
}
