// The lookup facade against unbound (record zones) and the scripted server
// (failures): every result and error kind, reported once and never from
// inside the starting call.
#include "fixtures/dnslookupservers.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace Norvander::Dns;
using Fixtures::LookupServers;
using Lookup::Outcome;
using Lookup::Recorder;
using Strings = std::vector<std::string>;

namespace
{

using Start = std::function<void(Resolver &, Norvander::Dns::Handler *)>;

// Runs one lookup to its end on a loop and resolver of its own, so that no row of a table sees
// what another left behind. It holds each lookup to two rules: starting it reports nothing, not
// even for a name that cannot be queried, and the run ends with exactly one report.
Outcome lookup(const char *server, const Start &start, bool partial = false)
{
    // Comes before the first query; tests that do not go through this function call it themselves.
    LookupServers::ensure();
    Lookup::Loop loop(server, partial);
    Recorder recorder;
    start(loop.resolver, &recorder);
    EXPECT_EQ(recorder.outcome.calls, 0) << "a callback from inside the starting call";
    loop.run(recorder.outcome);
    EXPECT_EQ(recorder.outcome.calls, 1);
    // Returned by value, because the recorder and the loop end here.
    return recorder.outcome;
}

/// A query name that the resolver library cannot encode: a label of 64 bytes.
const std::string invalid = std::string(64, 'x') + ".test.";

// One row of a lookup table. Rows are filled by position, so the order of the members is part of
// the format. Those with a default stand last, which lets the row of a successful lookup stop
// after its values.
struct Expected
{
    const char *what;
    const char *server;
    Start start;
    // Which callback reported: "resolved", or "Rcode", "Timeout" or "Exception" for the error
    // overload that was reached.
    std::string how;
    std::string name;
    Strings values = {};
    // -1 stands for no error. In the tables below 1 goes with SERVFAIL, REFUSED and FORMERR, 2
    // with a timeout, 3 with unreadable MX records, 4 with NXDOMAIN, 5 with a name that has no
    // usable records and with NOTAUTH, and 7 with an invalid name.
    int kind = -1;
    std::string text = "";
};

// The checks are EXPECT and not ASSERT, so one wrong field does not hide the others or stop the
// rows that follow; the row's title goes into each message, since a failure would otherwise point
// at the same few lines whatever the row.
void check(const Expected &c)
{
    Outcome outcome = lookup(c.server, c.start);
    EXPECT_EQ(outcome.how, c.how) << c.what << ": " << outcome.text;
    EXPECT_EQ(outcome.name, c.name) << c.what;
    EXPECT_EQ(outcome.values, c.values) << c.what;
    EXPECT_EQ(outcome.kind, c.kind) << c.what;
    // An empty text means that the row leaves the message unchecked, not that the message must be
    // empty.
    if (!c.text.empty())
    {
        EXPECT_EQ(outcome.text, c.text) << c.what;
    }
}

const char *zones = LookupServers::zones;
const char *failures = LookupServers::failures;

} // namespace

TEST(Resolver, RecordLookups)
{
    // The rows capture this by reference, which works because the lookups run inside the test,
    // while it still exists.
    DNS::Bits bits;
    // The reported name is the one that was asked, even when the addresses came through a CNAME,
    // as for alias.fail.test. Two rows show where it differs from what the caller passed: mx1 is
    // reported as mx1.mx.test, the candidate that was sent, and "v4.test." loses its dot.
    const Expected cases[] = {
        {"A",
         zones,
         [&](Resolver &r, auto *h) { r.arecords("host.test", bits, h); },
         "resolved",
         "host.test",
         {"192.0.2.1", "192.0.2.2"}},
        {"AAAA",
         zones,
         [&](Resolver &r, auto *h) { r.aaaarecords("host.test", bits, h); },
         "resolved",
         "host.test",
         {"2001:db8::1"}},
        {"the CNAME of an alias chain is skipped",
         failures,
         [&](Resolver &r, auto *h) { r.arecords("alias.fail.test", bits, h); },
         "resolved",
         "alias.fail.test",
         {"192.0.2.1", "192.0.2.2"}},
        {"CNAME",
         zones,
         [&](Resolver &r, auto *h) { r.cnamerecords("alias.test", bits, h); },
         "resolved",
         "alias.test",
         {"host.test"}},
        {"NS", zones, [&](Resolver &r, auto *h) { r.nsrecords("test", bits, h); }, "resolved", "test", {"ns.test"}},
        {"SOA",
         zones,
         [&](Resolver &r, auto *h) { r.soarecords("test", bits, h); },
         "resolved",
         "test",
         {"ns.test admin.test 7 3600 600 86400 60"}},
        {"MX sorted by preference",
         zones,
         [&](Resolver &r, auto *h) { r.mxrecords("mx.test", bits, h); },
         "resolved",
         "mx.test",
         {"10 mx1.mx.test", "20 mx2.mx.test", "30 mx3.mx.test"}},
        {"TXT joined over an empty string",
         zones,
         [&](Resolver &r, auto *h) { r.txtrecords("txt.test", bits, h); },
         "resolved",
         "txt.test",
         {"firstsecond"}},
        {"CAA",
         zones,
         [&](Resolver &r, auto *h) { r.caarecords("caa.test", bits, h); },
         "resolved",
         "caa.test",
         {"128 issue ca.test", "0 iodef mailto:ca@ca.test"}},
        {"a short name: the candidate of the search list that was sent",
         zones,
         [&](Resolver &r, auto *h)
         {
             // Done inside the start function because that is where the row first gets hold of its
             // resolver, and the path has to be in place before the lookup that uses it.
             r.config()->addSearchpath("mx.test");
             r.arecords("mx1", bits, h);
         },
         "resolved",
         "mx1.mx.test",
         {"192.0.2.10"}},
        {"the name of a fully qualified query has no trailing dot",
         zones,
         [&](Resolver &r, auto *h) { r.arecords("v4.test.", bits, h); },
         "resolved",
         "v4.test",
         {"192.0.2.4"}},
    };
    for (const Expected &c : cases)
        check(c);
}

// Overload and kind are separate results. A response code arrives as Rcode, and its kind depends
// on the code: 3 gives 4, 2 and 5 give 1, 9 gives 5. A name that exists without records of the
// type has no error code to pass on, so it comes as Exception with kind 5.
TEST(Resolver, FailureKinds)
{
    DNS::Bits bits;
    // An invalid name is reported exactly as it was passed in, here with its trailing dot, while a
    // valid one loses the dot. An answer that is still truncated over TCP ends like a SERVFAIL,
    // with code 2 and kind 1.
    const Expected cases[] = {
        {"NXDOMAIN",
         zones,
         [&](Resolver &r, auto *h) { r.arecords("nothing.test", bits, h); },
         "Rcode",
         "nothing.test",
         {},
         4,
         "rcode 3 (NXDOMAIN): Non-Existent Domain"},
        {"no records of the type",
         zones,
         [&](Resolver &r, auto *h) { r.txtrecords("host.test", bits, h); },
         "Exception",
         "host.test",
         {},
         5,
         "No records of this type"},
        {"SERVFAIL",
         failures,
         [&](Resolver &r, auto *h) { r.mxrecords("servfail.fail.test", bits, h); },
         "Rcode",
         "servfail.fail.test",
         {},
         1,
         "rcode 2 (SERVFAIL): Server Failure"},
        {"REFUSED",
         failures,
         [&](Resolver &r, auto *h) { r.txtrecords("refused.fail.test", bits, h); },
         "Rcode",
         "refused.fail.test",
         {},
         1,
         "rcode 5 (REFUSED): Query Refused"},
        {"NOTAUTH",
         failures,
         [&](Resolver &r, auto *h) { r.arecords("notauth.fail.test", bits, h); },
         "Rcode",
         "notauth.fail.test",
         {},
         5,
         "rcode 9 (NOTAUTH): Server Not Authoritative for zone"},
        {"truncated over UDP and TCP",
         failures,
         [&](Resolver &r, auto *h) { r.txtrecords("truncated.fail.test", bits, h); },
         "Rcode",
         "truncated.fail.test",
         {},
         1,
         "rcode 2 (SERVFAIL): Server Failure"},
        {"no answer",
         failures,
         [&](Resolver &r, auto *h) { r.soarecords("silent.fail.test", bits, h); },
         "Timeout",
         "silent.fail.test",
         {},
         2,
         "DNS request timeout"},
        {"invalid name",
         zones,
         [&](Resolver &r, auto *h) { r.caarecords(invalid.c_str(), bits, h); },
         "Exception",
         invalid,
         {},
         7,
         "invalid domain name"},
        {"invalid DMARC domain: reported as given",
         zones,
         [&](Resolver &r, auto *h) { r.dmarcrecords(invalid.c_str(), bits, h); },
         "Exception",
         invalid,
         {},
         7,
         "invalid domain name"},
        {"invalid address lookup",
         zones,
         [&](Resolver &r, auto *h) { r.ips(invalid.c_str(), 0, bits, h); },
         "Exception",
         invalid,
         {},
         7,
         "invalid domain name"},
        {"invalid MX lookup",
         zones,
         [&](Resolver &r, auto *h) { r.mxips(invalid.c_str(), bits, h); },
         "Exception",
         invalid,
         {},
         7,
         "invalid domain name"},
    };
    for (const Expected &c : cases)
        check(c);
}

TEST(Resolver, DefaultHandlerChainEndsInKindAndText)
{
    // overrides only the (kind, text) overload of the by-name group
    struct Plain : Norvander::Dns::Handler
    {
        std::vector<std::string> seen;
        // The overloads for the exception types keep their defaults, which have to pass the error
        // down to this one. A timeout and an invalid name are used because they start from
        // different types.
        void onError(const char *name, Error kind, const char *message) override
        {
            seen.push_back(std::string(name) + " " + std::to_string(int(kind)) + " " + message);
        }
    };
    LookupServers::ensure();
    Lookup::Loop loop(failures);
    Plain plain;
    // Started first but reported second: it has to wait for its timeout, while the invalid name
    // needs no server. The expected list follows the order of the reports, not of the starts.
    loop.resolver.arecords("silent.fail.test", loop.resolver.bits(), &plain);
    loop.resolver.arecords(invalid.c_str(), loop.resolver.bits(), &plain);
    // Runs the loop one round at a time and looks at the count after each; the deadline of ten
    // seconds ends the wait when a report fails to come, and the comparison below then fails.
    for (double deadline = ev_time() + 10; plain.seen.size() < 2 && ev_time() < deadline;)
        ev_run(loop.loop.loop(), EVRUN_ONCE);
    EXPECT_EQ(plain.seen, (Strings{invalid + " 7 invalid domain name", "silent.fail.test 2 DNS request timeout"}));
}

TEST(Resolver, HandlerThatThrowsGetsTheError)
{
    struct Throwing : Recorder
    {
        // Throws before anything is recorded, so the single call counted below is the error report
        // and not this one.
        void onResolved(const char *, ARecords &&) override { throw TimeoutException(); }
    };
    LookupServers::ensure();
    Lookup::Loop loop(zones);
    Throwing handler;
    loop.resolver.arecords("host.test", loop.resolver.bits(), &handler);
    loop.run(handler.outcome);
    // The thrown TimeoutException comes back through the general Exception overload. Its kind of 2
    // is kept, but "Timeout" stays the mark of a lookup that itself got no answer.
    EXPECT_EQ(handler.outcome.how, "Exception");
    EXPECT_EQ(handler.outcome.kind, 2);
    EXPECT_EQ(handler.outcome.calls, 1);
}

TEST(Resolver, HandlerMayDestroyTheResolver)
{
    // the owner of a resolver drops it in the callback of its last lookup
    struct Dropping : Recorder
    {
        // The handler owns the resolver from the moment the test sets this; drop() is the one
        // place that deletes it.
        Resolver *resolver = nullptr;
        void onResolved(const char *name, TxtRecords &&records) override
        {
            // Recording comes before the drop, so that the handler uses nothing of the lookup once
            // the resolver is gone. The error overloads keep the same order.
            Recorder::onResolved(name, std::move(records));
            drop();
        }
        // A failure enters at the overload for its type, so each of the three has to drop the
        // resolver. The invalid name arrives here, the truncated answer at the one for
        // RcodeException.
        void onError(const char *name, const Exception &error) override
        {
            Recorder::onError(name, error);
            drop();
        }
        void onError(const char *name, const RcodeException &error) override
        {
            Recorder::onError(name, error);
            drop();
        }
        // No row below expects a timeout, but if a server stays silent the resolver is dropped all
        // the same.
        void onError(const char *name, const TimeoutException &error) override
        {
            Recorder::onError(name, error);
            drop();
        }
        // The pointer is cleared before the destructor runs. A second call would delete null,
        // which does nothing, and the test can read the null as proof that a callback came.
        void drop() { delete std::exchange(resolver, nullptr); }
    };
    const struct
    {
        const char *what;
        const char *server;
        const char *name;
    } cases[] = {
        {"an answer over UDP", zones, "txt.test"},
        {"a failure found over TCP, whose connection outlives the resolver's core", failures, "truncated.fail.test"},
        {"a name that cannot be queried", zones, invalid.c_str()},
    };
    LookupServers::ensure();
    for (const auto &c : cases)
    {
        // The loop must outlive the resolver that runs on it, and does: the handler deletes the
        // resolver inside loop.run().
        Lookup::Loop loop(c.server);
        Dropping handler;
        // Made with new and kept apart from the loop's own resolver, which is a member and could
        // not be deleted from a callback.
        handler.resolver = new Resolver(&loop.loop, false);
        handler.resolver->nameserver(DNS::Ip(c.server));
        handler.resolver->timeout(1);
        handler.resolver->txtrecords(c.name, handler.resolver->bits(), &handler);
        // Once the callback has deleted the resolver, control still returns through the code that
        // made the report. That code must not touch the resolver any more, and this run exercises
        // that way back.
        loop.run(handler.outcome);
        EXPECT_EQ(handler.outcome.calls, 1) << c.what;
        EXPECT_EQ(handler.resolver, nullptr) << c.what;
    }
}

TEST(Resolver, Addresses)
{
    DNS::Bits bits;
    // Two ways of having no address stay apart: "test" exists without one and gives kind 5,
    // "nothing.test" does not exist and gives 4.
    const Expected cases[] = {
        {"a literal, whatever version",
         zones,
         [&](Resolver &r, auto *h) { r.ips("192.0.2.1", 6, bits, h); },
         "resolved",
         "192.0.2.1",
         {"192.0.2.1 3600"}},
        {"both versions, A first",
         zones,
         [&](Resolver &r, auto *h) { r.ips("host.test", 0, bits, h); },
         "resolved",
         "host.test",
         {"192.0.2.1 300", "192.0.2.2 60", "2001:db8::1 60"}},
        {"version 4",
         zones,
         [&](Resolver &r, auto *h) { r.ips("host.test", 4, bits, h); },
         "resolved",
         "host.test",
         {"192.0.2.1 300", "192.0.2.2 60"}},
        {"version 6",
         zones,
         [&](Resolver &r, auto *h) { r.ips("host.test", 6, bits, h); },
         "resolved",
         "host.test",
         {"2001:db8::1 60"}},
        {"only A records",
         zones,
         [&](Resolver &r, auto *h) { r.ips("v4.test", 0, bits, h); },
         "resolved",
         "v4.test",
         {"192.0.2.4 60"}},
        {"neither",
         zones,
         [&](Resolver &r, auto *h) { r.ips("test", 0, bits, h); },
         "Exception",
         "test",
         {},
         5,
         "no matching ip addresses"},
        {"NXDOMAIN",
         zones,
         [&](Resolver &r, auto *h) { r.ips("nothing.test", 0, bits, h); },
         "Rcode",
         "nothing.test",
         {},
         4},
        {"one half fails",
         failures,
         [&](Resolver &r, auto *h) { r.ips("partial.fail.test", 0, bits, h); },
         "Rcode",
         "partial.fail.test",
         {},
         1},
    };
    for (const Expected &c : cases)
        check(c);
}

// The same double lookup with partial answers allowed. partial.fail.test, which ends with kind 1
// in the Addresses test, now resolves to what the working half found.
TEST(Resolver, PartialAddresses)
{
    // The rows all start the same call, so a name is enough here in place of a start function.
    struct Case
    {
        const char *what;
        const char *name;
        std::string how;
        Strings values;
        int kind;
    } cases[] = {
        {"A SERVFAIL, AAAA answers", "partial.fail.test", "resolved", {"2001:db8::1 60", "2001:db8::2 60"}, -1},
        {"A SERVFAIL, AAAA empty: stays temporary", "partialempty.fail.test", "Rcode", {}, 1},
        {"both fail: the second code", "partialnx.fail.test", "Rcode", {}, 5},
        {"a timeout ends it whatever the other found", "slowa.fail.test", "Timeout", {}, 2},
    };
    // When nothing usable came, the order of weight is: a failed half beats an empty one (kind 1,
    // not 5), of two failed halves the second code counts (kind 5), and a timeout ends the lookup
    // with kind 2 even if the other half had something.
    for (const Case &c : cases)
    {
        // Goes to lookup() directly, because check() has no way to pass the flag for partial
        // answers.
        Outcome outcome = lookup(
            failures, [&](Resolver &r, auto *h) { r.ips(c.name, 0, r.bits(), h); }, true);
        EXPECT_EQ(outcome.how, c.how) << c.what;
        EXPECT_EQ(outcome.values, c.values) << c.what;
        EXPECT_EQ(outcome.kind, c.kind) << c.what;
    }
}

// Each value is a preference, a host and one address, so a host with two addresses takes two
// entries: mx1.mx.test appears once for IPv4 and once for IPv6. mx3.mx.test, the third MX record
// in RecordLookups, adds no entry here.
TEST(Resolver, MailExchangers)
{
    DNS::Bits bits;
    // The fallback to the domain's own address, with preference 0, needs a domain without MX
    // records. dangling.test has one whose host has no address, and that is an error, not a reason
    // to fall back. Failures arrive at the Exception overload even when a response code or a
    // timeout is behind them; ips() reports the same NXDOMAIN as Rcode.
    const Expected cases[] = {
        {"sorted, each address once at its best preference, a host without addresses left out",
         zones,
         [&](Resolver &r, auto *h) { r.mxips("mx.test", bits, h); },
         "resolved",
         "mx.test",
         {"10 mx1.mx.test 192.0.2.10", "10 mx1.mx.test 2001:db8::10", "20 mx2.mx.test 192.0.2.20"}},
        {"no MX records: the domain by its A records",
         zones,
         [&](Resolver &r, auto *h) { r.mxips("implicit.test", bits, h); },
         "resolved",
         "implicit.test",
         {"0 implicit.test 192.0.2.30"}},
        {"an exchanger without addresses: no implicit MX",
         zones,
         [&](Resolver &r, auto *h) { r.mxips("dangling.test", bits, h); },
         "Exception",
         "dangling.test",
         {},
         5,
         "no ip addresses for the MX records"},
        {"NXDOMAIN, through the Exception overload",
         zones,
         [&](Resolver &r, auto *h) { r.mxips("nothing.test", bits, h); },
         "Exception",
         "nothing.test",
         {},
         4,
         "rcode 3 (NXDOMAIN): Non-Existent Domain"},
        {"MX SERVFAIL",
         failures,
         [&](Resolver &r, auto *h) { r.mxips("mxservfail.fail.test", bits, h); },
         "Exception",
         "mxservfail.fail.test",
         {},
         1},
        {"MX timeout",
         failures,
         [&](Resolver &r, auto *h) { r.mxips("mxsilent.fail.test", bits, h); },
         "Exception",
         "mxsilent.fail.test",
         {},
         2,
         "DNS request timeout"},
        {"exchangers: one SERVFAIL, one timeout",
         failures,
         [&](Resolver &r, auto *h) { r.mxips("mxfail.fail.test", bits, h); },
         "Exception",
         "mxfail.fail.test",
         {},
         1,
         "no ip addresses for the MX records"},
        {"exchangers all time out",
         failures,
         [&](Resolver &r, auto *h) { r.mxips("mxslow.fail.test", bits, h); },
         "Exception",
         "mxslow.fail.test",
         {},
         2,
         "no ip addresses for the MX records"},
    };
    // The last two rows carry the same text, so the kind alone tells them apart: a SERVFAIL among
    // the exchangers gives 1, timeouts alone give 2.
    for (const Expected &c : cases)
        check(c);
}

TEST(Resolver, UnreadableMxRecordsAreRetriedNotTheImplicitMx)
{
    // Each domain also has an A record, which the implicit MX would take. Both
    // roads to exchangers fail for now: the MX records alone and the MX
    // addresses; a readable record beside an unreadable one is used.
    DNS::Bits bits;
    for (const char *form : {"self", "loop", "past", "label64", "long270"})
    {
        // The lambdas below capture this by reference and pass its c_str(). Both checks run their
        // lookup to the end before the string goes out of scope.
        std::string domain = std::string(form) + ".mxbad.fail.test";
        // Kind 3 is the point of the row. An address or kind 5 would mean that records which could
        // not be read were taken for no records at all.
        check({form,
               failures,
               [&](Resolver &r, auto *h) { r.mxips(domain.c_str(), bits, h); },
               "Exception",
               domain,
               {},
               3,
               "unreadable MX records"});
        // mxrecords() does not go on to addresses, yet it must come to the same kind and text as
        // mxips().
        check({form,
               failures,
               [&](Resolver &r, auto *h) { r.mxrecords(domain.c_str(), bits, h); },
               "Exception",
               domain,
               {},
               3,
               "unreadable MX records"});
    }
    // The unreadable record is left out, not the whole answer: one exchanger that can be read
    // turns the error into a success. The next check asks the same of the records alone.
    check({"one readable exchanger",
           failures,
           [&](Resolver &r, auto *h) { r.mxips("mixed.mxbad.fail.test", bits, h); },
           "resolved",
           "mixed.mxbad.fail.test",
           {"20 ok.mixed.mxbad.fail.test 192.0.2.67"}});
    check({"one readable record",
           failures,
           [&](Resolver &r, auto *h) { r.mxrecords("mixed.mxbad.fail.test", bits, h); },
           "resolved",
           "mixed.mxbad.fail.test",
           {"20 ok.mixed.mxbad.fail.test"}});
}

TEST(Resolver, ServerFailuresAreTemporary)
{
    // FORMERR and REFUSED tell of the name server, as SERVFAIL does; NXDOMAIN stays the name's own.
    DNS::Bits bits;
    // Codes 5 and 1 both give kind 1, and code 3 gives 4. The kind does not depend on the call:
    // mxips() reports FORMERR through Exception and ips() through Rcode, both with kind 1 and the
    // same text.
    const Expected cases[] = {
        {"REFUSED",
         failures,
         [&](Resolver &r, auto *h) { r.mxips("refused.fail.test", bits, h); },
         "Exception",
         "refused.fail.test",
         {},
         1,
         "rcode 5 (REFUSED): Query Refused"},
        {"FORMERR",
         failures,
         [&](Resolver &r, auto *h) { r.mxips("formerr.fail.test", bits, h); },
         "Exception",
         "formerr.fail.test",
         {},
         1,
         "rcode 1 (FORMERR): Format Error"},
        {"FORMERR of an address lookup",
         failures,
         [&](Resolver &r, auto *h) { r.ips("formerr.fail.test", 0, bits, h); },
         "Rcode",
         "formerr.fail.test",
         {},
         1,
         "rcode 1 (FORMERR): Format Error"},
        {"NXDOMAIN",
         zones,
         [&](Resolver &r, auto *h) { r.mxips("nothing.test", bits, h); },
         "Exception",
         "nothing.test",
         {},
         4,
         "rcode 3 (NXDOMAIN): Non-Existent Domain"},
    };
    for (const Expected &c : cases)
        check(c);
}

// The handler gets the address as text, not the reversed name that was queried, and gets it in
// failures too, so a caller can match a report to what it asked.
TEST(Resolver, ReverseNames)
{
    DNS::Bits bits;
    const Expected cases[] = {
        {"IPv4",
         zones,
         [&](Resolver &r, auto *h) { r.hostname(IpAddress("192.0.2.10"), bits, h); },
         "resolved",
         "192.0.2.10",
         {"mx1.mx.test"}},
        {"two records: the first only",
         zones,
         [&](Resolver &r, auto *h) { r.hostname(IpAddress("192.0.2.20"), bits, h); },
         "resolved",
         "192.0.2.20",
         {"first.test"}},
        {"IPv6, the address read back from the nibbles",
         zones,
         [&](Resolver &r, auto *h) { r.hostname(IpAddress("2001:db8::10"), bits, h); },
         "resolved",
         "2001:db8::10",
         {"mx1.mx.test"}},
        {"no PTR record",
         zones,
         [&](Resolver &r, auto *h) { r.hostname(IpAddress("192.0.2.99"), bits, h); },
         "Rcode",
         "192.0.2.99",
         {},
         4},
        {"timeout",
         failures,
         [&](Resolver &r, auto *h) { r.hostname(IpAddress("192.0.2.99"), bits, h); },
         "Timeout",
         "192.0.2.99",
         {},
         2,
         "DNS request timeout"},
        {"SERVFAIL",
         failures,
         [&](Resolver &r, auto *h) { r.hostname(IpAddress("192.0.2.1"), bits, h); },
         "Rcode",
         "192.0.2.1",
         {},
         1},
    };
    for (const Expected &c : cases)
        check(c);
}

// A reverse lookup cancelled before its answer calls nobody, and frees its job: one left behind is a leak that the
// sanitizer build's check reports when the binary ends.
TEST(Resolver, CancelledReverseName)
{
    LookupServers::ensure();
    Lookup::Loop loop(failures);
    Recorder recorder;
    // The returned operation is what lets a caller cancel. No round of the loop has run between
    // the start and the cancel, so no answer can have been delivered yet.
    DNS::Operation *operation = loop.resolver.hostname(IpAddress("192.0.2.99"), DNS::Bits(), &recorder);
    ASSERT_NE(operation, nullptr);
    operation->cancel();
    // Rounds that do not block: they give a report that was merely put off to a later round the
    // chance to come out before the count is checked.
    for (int i = 0; i < 3; ++i)
        ev_run(loop.loop.loop(), EVRUN_NOWAIT);
    EXPECT_EQ(recorder.outcome.calls, 0);
}

TEST(Resolver, DkimAndDmarc)
{
    DNS::Bits bits;
    // The name is reported as domain and selector together, in failures too. Where the first row's
    // value starts with DKIM1, " TWO" starts with the blank: a record without a version is
    // accepted, one with another version is not. Skipping can leave nothing, as for the selector
    // "old", and then the result is the same kind 5 as for no records. A bad selector makes the
    // name invalid although its domain is valid.
    const Expected cases[] = {
        {"the key record; another version is skipped",
         zones,
         [&](Resolver &r, auto *h) { r.dkimrecords("mail.test", "sel", bits, h); },
         "resolved",
         "mail.test sel",
         {"DKIM1 ABC"}},
        {"a selector of two labels",
         zones,
         [&](Resolver &r, auto *h) { r.dkimrecords("mail.test", "a.b", bits, h); },
         "resolved",
         "mail.test a.b",
         {" TWO"}},
        {"no key record left",
         zones,
         [&](Resolver &r, auto *h) { r.dkimrecords("mail.test", "old", bits, h); },
         "Exception",
         "mail.test old",
         {},
         5,
         "No records of this type"},
        {"DKIM timeout",
         failures,
         [&](Resolver &r, auto *h) { r.dkimrecords("silent.fail.test", "sel", bits, h); },
         "Timeout",
         "silent.fail.test sel",
         {},
         2},
        {"DKIM NXDOMAIN",
         zones,
         [&](Resolver &r, auto *h) { r.dkimrecords("mail.test", "none", bits, h); },
         "Rcode",
         "mail.test none",
         {},
         4},
        {"invalid DKIM name",
         zones,
         [&](Resolver &r, auto *h) { r.dkimrecords("mail.test", invalid.c_str(), bits, h); },
         "Exception",
         "mail.test " + invalid,
         {},
         7,
         "invalid domain name"},
        {"the policy; other texts are skipped",
         zones,
         [&](Resolver &r, auto *h) { r.dmarcrecords("mail.test", bits, h); },
         "resolved",
         "mail.test",
         {"3 50"}},
        {"a policy without the version first is none",
         zones,
         [&](Resolver &r, auto *h) { r.dmarcrecords("nov.test", bits, h); },
         "Exception",
         "nov.test",
         {},
         5},
        {"DMARC timeout",
         failures,
         [&](Resolver &r, auto *h) { r.dmarcrecords("silent.fail.test", bits, h); },
         "Timeout",
         "silent.fail.test",
         {},
         2},
    };
    for (const Expected &c : cases)
        check(c);
}

TEST(Resolver, TlsaRecords)
{
    DNS::Bits bits;
    // Variables rather than literals because the first row reads them through c_str() while its
    // check runs; they live to the end of the test.
    std::string host = "mx1.mx.test", protocol = "tcp", full;
    // Gives 64 hex digits for 32 bytes of data, the same length as the 63 zeros and a 1 of the
    // other record.
    for (int i = 0; i < 32; ++i)
        full += "ab";
    // Records keep the order of the answer here, whereas MX records are sorted. Data of two bytes
    // cannot hold the three one-byte fields that come first in a TLSA record, so such a record
    // counts as absent and gives kind 5, just like an answer with a CNAME alone. A name that does
    // not exist gives 4.
    const Expected cases[] = {
        // unbound here does no DNSSEC: the AD flag is clear and the records come all the same
        {"both records in answer order, with the caller's name, port and protocol",
         zones,
         [&](Resolver &r, auto *h) { r.tlsarecords(host.c_str(), 25, protocol.c_str(), bits, h); },
         "resolved",
         "mx1.mx.test 25 tcp",
         {"3 1 1 " + std::string(63, '0') + "1", "2 0 1 " + full}},
        {"data of two bytes",
         failures,
         [&](Resolver &r, auto *h) { r.tlsarecords("short.fail.test", 25, "tcp", bits, h); },
         "Exception",
         "short.fail.test 25 tcp",
         {},
         5,
         "No records of this type"},
        {"a CNAME only",
         zones,
         [&](Resolver &r, auto *h) { r.tlsarecords("cname.test", 25, "tcp", bits, h); },
         "Exception",
         "cname.test 25 tcp",
         {},
         5,
         "No records of this type"},
        {"no _25._tcp name",
         zones,
         [&](Resolver &r, auto *h) { r.tlsarecords("mx2.mx.test", 25, "tcp", bits, h); },
         "Rcode",
         "mx2.mx.test 25 tcp",
         {},
         4},
        {"timeout",
         failures,
         [&](Resolver &r, auto *h) { r.tlsarecords("silent.fail.test", 25, "tcp", bits, h); },
         "Timeout",
         "silent.fail.test 25 tcp",
         {},
         2,
         "DNS request timeout"},
        {"invalid name",
         zones,
         [&](Resolver &r, auto *h) { r.tlsarecords(invalid.c_str(), 25, "tcp", bits, h); },
         "Exception",
         invalid + " 25 tcp",
         {},
         7,
         "invalid domain name"},
    };
    for (const Expected &c : cases)
        check(c);
}

TEST(Resolver, DestroyedResolverFreesThePendingJobs)
{
    // A job deletes itself in its one report, which never comes once its resolver
    // is gone; LeakSanitizer shows a job left behind. The exchangers' addresses are
    // several lookups of one job, started once its MX answer came.
    LookupServers::ensure();
    Norvander::Event::ThreadLoop loop;
    // Shared by all the jobs below, so a report from any one of them shows in the count at the
    // end.
    Recorder recorder;
    auto *resolver = new Resolver(&loop, false);
    resolver->nameserver(DNS::Ip(failures));
    // Five seconds with a single attempt reach well beyond the pause of 0.3 seconds, so no lookup
    // ends in a timeout before the resolver is deleted.
    resolver->timeout(5);
    resolver->attempts(1);
    DNS::Bits bits = resolver->bits();
    resolver->mxips("mxslow.fail.test", bits, &recorder);
    // a while for the MX answer, so that the address lookups are under way
    ev_timer pause;
    // Ends the run below after 0.3 seconds; without it ev_run would go on for as long as the
    // pending lookups keep the loop busy. With a repeat of zero the timer is inactive once it has
    // fired.
    ev_timer_init(
        &pause, [](struct ev_loop *l, ev_timer *, int) { ev_break(l, EVBREAK_ONE); }, 0.3, 0.);
    ev_timer_start(loop.loop(), &pause);
    ev_run(loop.loop(), 0);
    // No round of the loop runs between these starts and the delete, so each job is still waiting
    // when its resolver goes, whatever the server would have answered.
    resolver->txtrecords("silent.fail.test", bits, &recorder);
    resolver->hostname(IpAddress("192.0.2.99"), bits, &recorder);
    resolver->ips("silent.fail.test", 0, bits, &recorder);
    resolver->dkimrecords("silent.fail.test", "sel", bits, &recorder);
    resolver->dmarcrecords("silent.fail.test", bits, &recorder);
    resolver->tlsarecords("silent.fail.test", 25, "tcp", bits, &recorder);
    // Deleted from outside a callback, unlike in HandlerMayDestroyTheResolver. The loop and the
    // recorder stay alive, since a late report would need both to show up.
    delete resolver;
    // A watcher or a postponed report left behind would run in these rounds and either reach the
    // recorder or touch freed memory.
    for (int i = 0; i < 3; ++i)
        ev_run(loop.loop(), EVRUN_NOWAIT);
    EXPECT_EQ(recorder.outcome.calls, 0);
}
