/*
 * Checks the address types against tables of written addresses: reading and printing, refusal,
 * order, masks, ranges and counting up. Results are mostly compared as printed text, so many
 * checks rely on the printing that the first test covers. One rule runs through several tests: an
 * IPv6 address that maps an IPv4 one is treated as IPv4, whether it comes from text, a socket
 * address or an increment.
 */
#include "dns/gaiexception.h"
#include "dns/ipaddress.h"
#include "dns/ipmask.h"
#include "dns/iprange.h"
#include "dns/resolver/ip.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

using DNS::Ip;
using DNS::Printable;
using Norvander::Dns::GaiException;
using Norvander::Dns::IpAddress;
using Norvander::Dns::IpMask;
using Norvander::Dns::IpRange;

namespace
{

std::string text(const Ip &ip)
{
    return std::string(Printable(ip));
}

IpRange range(const char *text)
{
    return IpRange(text, strlen(text));
}

} // namespace

TEST(Ip, ParsesAndPrints)
{
    struct Case
    {
        const char *input;
        unsigned version;
        const char *printed;
    } cases[] = {
        {"192.0.2.1", 4, "192.0.2.1"},
        {"::ffff:192.0.2.1", 4, "192.0.2.1"},       // mapped addresses are IPv4
        {"2001:DB8:0:0:0:0:0:1", 6, "2001:db8::1"}, // printed in the short form
        {"::", 6, "::"},
        {"1", 4, "0.0.0.1"},         // short numeric form, only getaddrinfo reads it
        {"fe80::1%1", 6, "fe80::1"}, // a scope is accepted and dropped
        {"255.255.255.255", 4, "255.255.255.255"},
    };
    // Each text goes through both address types, which must agree, and is printed both through
    // Printable and through a stream.
    for (const auto &c : cases)
    {
        Ip ip(c.input);
        IpAddress address(c.input);
        EXPECT_EQ(ip.version(), c.version) << c.input;
        EXPECT_EQ(text(ip), c.printed) << c.input;
        EXPECT_EQ(address, ip) << c.input;
        std::ostringstream stream;
        stream << ip;
        EXPECT_EQ(stream.str(), c.printed);
    }
    EXPECT_EQ(Ip("::ffff:192.0.2.1"), Ip("192.0.2.1"));
}

TEST(Ip, RefusesWhatIsNoNumericAddress)
{
    // The last entry is an address with a prefix length, which is for IpRange to read and not for
    // a single address.
    for (const char *bad : {"", "300.1.1.1", "1.2.3.4.5", "example.org", "2001:db8::1::2", "192.0.2.1/24"})
    {
        try
        {
            Ip ip(bad);
            ADD_FAILURE() << bad << " parsed as " << ip;
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), "invalid IP address supplied") << bad;
        }
        // The application's type reports getaddrinfo's code: no such numeric host.
        try
        {
            IpAddress address(bad);
            ADD_FAILURE() << bad;
        }
        catch (const GaiException &error)
        {
            EXPECT_EQ(error.code(), EAI_NONAME) << bad;
            EXPECT_TRUE(error.nxdomain());
        }
    }
}

TEST(Ip, SocketAddresses)
{
    // The socket address is IPv6 by family but holds a mapped address, so it must come out as
    // plain IPv4.
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "::ffff:10.1.2.3", &in6.sin6_addr);
    EXPECT_EQ(text(Ip(reinterpret_cast<sockaddr *>(&in6))), "10.1.2.3");
    sockaddr_in in{};
    in.sin_family = AF_INET;
    inet_pton(AF_INET, "10.1.2.3", &in.sin_addr);
    EXPECT_EQ(Ip(reinterpret_cast<sockaddr *>(&in)), Ip("10.1.2.3"));
    sockaddr other{};
    // A family that is neither IPv4 nor IPv6 has no address to take, so the constructor must
    // throw.
    other.sa_family = AF_UNIX;
    EXPECT_THROW(Ip{&other}, std::runtime_error);

    Ip ip;
    // Assigning the raw 16 bytes has to recognise a mapped address just as the constructors do.
    ip = &in6.sin6_addr;
    EXPECT_EQ(ip.version(), 4u);
    Ip four("10.1.2.3");
    // The conversion gives the address in network byte order, so it can be compared directly with
    // what inet_pton wrote.
    const in_addr &raw = four;
    EXPECT_EQ(raw.s_addr, in.sin_addr.s_addr);
}

TEST(Ip, OrdersByVersionThenUnsignedBytes)
{
    // Written out of order; the set gives the order of every address container.
    std::set<IpAddress> addresses;
    for (const char *text : {"2001:db8::1", "200.0.0.1", "::1", "10.0.0.1", "192.0.2.1", "ff02::1", "0.0.0.0"})
        addresses.insert(IpAddress(text));
    std::string order;
    for (const auto &address : addresses)
        order += text(address) + " ";
    EXPECT_EQ(order, "0.0.0.0 10.0.0.1 192.0.2.1 200.0.0.1 ::1 2001:db8::1 ff02::1 ");
    // The highest IPv4 address still comes before the lowest IPv6 one, because the version is
    // compared first.
    EXPECT_LT(Ip("255.255.255.255"), Ip("::"));
    EXPECT_EQ(Ip("10.0.0.1").compare(Ip("10.0.0.1")), 0);
}

TEST(Ip, NetworkMasks)
{
    // The prefixes lie at and beside byte and half boundaries. For /23 two bytes are full and the
    // third has seven bits set, which is 254; /65 puts a single bit into the second half, printed
    // as 8000.
    struct Case
    {
        unsigned char version;
        uint8_t prefix;
        const char *mask;
    } cases[] = {
        {4, 0, "0.0.0.0"},
        {4, 1, "128.0.0.0"},
        {4, 8, "255.0.0.0"},
        {4, 23, "255.255.254.0"},
        {4, 31, "255.255.255.254"},
        {4, 32, "255.255.255.255"},
        {6, 0, "::"},
        {6, 1, "8000::"},
        {6, 64, "ffff:ffff:ffff:ffff::"},
        {6, 65, "ffff:ffff:ffff:ffff:8000::"},
        {6, 127, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe"},
        {6, 128, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(IpAddress(IpMask(c.version, c.prefix))), c.mask) << int(c.version) << "/" << int(c.prefix);
    EXPECT_THROW(IpAddress(IpMask(5, "", 0)), std::runtime_error);
}

TEST(Ip, BitOperationsStayInTheirFamily)
{
    Ip address("192.0.2.77");
    address &= IpAddress(IpMask(4, 24));
    EXPECT_EQ(text(address), "192.0.2.0");
    address |= ~IpAddress(IpMask(4, 24));
    EXPECT_EQ(text(address), "192.0.2.255");
    Ip six("2001:db8::1");
    six &= Ip("10.0.0.0"); // another version: unchanged
    EXPECT_EQ(text(six), "2001:db8::1");
    EXPECT_EQ(text(~Ip("::")), "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff");
}

TEST(IpMask, ReadsPrefixText)
{
    // Empty text means the full length of the version, and a number that is too large is cut to
    // it, so 99 gives 32. Text without a number gives 0, and so do a negative number and one with
    // too many digits for an integer.
    struct Case
    {
        unsigned char version;
        const char *text;
        unsigned prefix;
    } cases[] = {
        {4, "", 32},   {4, "24", 24},   {4, "-1", 0},
        {4, "99", 32}, {4, "x", 0},     {6, "", 128},
        {6, "64", 64}, {6, "129", 128}, {6, "99999999999999999999999", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IpMask(c.version, c.text, strlen(c.text)).prefix(), c.prefix) << c.text;
}

TEST(IpRange, Contains)
{
    struct Case
    {
        const char *range;
        const char *address;
        bool inside;
    } cases[] = {
        {"192.0.2.0/24", "192.0.2.255", true},
        {"192.0.2.0/24", "192.0.3.0", false},
        {"192.0.2.77/24", "192.0.2.0", true}, // host bits of the range do not matter
        {"192.0.2.77/24", "192.0.3.1", false},
        {"192.0.2.1", "192.0.2.1", true},
        {"192.0.2.1", "192.0.2.2", false},
        {"0.0.0.0/0", "203.0.113.9", true},
        {"0.0.0.0/0", "2001:db8::1", false}, // never across versions
        {"192.0.2.0/23", "192.0.3.200", true},
        {"2001:db8::/32", "2001:db8:ffff::1", true},
        {"2001:db8::/33", "2001:db8:8000::1", false},
        {"2001:db8::1/128", "2001:db8::1", true},
        {"::ffff:192.0.2.0/120", "192.0.2.9", false}, // an IPv4 range: /120 clamps to /32
    };
    for (const auto &c : cases)
        EXPECT_EQ(range(c.range).contains(Ip(c.address)), c.inside) << c.range << " " << c.address;
    EXPECT_EQ(range("10.0.0.0/8").mask().prefix(), 8u);
    // The range keeps its address as written: the second byte stays 1 although /8 does not cover
    // it.
    EXPECT_EQ(text(range("10.1.0.0/8").address()), "10.1.0.0");
    EXPECT_THROW(range("10.0.0.x/8"), std::runtime_error);
}

TEST(IpAddress, Increment)
{
    // A full last byte carries into the next one, but the highest address of each version stays
    // where it is instead of wrapping round to zero.
    struct Case
    {
        const char *from;
        const char *to;
    } cases[] = {
        {"192.0.2.255", "192.0.3.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"2001:db8::ff", "2001:db8::100"},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {"::fffe:ffff:ffff", "0.0.0.0"}, // runs into the mapped range, which is IPv4
    };
    for (const auto &c : cases)
    {
        IpAddress address(c.from);
        // The postfix form returns the value from before the step, so the old and the new address
        // are both checked.
        IpAddress old = address++;
        EXPECT_EQ(text(old), text(IpAddress(c.from)));
        EXPECT_EQ(text(address), c.to) << c.from;
    }
}
