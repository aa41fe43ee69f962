#include "config/defaultips.h"
#include "config/encoding.h"
#include "config/ipaddresses.h"
#include "config/ipranges.h"
#include "config/localips.h"
#include "config/portrange.h"
#include "config/realpath.h"
#include "dns/gaiexception.h"
#include "foundation/toolbox/tempdir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using Norvander::Dns::IpAddress;

namespace
{

std::string text(const IpRanges &ranges)
{
    std::ostringstream out;
    for (const auto &range : ranges)
        out << range.address() << "/" << range.mask().prefix() << " ";
    return out.str();
}

std::string text(const Norvander::JSON::Value &array)
{
    std::string out;
    for (size_t i = 0; i < array.size(); ++i)
        out += array.get(int(i)).str() + " ";
    return out;
}

LocalIps set(std::initializer_list<const char *> addresses)
{
    LocalIps ips(LocalIps(), true);
    ips.clear();
    for (const char *address : addresses)
        ips.insert(IpAddress(address));
    return ips;
}

} // namespace

TEST(ConfigValues, Ranges)
{
    struct Case
    {
        const char *text, *expected;
    } cases[] = {
        {"10.0.0.0/8;;192.168.1.1", "10.0.0.0/8 192.168.1.1/32 "},
        {"::1/200,1.2.3.4/,1.2.3.4/-5", "::1/128 1.2.3.4/32 1.2.3.4/0 "},
        {"10.1.2.3/8", "10.1.2.3/8 "},
        {";,", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(IpRanges(c.text)), c.expected) << c.text;
    EXPECT_TRUE(IpRanges("0.0.0.1/0").contains(IpAddress("203.0.113.9")));
    EXPECT_FALSE(IpRanges("0.0.0.1/0").contains(IpAddress("2001:db8::1")));
    try
    {
        IpRanges("10.0.0.1,mail.example.org/24");
        ADD_FAILURE() << "a host name was taken";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "invalid IP address supplied");
    }
    // a failed assignment keeps the pieces before the bad one
    IpRanges ranges("192.0.2.0/24");
    EXPECT_THROW(ranges = "10.0.0.1,bad,10.0.0.2", std::runtime_error);
    EXPECT_EQ(text(ranges), "10.0.0.1/32 ");
}

TEST(ConfigValues, AddressesAndDefaultAddresses)
{
    IpAddresses addresses(",1.2.3.4,");
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0], IpAddress("1.2.3.4"));
    EXPECT_EQ(IpAddresses("1.2.3.4;1.2.3.4").size(), 2u);
    EXPECT_THROW(IpAddresses("1.2.3.4, 1.2.3.5"), Norvander::Dns::GaiException);
    EXPECT_THROW(IpAddresses("localhost"), Norvander::Dns::GaiException);

    EXPECT_EQ(text(DefaultIps("10.0.0.1, 10.0.0.2")), "10.0.0.1 10.0.0.2 ");
    EXPECT_EQ(text(DefaultIps("2001:DB8:0:0:0:0:0:1")), "2001:db8::1 ");
    EXPECT_EQ(text(DefaultIps("::ffff:10.0.0.3")), "10.0.0.3 ");
    EXPECT_EQ(DefaultIps("").type(), fjson_type_array);
    EXPECT_THROW(DefaultIps("10.0.0.1 ,10.0.0.2"), Norvander::Dns::GaiException);

    auto local = set({"10.0.0.2", "10.0.0.1"});
    EXPECT_EQ(text(DefaultIps(local, "")), "10.0.0.1 ");
    EXPECT_EQ(text(DefaultIps(local, "10.0.0.2")), "10.0.0.2 ");
    EXPECT_EQ(DefaultIps(set({}), "").size(), 0u);
    try
    {
        DefaultIps(local, "10.0.0.1,10.9.9.9");
        ADD_FAILURE() << "a foreign address was taken";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "The IP 10.9.9.9 is not configured as a local address");
    }
}

TEST(ConfigValues, LoopbackFilter)
{
    auto all = set({"127.0.0.1", "127.0.0.2", "::1", "fe80::1", "192.0.2.1"});
    LocalIps filtered(all, false);
    EXPECT_EQ(filtered, set({"127.0.0.2", "fe80::1", "192.0.2.1"}));
    EXPECT_EQ(LocalIps(all, true), all);
    // IPv4 sorts before IPv6
    EXPECT_EQ(*all.begin(), IpAddress("127.0.0.1"));
    EXPECT_EQ(*all.rbegin(), IpAddress("fe80::1"));
}

TEST(ConfigValues, PortsPathsAndEncodings)
{
    EXPECT_EQ(Config::PortRange("25, 587,465-467,12-10"), (std::vector<uint16_t>{25, 587, 465, 466, 467, 10, 11, 12}));
    EXPECT_TRUE(Config::PortRange("").empty());
    for (const char *bad : {"0", "65536", "25x", "1-", "a-b"})
        EXPECT_THROW(Config::PortRange{bad}, std::runtime_error) << bad;

    TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    mkdir(dir.path("sub").c_str(), 0700);
    EXPECT_EQ(Config::RealPath(dir.path("sub/../x.log")).str(), dir.path("x.log"));
    EXPECT_EQ(Config::RealPath("relative.log").str(),
              std::string(cwd == std::string("/") ? "" : cwd) + "/relative.log");
    EXPECT_EQ(Config::RealPath("/x.log").str(), "/x.log");
    for (std::string bad : {std::string(), dir.path("none/x.log")})
    {
        try
        {
            Config::RealPath path(bad);
            ADD_FAILURE() << "accepted " << bad;
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_EQ(error.what(), std::string(strerror(ENOENT)) + " (" + bad + ")");
        }
    }

    EXPECT_TRUE(Config::Encoding("").identity());
    EXPECT_TRUE(Config::Encoding("IDENTITY").identity());
    EXPECT_TRUE(Config::Encoding("GZip").gzip());
    for (const char *bad : {"gzip ", "gz", "identityx", "br"})
    {
        try
        {
            Config::Encoding encoding(bad);
            ADD_FAILURE() << "accepted " << bad;
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_EQ(error.what(), std::string("unknown encoding ") + bad);
        }
    }
}
