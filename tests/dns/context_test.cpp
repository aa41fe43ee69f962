// Blocking lookups and the system configuration, in a private mount namespace
// whose /etc/resolv.conf names the lookup test servers.
#include "dns/context.h"
#include "dns/ipaddresses.h"
#include "dns/mxipaddresses.h"
#include "dns/resolver/handler.h"
#include "fixtures/dnslookupservers.h"
#include "fixtures/systemfiles.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Norvander::Dns;
using Fixtures::LookupServers;
using Strings = std::vector<std::string>;

namespace
{

// Starts the servers if needed and installs the two system files. Call it before creating the
// Context that is meant to use this configuration. One attempt of one second keeps the timeout
// cases short.
void use(const char *server)
{
    LookupServers::ensure();
    Fixtures::SystemFiles::install(std::string("nameserver ") + server + "\noptions timeout:1 attempts:1\n",
                                   "127.0.0.1 localhost\n192.0.2.77 listed.test\n");
}

Strings addresses(const char *name, int version)
{
    Context context;
    try
    {
        // The constructor does the whole blocking lookup and reports failure by throwing.
        IpAddresses list(context, name, version);
        Strings result;
        for (size_t i = 0; i < list.size(); ++i)
            result.push_back(Lookup::text(list[i]) + " " + std::to_string(list.ttl(i)));
        return result;
    }
    catch (const Exception &error)
    {
        // Caught by reference, so the text of a derived exception such as the timeout is kept.
        return {std::to_string(int(error.type())) + " " + error.what()};
    }
}

Strings exchangers(const char *domain, int version)
{
    Context context;
    try
    {
        MxIpAddresses list(context, domain, version);
        Strings result;
        for (const MxIpAddress &entry : list)
            result.push_back(std::to_string(entry.preference()) + " " + entry.hostname() + " " + Lookup::text(entry));
        return result;
    }
    catch (const Exception &error)
    {
        return {std::to_string(int(error.type())) + " " + error.what()};
    }
}

// A label of 64 characters is one more than DNS can encode, so no query can be made from this
// name.
const std::string invalid = std::string(64, 'x') + ".test.";

} // namespace

TEST(Blocking, Addresses)
{
    // Version 0 asks for both families, and one of them being empty is no error as long as the
    // other has records. A literal is returned without regard to the version and with a TTL of 0.
    struct Case
    {
        const char *what;
        const char *server;
        std::string name;
        int version;
        Strings expected;
    } cases[] = {
        {"a literal, whatever version", LookupServers::zones, "2001:db8::1", 4, {"2001:db8::1 0"}},
        {"A first, then AAAA",
         LookupServers::zones,
         "host.test",
         0,
         {"192.0.2.1 300", "192.0.2.2 60", "2001:db8::1 60"}},
        {"only A records", LookupServers::zones, "v4.test", 0, {"192.0.2.4 60"}},
        {"only AAAA records", LookupServers::zones, "v6.test", 0, {"2001:db8::6 60"}},
        {"version 4 without A records", LookupServers::zones, "v6.test", 4, {"5 No records of this type"}},
        {"neither", LookupServers::zones, "test", 0, {"5 No records of this type"}},
        {"NXDOMAIN", LookupServers::zones, "nothing.test", 0, {"4 rcode 3 (NXDOMAIN): Non-Existent Domain"}},
        {"a name that cannot be encoded", LookupServers::zones, invalid, 0, {"5 No records of this type"}},
        {"timeout of the A lookup", LookupServers::failures, "silent.fail.test", 0, {"2 DNS request timeout"}},
    };
    for (const Case &c : cases)
    {
        // Has to come before addresses(), which creates its Context from whatever is installed at
        // that moment.
        use(c.server);
        EXPECT_EQ(addresses(c.name.c_str(), c.version), c.expected) << c.what;
    }
}

TEST(Blocking, MailExchangers)
{
    // The domain's own address, at preference 0, stands in only when there are no MX records.
    // Records that exist but cannot be read, or whose hosts have no addresses, end in an error
    // instead. One unreadable record does not spoil a readable one next to it. When the exchanger
    // lookups fail, kind 2 is reported if they all time out, while a SERVFAIL beside a timeout
    // gives kind 1. The 270-octet name exceeds the 255 octets DNS allows.
    struct Case
    {
        const char *what;
        const char *server;
        const char *domain;
        int version;
        Strings expected;
    } cases[] = {
        {"sorted, each address once",
         LookupServers::zones,
         "mx.test",
         0,
         {"10 mx1.mx.test 192.0.2.10", "10 mx1.mx.test 2001:db8::10", "20 mx2.mx.test 192.0.2.20"}},
        {"version 4", LookupServers::zones, "mx.test", 4, {"10 mx1.mx.test 192.0.2.10", "20 mx2.mx.test 192.0.2.20"}},
        {"no MX records: the domain's A records",
         LookupServers::zones,
         "implicit.test",
         0,
         {"0 implicit.test 192.0.2.30"}},
        {"no MX records, version 6: no fallback",
         LookupServers::zones,
         "implicit.test",
         6,
         {"5 No records of this type"}},
        {"an exchanger without addresses: no fallback to the domain",
         LookupServers::zones,
         "dangling.test",
         0,
         {"5 No records of this type"}},
        {"NXDOMAIN", LookupServers::zones, "nothing.test", 0, {"4 rcode 3 (NXDOMAIN): Non-Existent Domain"}},
        {"exchangers: one SERVFAIL, one timeout",
         LookupServers::failures,
         "mxfail.fail.test",
         0,
         {"1 Unable to respond"}},
        {"exchangers all time out", LookupServers::failures, "mxslow.fail.test", 0, {"2 Request timeout"}},
        {"unreadable MX records: no fallback to the domain",
         LookupServers::failures,
         "self.mxbad.fail.test",
         0,
         {"3 unreadable MX records"}},
        {"a 270-octet exchange name",
         LookupServers::failures,
         "long270.mxbad.fail.test",
         4,
         {"3 unreadable MX records"}},
        {"one readable exchanger",
         LookupServers::failures,
         "mixed.mxbad.fail.test",
         0,
         {"20 ok.mixed.mxbad.fail.test 192.0.2.67"}},
        {"exchangers REFUSED", LookupServers::failures, "mxrefused.fail.test", 0, {"1 Unable to respond"}},
    };
    for (const Case &c : cases)
    {
        use(c.server);
        EXPECT_EQ(exchangers(c.domain, c.version), c.expected) << c.what;
    }
}

TEST(Blocking, QueryReportsBeforeReturning)
{
    use(LookupServers::zones);
    struct Counter : DNS::Handler
    {
        // Both counters run on through the whole test, so the later expectations include the
        // earlier queries.
        int received = 0, timeouts = 0;
        void onReceived(const DNS::Operation *, const DNS::Response &) override { ++received; }
        void onTimeout(const DNS::Operation *) override { ++timeouts; }
    } counter;
    Context context;
    // The handler has run by the time query() returns, so the counter can be read at once without
    // an event loop.
    EXPECT_TRUE(context.query("host.test", ns_t_a, &counter));
    EXPECT_EQ(counter.received, 1);
    EXPECT_FALSE(context.query(invalid.c_str(), ns_t_a, &counter)) << "no query can be built";
    // The sum is still the 1 from the first query.
    EXPECT_EQ(counter.received + counter.timeouts, 1) << "and the handler is not called";

    use(LookupServers::failures);
    // A new Context, because the servers were changed after the first one was created.
    Context silent;
    // False covers two cases: here the handler was told of the timeout, whereas for the name that
    // cannot be encoded it heard nothing.
    EXPECT_FALSE(silent.query("silent.fail.test", ns_t_a, &counter));
    EXPECT_EQ(counter.timeouts, 1);
}

TEST(Blocking, ResolverWithTheSystemConfiguration)
{
    use(LookupServers::zones);
    Norvander::Event::ThreadLoop loop;
    Resolver resolver(&loop, true);
    // The resolver reports to these later, from within the loop, so they must live until the loop
    // below has finished.
    Lookup::Recorder byname, byaddress;
    resolver.ips("host.test", 4, resolver.bits(), &byname);
    resolver.hostname(IpAddress("192.0.2.77"), resolver.bits(), &byaddress);
    // Runs the loop until both recorders have been called, or gives up once ten seconds have
    // passed, so a lost answer fails the expectations instead of hanging the test.
    for (double deadline = ev_time() + 10; byname.outcome.calls + byaddress.outcome.calls < 2 && ev_time() < deadline;)
        ev_run(loop.loop(), EVRUN_ONCE);
    // Version 4 leaves out the AAAA record that host.test also has.
    EXPECT_EQ(byname.outcome.values, (Strings{"192.0.2.1 300", "192.0.2.2 60"})) << byname.outcome.text;
    EXPECT_EQ(byaddress.outcome.values, (Strings{"listed.test"})) << "the hosts file answers first";
}
