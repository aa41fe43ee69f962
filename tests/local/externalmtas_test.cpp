// External MTAs, their checks and their proxies' lookups against the unbound of
// the lookup-layer fixture (127.0.0.58), named by a private resolv.conf.
#include "local/fixture.h"

#include "fixtures/dnslookupservers.h"
#include "fixtures/systemfiles.h"

#include "config/identifier.h"
#include "dns/hostname.h"
#include "local/externalmtas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using LocalTest::Settings;
using Norvander::Dns::IpAddress;

namespace
{

class ExternalMtas : public Settings
{
protected:
    static void SetUpTestSuite()
    {
        Fixtures::LookupServers::ensure();
        Fixtures::SystemFiles::install(std::string("nameserver ") + Fixtures::LookupServers::zones +
                                           "\noptions timeout:1 attempts:1\n",
                                       "127.0.0.1 localhost\n");
    }

    void mta(const char *ip, const char *bind, const char *connect, const char *port, const char *protocol,
             const char *server = "0", const char *enabled = "1")
    {
        insert("external_mtas", "ip, bind_ip, connect_ip, connect_port, protocol, server, enabled",
               {ip, bind, connect, port, protocol, server, enabled});
    }

    static std::string text(const Norvander::Dns::IpAddress &address) { return ::DNS::Printable(address).data(); }
};

INSTANTIATE_TEST_SUITE_P(Engines, ExternalMtas, testing::ValuesIn(LocalTest::engines), LocalTest::name);

} // namespace

TEST_P(ExternalMtas, RowsAreCheckedInOrderAndProxyNamesResolved)
{
    mta("192.0.2.0/24", "", "192.0.2.9", "1080", "socks");
    mta("198.51.100.0/24", "", "192.0.2.9", "1080", "haproxy");
    mta("198.51.100.64/26", "", "192.0.2.8", "1080", "haproxy");
    mta("203.0.113.1", "", "192.0.2.9", "1080", "SOCKS");
    mta("203.0.113.2", "", "192.0.2.9", "1080", "Socks");
    mta("203.0.113.3", "", "", "25", "");
    mta("203.0.113.4", "", "", "25", "proxy");
    mta("203.0.113.5", "", "", "0", "nat");
    mta("203.0.113.6", "", "", "1080", "socks");
    mta("0.0.0.0", "", "", "25", "", "0");
    mta("0.0.0.0", "", "", "0", "", "7");
    mta("198.51.100.0/0", "", "192.0.2.9", "1080", "haproxy");
    mta("203.0.113.7", "2001:db8::7", "host.test", "1080", "socks");
    mta("203.0.113.8", "2001:db8::8", "192.0.2.9", "1080", "socks");
    mta("203.0.113.9", "", "host.test", "1080", "http");
    mta("2001:db8:1::1", "", "host.test", "1080", "socks");
    mta("203.0.113.10", "", "nothing.test", "1080", "socks");
    mta("192.0.2.0/24", "", "nothing.test", "1080", "haproxy", "7");
    mta("203.0.113.11", "", "nothing.test", "25", "nat");
    mta("203.0.113.12", "", "192.0.2.9", "1080", "socks", "99");
    mta("203.0.113.13", "", "192.0.2.9", "1080", "socks", "0", "0");
    mta("not-an-ip", "", "192.0.2.9", "1080", "socks");
    mta("203.0.113.14", "bad", "192.0.2.9", "1080", "socks");
    mta("203.0.113.15", "", "bad_name!.test", "1080", "socks");

    Local::ExternalMtas group(db.get(), config->database().identifier());

    std::vector<std::string> loaded;
    for (const auto &mta : group)
        loaded.push_back(group.get(mta->range().address()) == mta
                             ? std::string(::DNS::Printable(mta->range().address()).data()) + " " +
                                   std::to_string(mta->protocol()) + " " + text(mta->connect()) + ":" +
                                   std::to_string(mta->port()) + " bind " + text(mta->bind())
                             : "shadowed");
    EXPECT_EQ(loaded, (std::vector<std::string>{
                          "198.51.100.0 3 192.0.2.9:1080 bind 0.0.0.0",
                          "shadowed",
                          "203.0.113.1 1 192.0.2.9:1080 bind 0.0.0.0",
                          "203.0.113.2 1 192.0.2.9:1080 bind 0.0.0.0",
                          "203.0.113.3 0 0.0.0.0:25 bind 0.0.0.0",
                          "203.0.113.8 1 192.0.2.9:1080 bind 2001:db8::8",
                          "203.0.113.9 2 192.0.2.1:1080 bind 0.0.0.0",
                          "2001:db8:1::1 1 2001:db8::1:1080 bind 0.0.0.0",
                          "203.0.113.11 0 0.0.0.0:25 bind 0.0.0.0",
                      }));

    // the texts of the parsers that refuse the row
    auto refusal = [](auto make)
    {
        try
        {
            make();
        }
        catch (const std::runtime_error &error)
        {
            return std::string(error.what());
        }
        return std::string("accepted");
    };
    std::string badBind = refusal([] { IpAddress("bad", false); });
    std::string badName = refusal([] { Norvander::Dns::Hostname("bad_name!.test", true); });
    EXPECT_NE(badName, "accepted");
    EXPECT_EQ(lines.starting("", Norvander::Logging::warning),
              (std::vector<std::string>{
                  "External MTA 192.0.2.0/24 could not be loaded: protocol does not support IP ranges",
                  "External MTA 203.0.113.4 could not be loaded: invalid protocol",
                  "External MTA 203.0.113.5 could not be loaded: Invalid port for External MTA",
                  "External MTA 0.0.0.0 could not be loaded: No valid remote IP for External MTA",
                  "External MTA 0.0.0.0 could not be loaded: Invalid port for External MTA",
                  "External MTA 198.51.100.0/0 could not be loaded: No valid remote IP for External MTA",
                  "External MTA 203.0.113.7 could not be loaded: ip address has version that is not supported",
                  "External MTA not-an-ip could not be loaded: invalid IP address supplied",
                  "External MTA 203.0.113.14 could not be loaded: " + badBind,
                  "External MTA 203.0.113.15 could not be loaded: " + badName,
                  "External MTA 203.0.113.6 could not be loaded: failed to lookup ip",
                  "External MTA 203.0.113.10 could not be loaded: failed to lookup ip",
                  "External MTA 192.0.2.0/24 could not be loaded: failed to lookup ip",
              }));
    auto critical = lines.starting("", Norvander::Logging::critical);
    ASSERT_EQ(critical.size(), 3u) << "one per failed lookup";
    for (const auto &line : critical)
        EXPECT_EQ(line.rfind("Error resolving hostname: ", 0), 0u) << line;

    // ranges hold what their prefix covers, of their own version only
    ASSERT_TRUE(group.get(IpAddress("198.51.100.77")));
    EXPECT_EQ(text(group.get(IpAddress("198.51.100.77"))->range().address()), "198.51.100.0");
    EXPECT_EQ(group.get(IpAddress("198.51.100.70")), group.get(IpAddress("198.51.100.77")))
        << "overlapping ranges: the first loaded wins";
    EXPECT_FALSE(group.contains(IpAddress("198.51.101.1")));
    EXPECT_FALSE(group.contains(IpAddress("2001:db8::c633:644d")));
    EXPECT_TRUE(group.contains(IpAddress("203.0.113.1")));
    EXPECT_FALSE(group.contains(IpAddress("203.0.113.100")));
    EXPECT_FALSE(group.contains(IpAddress("203.0.113.12"))) << "rows of another server are not read";
    EXPECT_EQ(group.hash().count(), 22u) << "every enabled row of this server";
}
