// The destination identity: MX lists that compare equal whatever their preference numbers and spelling, and the
// address sets with their merge rules.
#include "dns/ipaddresses.h"
#include "dns/mxrecords.h"
#include "dns/wire.h"
#include "identifier/expirabledomain.h"
#include "local/remoteips.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace Identifier;
using Norvander::Dns::Hostname;
using Norvander::Dns::IpAddress;
using Norvander::Dns::IpAddresses;
using Norvander::Dns::MxRecords;
using Wire::Bytes;
using Wire::operator+;

namespace
{

/// The answer holds the records in the given order, as the resolver hands them on after sorting.
MxRecords wire(const std::vector<std::pair<int, Bytes>> &list)
{
    std::vector<Wire::Answer> answers;
    // The preference goes in front of the exchange name as two bytes, high byte first: 300 would
    // become 0x01 0x2c. Only the low 16 bits survive, so preferences must stay within 0 to 65535.
    for (const auto &[preference, exchange] : list)
        answers.push_back({ns_t_mx, Bytes{static_cast<unsigned char>(preference >> 8),
                                          static_cast<unsigned char>(preference & 0xff)} +
                                        exchange});
    Wire::Response response("d.test", ns_t_mx, answers);
    MxRecords result;
    result.fill(response);
    return result;
}

MxRecords records(const std::vector<std::pair<int, std::string>> &list)
{
    std::vector<std::pair<int, Bytes>> encoded;
    for (const auto &[preference, name] : list)
        encoded.emplace_back(preference, Wire::name(name));
    return wire(encoded);
}

MX mx(const MxRecords &answer)
{
    return MX(NormalizedMxs(answer));
}

// Writes host:rank with a space after every entry, the last one too, so expected texts end in a
// space and an empty list gives an empty text.
std::string listed(const MX &identity)
{
    std::string text;
    for (const MxServer &server : identity.mxs().servers())
        text += std::string(server.host().ascii()) + ":" + std::to_string(server.rank()) + " ";
    return text;
}

IpAddresses addresses(const std::vector<std::pair<const char *, unsigned>> &list)
{
    IpAddresses result;
    for (const auto &[text, ttl] : list)
        result.append(IpAddress(text), ttl);
    return result;
}

} // namespace

TEST(NormalizedMxs, PreferencesBecomeRanks)
{
    // A rank counts the distinct preferences below a record, not its position: 10, 20, 20, 30
    // become 0, 1, 1, 2.
    MX a = mx(records({{10, "a.test"}, {20, "b.test"}, {20, "c.test"}, {30, "d.test"}}));
    // The same ranks from other numbers, with c.test ahead of b.test inside the shared one:
    // equality needs the order within a rank to be normalised as well.
    MX b = mx(records({{5, "a.test"}, {50, "c.test"}, {50, "b.test"}, {60, "d.test"}}));
    MX upper = mx(records({{10, "A.Test"}, {20, "B.TEST"}, {20, "c.test"}, {30, "D.test"}}));
    EXPECT_EQ(listed(a), "a.test:0 b.test:1 c.test:1 d.test:2 ");
    EXPECT_TRUE(a.mxs().records());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(a, upper) << "names compare without regard to case";
    EXPECT_EQ(a.hash(), upper.hash());
    // Neither may sort before the other, or an ordered container would keep two entries for
    // identities that compare equal.
    EXPECT_FALSE(a < b || b < a || a < upper || upper < a);

    MX tiers = mx(records({{10, "a.test"}, {20, "b.test"}}));
    MX flat = mx(records({{10, "a.test"}, {10, "b.test"}}));
    EXPECT_EQ(listed(flat), "a.test:0 b.test:0 ");
    EXPECT_FALSE(tiers == flat);
    EXPECT_FALSE(tiers.mxs() == flat.mxs());
    EXPECT_TRUE(flat.mxs() < tiers.mxs()) << "the first differing server decides, by rank";
    // For the MX itself just a strict order one way or the other is required, not which of the two
    // comes first.
    EXPECT_TRUE(tiers < flat || flat < tiers);
}

TEST(NormalizedMxs, OrderAndEmptyIdentity)
{
    MX none;
    EXPECT_EQ(none.hash().value(), 2166136261u);
    EXPECT_EQ(mx(records(std::vector<std::pair<int, std::string>>{})).hash().value(), 2166136261u);
    EXPECT_FALSE(mx(records(std::vector<std::pair<int, std::string>>{})).mxs().records());

    NormalizedMxs one(records({{10, "zzz.test"}}));
    NormalizedMxs two(records({{10, "a.test"}, {20, "b.test"}}));
    EXPECT_TRUE(one < two) << "more servers sort higher whatever the names";
    EXPECT_FALSE(two < one);
    EXPECT_TRUE(NormalizedMxs() < one);
}

TEST(Ips, SharedAddressKeepsBestRankAndFirstHost)
{
    MxRecords answer = records({{10, "a.test"}, {20, "b.test"}});
    MX identity = mx(answer);
    // Both insertion orders must give the same set; the host name of the shared address is the one
    // field that depends on it.
    for (bool bestFirst : {true, false})
    {
        Ips ips;
        auto a = addresses({{"192.0.2.1", 300}, {"2001:db8::1", 300}});
        auto b = addresses({{"192.0.2.1", 100}, {"192.0.2.2", 100}});
        if (bestFirst)
        {
            ips.add(Hostname("a.test"), answer, identity, a, 1000);
            ips.add(Hostname("b.test"), answer, identity, b, 1000);
        }
        else
        {
            ips.add(Hostname("b.test"), answer, identity, b, 1000);
            ips.add(Hostname("a.test"), answer, identity, a, 1000);
        }
        ASSERT_EQ(ips.size(), 3u);
        const ExpirableIp *shared = ips.ip(IpAddress("192.0.2.1"));
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->rank, 0);
        EXPECT_EQ(shared->preference, 10);
        // Rank, preference, TTL and expiry come from a.test even when it is added second, while
        // the name stays with the first host. Merging whole sets differs: there a better rank
        // brings its host along.
        EXPECT_STREQ(shared->host.ascii(), bestFirst ? "a.test" : "b.test") << "the first answer names it";
        EXPECT_EQ(shared->ttl, 300u);
        EXPECT_EQ(shared->expire, 1300);
        // sorted by rank, then address (version 4 first)
        EXPECT_EQ(ips.addresses()[0].address, IpAddress("192.0.2.1"));
        EXPECT_EQ(ips.addresses()[1].address, IpAddress("2001:db8::1"));
        EXPECT_EQ(ips.addresses()[2].address, IpAddress("192.0.2.2"));
        EXPECT_EQ(ips.addresses()[2].preference, 20);
        EXPECT_EQ(ips.expire(), 1100);
    }

    // a host that is no MX host: rank 0 and preference 0; the same host again keeps the later expiry
    Ips own;
    own.add(Hostname("d.test"), answer, identity, addresses({{"192.0.2.9", 600}}), 1000);
    own.add(Hostname("d.test"), answer, identity, addresses({{"192.0.2.9", 60}}), 1000);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own.addresses()[0].rank, 0);
    EXPECT_EQ(own.addresses()[0].preference, 0);
    EXPECT_EQ(own.addresses()[0].expire, 1600);
    // TTL and expiry may stem from different answers: the second would expire at 1060, so 1600
    // stays, yet its TTL of 60 replaces 600.
    EXPECT_EQ(own.addresses()[0].ttl, 60u);
}

TEST(Ips, MergeAndFittingMerge)
{
    // Passing expire - 60 as the time with a TTL of 60 makes the address expire exactly at the
    // given value. Rank 1 also yields host h1.test and preference 10, so a test can see whose
    // entry won.
    auto make = [](const std::vector<std::tuple<const char *, int, double>> &list)
    {
        Ips ips;
        for (const auto &[text, rank, expire] : list)
            ips.update(Hostname(("h" + std::to_string(rank) + ".test").c_str()), IpAddress(text), rank * 10, rank, 60,
                       expire - 60);
        ips.add(Ips(), 0); // sorts
        return ips;
    };
    Ips mine = make({{"192.0.2.1", 1, 500}, {"192.0.2.2", 0, 500}, {"192.0.2.3", 0, 500}});
    // Against the first set, these addresses have in turn a better rank, the same rank, a worse
    // rank, and an expiry of 50 that lies before the merge time of 100.
    Ips theirs = make({{"192.0.2.1", 0, 400}, {"192.0.2.2", 0, 900}, {"192.0.2.3", 1, 900}, {"192.0.2.4", 0, 50}});

    Ips merged = mine;
    merged.add(theirs, 100);
    ASSERT_EQ(merged.size(), 3u) << "the expired address is skipped";
    EXPECT_FALSE(merged.contains(IpAddress("192.0.2.4")));
    const ExpirableIp *one = merged.ip(IpAddress("192.0.2.1"));
    EXPECT_EQ(one->rank, 0) << "a better rank takes everything";
    // The rank outweighs the expiry, which drops here from 500 to 400.
    EXPECT_EQ(one->expire, 400);
    EXPECT_STREQ(one->host.ascii(), "h0.test");
    EXPECT_EQ(merged.ip(IpAddress("192.0.2.2"))->expire, 900) << "the same rank keeps the later expiry";
    EXPECT_EQ(merged.ip(IpAddress("192.0.2.3"))->rank, 0) << "a worse rank changes nothing";
    EXPECT_EQ(merged.ip(IpAddress("192.0.2.3"))->expire, 500);

    Ips fit = mine;
    EXPECT_FALSE(fit.update(theirs, 100)) << "more addresses than the set";
    Ips other = make({{"192.0.2.9", 0, 500}});
    EXPECT_FALSE(fit.update(other, 100)) << "an address not in the set";
    EXPECT_EQ(fit.size(), 3u);
    EXPECT_EQ(fit.ip(IpAddress("192.0.2.1"))->rank, 1);
    EXPECT_TRUE(fit.update(Ips(), 100));
    EXPECT_TRUE(fit.update(make({{"192.0.2.2", 0, 2000}}), 100));
    EXPECT_EQ(fit.ip(IpAddress("192.0.2.2"))->expire, 2000);

    // An empty set reports the largest double, so it never shortens a minimum taken over several
    // sets.
    EXPECT_EQ(Ips().expire(), std::numeric_limits<double>::max());
}

TEST(Ips, OrderAndOverrideAddresses)
{
    Local::RemoteIps table{IpAddress("2001:db8::5"), IpAddress("192.0.2.5")};
    Ips override(table, Hostname("o.test"), 1000);
    ASSERT_EQ(override.size(), 2u);
    EXPECT_EQ(override.addresses()[0].address, IpAddress("192.0.2.5"));
    EXPECT_EQ(override.addresses()[0].ttl, 3600u);
    EXPECT_EQ(override.addresses()[0].expire, 4600);
    EXPECT_STREQ(override.addresses()[1].host.ascii(), "o.test");

    // host, preference, TTL and expiry take no part in the identity's order
    Ips same(table, Hostname("other.test"), 5);
    EXPECT_FALSE(override < same || same < override);
    Ips fewer(Local::RemoteIps{IpAddress("203.0.113.1")}, Hostname("o.test"), 0);
    EXPECT_TRUE(fewer < override);
    Ips lower(Local::RemoteIps{IpAddress("192.0.2.4"), IpAddress("2001:db8::5")}, Hostname("o.test"), 0);
    EXPECT_TRUE(lower < override);
    EXPECT_FALSE(override < lower);
}
