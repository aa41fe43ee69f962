/*
 * Checks a set of IP addresses built from a JSON array: what it accepts, how it hashes, how it
 * changes and how it compares. The hash is computed a second time by a helper that shares no code
 * with the class, and the tests compare the two. That helper depends on order, so its addresses
 * have to be listed as the set's JSON form sorts them: IPv4 before IPv6, each ascending. The IPv4
 * and IPv6 lists themselves are shuffled, which is why contents are compared through the JSON form
 * and not by position.
 */
#include "dns/iprange.h"
#include "email/ips.h"
#include "foundation/json/value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using Norvander::Dns::IpAddress;
using Norvander::JSON::parse;

namespace
{
// FNV as written out by hand: the bytes of each address assembled little-endian.
uint64_t byHand(std::initializer_list<IpAddress> addresses)
{
    // The same number as the 2166136261 expected of an empty set, which has nothing to mix in.
    uint64_t hash = 0x811C9DC5ULL;
    for (const auto &address : addresses)
    {
        const unsigned char *b = address.data();
        auto word = [b](int from, int count)
        {
            uint64_t value = 0;
            for (int i = count - 1; i >= 0; --i)
                value = (value << 8) | b[from + i];
            return value;
        };
        if (address.version() == 4)
            hash ^= word(0, 4);
        else
        {
            // Both halves go in before the single multiplication, so exchanging them leaves the
            // hash as it was; the ordering test builds its collision on this.
            hash ^= word(0, 8);
            hash ^= word(8, 8);
        }
        // Unsigned arithmetic wraps at 64 bits, which is part of the result and not an error.
        hash *= 16777619ULL;
    }
    return hash;
}
} // namespace

TEST(EmailIps, ConstructionTable)
{
    // Duplicates and entries that are not addresses disappear, and anything but an array gives an
    // empty set.
    const struct
    {
        const char *json;
        const char *expected;
        size_t ipv4, ipv6;
    } cases[] = {
        {R"(["192.0.2.1","192.0.2.1","bogus",null,true,{}])", R"(["192.0.2.1"])", 1, 0},
        {R"(["192.0.2.9","2001:db8::2","192.0.2.3","10.0.0.1","2001:db8::1"])",
         R"(["10.0.0.1","192.0.2.3","192.0.2.9","2001:db8::1","2001:db8::2"])", 3, 2},
        {"[]", "[]", 0, 0},
        {R"("192.0.2.1")", "[]", 0, 0},
        {"null", "[]", 0, 0},
        {R"({"a":"192.0.2.1"})", "[]", 0, 0},
    };
    for (const auto &row : cases)
    {
        SCOPED_TRACE(row.json);
        Email::Ips ips(parse(row.json));
        // The expected text is parsed and printed again so that both sides have the same spacing.
        EXPECT_EQ(ips.json().str(), parse(row.expected).str());
        EXPECT_EQ(ips.ipv4().size(), row.ipv4);
        EXPECT_EQ(ips.ipv6().size(), row.ipv6);
        EXPECT_EQ(ips.size(), row.ipv4 + row.ipv6);
        // Indexes run through the IPv4 entries first. In the second row 0 to 2 are IPv4, 3 and 4
        // IPv6.
        for (size_t i = 0; i < ips.size(); ++i)
        {
            EXPECT_TRUE(ips.contains(ips[i]));
            EXPECT_EQ(ips[i].version(), i < row.ipv4 ? 4u : 6u);
        }
        if (ips.empty())
        {
            EXPECT_EQ(ips.hash().value(), 2166136261ULL);
        }
    }
}

TEST(EmailIps, HashesByHandAndAcrossOrders)
{
    IpAddress a("192.0.2.1"), b("198.51.100.200"), c("2001:db8::1"), d("fe80::1:2:3:4");
    Email::Ips one(parse(R"(["192.0.2.1"])"));
    EXPECT_EQ(one.hash().value(), byHand({a}));
    Email::Ips six(parse(R"(["fe80::1:2:3:4"])"));
    EXPECT_EQ(six.hash().value(), byHand({d}));
    Email::Ips forward(parse(R"(["192.0.2.1","198.51.100.200","2001:db8::1","fe80::1:2:3:4"])"));
    Email::Ips backward(parse(R"(["fe80::1:2:3:4","2001:db8::1","198.51.100.200","192.0.2.1"])"));
    EXPECT_EQ(forward.hash().value(), byHand({a, b, c, d}));
    EXPECT_EQ(forward.hash(), backward.hash());
    // Sets with the same members must compare as neither less nor greater, whatever order they
    // were given in.
    EXPECT_FALSE(forward < backward);
    EXPECT_FALSE(backward < forward);
    EXPECT_TRUE(forward == backward);
    // Byte order matters: reading big-endian would give another value.
    EXPECT_NE(one.hash().value(), (0x811C9DC5ULL ^ 0xC0000201ULL) * 16777619ULL);
}

TEST(EmailIps, AddRemoveAndShuffle)
{
    Email::Ips ips(parse(R"(["192.0.2.1","192.0.2.2","192.0.2.130","2001:db8::1","2001:db8:1::1"])"));
    auto hash = ips.hash();
    ips.add(IpAddress("192.0.2.2"));
    EXPECT_EQ(ips.hash(), hash);
    EXPECT_EQ(ips.size(), 5u);

    // The lists are drawn afresh on every change: over many rebuilds the first IPv4 entry varies.
    std::set<std::string> firsts;
    // The address is already a member, so the contents stay the same; adding it still has to draw
    // the lists again.
    for (int i = 0; i < 64; ++i)
    {
        ips.add(IpAddress("192.0.2.1"));
        firsts.insert(DNS::Printable(ips.ipv4()[0]).data());
    }
    EXPECT_GT(firsts.size(), 1u);

    ips.remove(Norvander::Dns::IpRange("2001:db8::/32", 13)); // other family for the IPv4 half, both IPv6 inside
    EXPECT_EQ(ips.json().str(), parse(R"(["192.0.2.1","192.0.2.2","192.0.2.130"])").str());
    ips.remove(Norvander::Dns::IpRange("::/0", 4));
    EXPECT_EQ(ips.size(), 3u);
    ips.remove(Norvander::Dns::IpRange("192.0.2.0/25", 12));
    EXPECT_EQ(ips.json().str(), parse(R"(["192.0.2.130"])").str());
    EXPECT_EQ(ips.hash().value(), byHand({IpAddress("192.0.2.130")}));
    // Without a prefix length the range is the single address.
    ips.remove(Norvander::Dns::IpRange("192.0.2.130", 11));
    EXPECT_TRUE(ips.empty());
    EXPECT_EQ(ips.hash().value(), 2166136261ULL);
}

TEST(EmailIps, Ordering)
{
    Email::Ips a(parse(R"(["192.0.2.1"])")), b(parse(R"(["192.0.2.2"])")), none(parse("[]"));
    // The next check holds only while the hashes differ; with equal ones the members would decide.
    ASSERT_NE(a.hash(), b.hash());
    EXPECT_EQ(a < b, a.hash().value() < b.hash().value());
    EXPECT_NE(a < b, b < a);

    // Swapping the halves of an IPv6 address keeps the exclusive-or of its two words: equal hashes, so
    // the members decide.
    Email::Ips high(parse(R"(["2001:db8::1"])")), low(parse(R"(["::1:2001:db8:0:0"])"));
    ASSERT_EQ(high.hash(), low.hash());
    // With equal hashes the addresses are compared, and the one starting with zero bytes is the
    // lesser.
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
    EXPECT_FALSE(high == low);
    EXPECT_FALSE(high < high);
    EXPECT_TRUE(none < a || a < none);
}
