/*
 * Checks how proxy addresses, lists of IP addresses and form bodies are read and written. Bad
 * input has to surface as an exception, whose message a small helper hands back for comparison.
 * Good input is read back through the accessors of the object built from it.
 */
#include "browse/ipaddresses.h"
#include "browse/postdata.h"
#include "browse/proxy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Norvander::Browse;

namespace
{

// Gives the message of what the function throws, or an empty string when it returns normally, so
// comparing with "" asks only whether it failed.
std::string error(const std::function<void()> &function)
{
    try
    {
        function();
    }
    catch (const std::exception &e)
    {
        return e.what();
    }
    return "";
}

TEST(Proxy, Addresses)
{
    struct Case
    {
        const char *text;
        const char *host;
        uint16_t port;
        int type;
    };
    // Without a written port the scheme decides, 80 for http and 1080 for socks; a written 0 is
    // kept and does not fall back to 80.
    const std::vector<Case> table = {
        {"http://proxy.example", "proxy.example", 80, 0},
        {"SOCKS://10.0.0.1", "10.0.0.1", 1080, 1},
        {"haproxy://relay:8444/ignored/path", "relay", 8444, 2},
        {"http://proxy:0", "proxy", 0, 0},
    };
    for (const Case &c : table)
    {
        Proxy proxy(c.text);
        EXPECT_EQ(proxy.host(), c.host) << c.text;
        EXPECT_EQ(proxy.port(), c.port) << c.text;
        EXPECT_EQ(proxy.type(), c.type) << c.text;
    }
    EXPECT_EQ(error([] { Proxy p(""); }), "empty proxy url");
    EXPECT_EQ(error([] { Proxy p(nullptr); }), "empty proxy url");
    EXPECT_EQ(error([] { Proxy p("ftp://x"); }), "unknown proxy type");
    for (const char *bad :
         {"http://p:080", "http://p:+80", "http://p:80a", "http://p:65536", "http://p:", "http://[::1]:80"})
        EXPECT_EQ(error([bad] { Proxy p(bad); }), "invalid port") << bad;
    EXPECT_NE(error([] { Proxy p("http://bad host:80"); }), "");
}

TEST(IpAddresses, ListsAndPorts)
{
    auto parse = [](const char *text) { return IpAddresses(text, strlen(text)); };
    IpAddresses list = parse("[2001:db8::1]:443;2001:db8::/32,192.0.2.0/24;198.51.100.7:8080,");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.entries()[0].second, 443);
    EXPECT_EQ(list.entries()[1].second, 0);
    EXPECT_EQ(list.entries()[3].second, 8080);
    EXPECT_TRUE(list.contains(DNS::Ip("2001:db8::1"), 443));
    EXPECT_TRUE(list.contains(DNS::Ip("2001:db8:1::5"), 25));
    EXPECT_TRUE(list.contains(DNS::Ip("192.0.2.200"), 1));
    EXPECT_FALSE(list.contains(DNS::Ip("198.51.100.7"), 80));
    EXPECT_TRUE(list.contains(DNS::Ip("198.51.100.7"), 8080));
    EXPECT_FALSE(list.contains(DNS::Ip("192.0.3.1"), 80));
    EXPECT_NE(error([&] { parse(",192.0.2.1"); }), "");
    EXPECT_NE(error([&] { parse("192.0.2.1;;192.0.2.2"); }), "");
    for (const char *bad : {"192.0.2.1:0", "192.0.2.1:65536", "192.0.2.1:8a", "[::1]:"})
        EXPECT_EQ(error([&] { parse(bad); }), "invalid port number") << bad;
    EXPECT_NE(error([&] { parse("300.1.1.1"); }), "");
}

TEST(PostData, FieldsAndSharing)
{
    PostData data;
    data.add("name", "a b&c");
    // Copied before the second field is added, so the original's body shows whether the two still
    // affect each other.
    PostData copy = data;
    copy.add("x", "~ü");
    EXPECT_EQ(data.body(), "name=a+b%26c");
    EXPECT_EQ(copy.body(), "name=a+b%26c&x=~%c3%bc");
    EXPECT_STREQ(copy.type(), "application/x-www-form-urlencoded");
}

} // namespace
