// Which domain group a resolved domain joins: the operator's MX patterns (under the public suffix list) and IP
// ranges, then equal MX or address identities; the per-name groups of failed resolutions; the registry's bounded
// cleanup, its save of forced-error hits and what it hands to which groups.
#include "database/saver.h"
#include "dns/error.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "dns/mxrecords.h"
#include "dns/wire.h"
#include "email/message.h"
#include "fixtures/dnsservers.h"
#include "identifier/expirabledomain.h"
#include "local/iprangegroups.h"
#include "local/mxpatterngroups.h"
#include "local/remoteips.h"
#include "rabbitmq/hub.h"
#include "responses/matches.h"
#include "responses/pattern.h"
#include "responses/settings.h"
#include "sql/rows.h"
#include "status/base/deliverable.h"
#include "status/clock.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domaingroups.h"
#include "status/domains/domains.h"
#include "status/outcomes.h"
#include "status/recorder.h"
#include "status/root/root.h"
#include "status/settings.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Norvander::Dns::Hostname;
using Norvander::Dns::IpAddress;
using Strings = std::vector<std::string>;
using Tests::Settings;

// A pattern is cut at its registrable domain. That part has to equal the host's, whatever the case
// and whether in A-labels or Unicode, and the labels in front are matched one to one. So
// *.example.com takes mx1.example.com, but neither example.com, which has no label there, nor
// a.b.example.com, which has two.
TEST(MxPattern, LabelsInFrontOfTheRegistrableDomain)
{
    struct Case
    {
        const char *pattern;
        const char *host;
        bool matches;
    } cases[] = {
        {"example.com", "example.com", true},
        {"example.com", "EXAMPLE.COM", true},
        {"example.com", "mx.example.com", false},
        {"*.example.com", "mx1.example.com", true},
        {"*.example.com", "MX1.Example.Com", true},
        {"*.example.com", "example.com", false},
        {"*.example.com", "a.b.example.com", false},
        {"*.example.com", "mx.example.net", false},
        {"mx*.example.com", "mx7.example.com", true},
        {"mx*.example.com", "smtp.example.com", false},
        {"mx[0-9].example.com", "mx4.example.com", true},
        {"*.*.example.co.uk", "a.b.example.co.uk", true},
        {"*.*.example.co.uk", "a.example.co.uk", false},
        // written in A-labels, the pattern is cut where its domain starts in the text
        {"mx*.xn--bcher-kva.ch",
         "mx1.b\xc3\xbc"
         "cher.ch",
         true},
        {"mx*.b\xc3\xbc"
         "cher.ch",
         "mx1.xn--bcher-kva.ch", true},
        // hosts that cannot be examined simply do not match
        {"*.example.com", "com", false},
        {"*.example.com", "mx.example.invalid-tld", false},
        {"*.example.com", "", false},
        // a backslash escapes, and two dots in a row make an empty label
        {"m\\*.example.com", "m*.example.com", true},
        {"m\\*.example.com", "mx.example.com", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Status::MxPattern(c.pattern).matches(Hostname(c.host)), c.matches) << c.pattern << " " << c.host;
}

// com and co.uk are public suffixes without a name in front, and the third text ends in an unknown
// top-level domain, so there is no place to cut. The constructor has to throw for these, and for
// null, instead of making a pattern that silently matches nothing.
TEST(MxPattern, APatternNeedsARegistrableDomain)
{
    for (const char *text : {"com", "co.uk", "mx.example.invalid-tld"})
    {
        try
        {
            Status::MxPattern pattern(text);
            ADD_FAILURE() << text;
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), "No organization found") << text;
        }
    }
    EXPECT_THROW(Status::MxPattern(nullptr), std::runtime_error);
}

TEST(MxPatternGroupEvent, NamesThePatternGroupWithoutTarget)
{
    Status::MxPatternGroup group(12, "big provider");
    EXPECT_EQ(Tests::compact(Events::MxPatternGroup(group).json()),
              R"({"event":"mxpatterngroup","id":12,"name":"big provider"})");
}

/// An MX answer of hosts and preferences.
Identifier::MX mx(const std::vector<std::pair<int, std::string>> &hosts)
{
    // Builds the answer in wire form and lets MxRecords read it, so the identity comes from parsed
    // records. An empty host list gives an answer without records.
    std::vector<Wire::Answer> answers;
    for (const auto &[preference, host] : hosts)
    {
        // MX data is a 16-bit preference, high byte first, followed by the host name: 10 becomes
        // 00 0a, and 300 would become 01 2c.
        Wire::Bytes data{static_cast<unsigned char>(preference >> 8), static_cast<unsigned char>(preference & 0xff)};
        Wire::Bytes name = Wire::name(host);
        data.insert(data.end(), name.begin(), name.end());
        answers.push_back({ns_t_mx, data});
    }
    Wire::Response response("d.test", ns_t_mx, answers);
    Norvander::Dns::MxRecords records;
    records.fill(response);
    return Identifier::MX(Identifier::NormalizedMxs(records));
}

/// The root over a settings database with MX-pattern and IP-range groups; domains are resolved here by hand.
class DomainGroupsTest : public testing::Test
{
protected:
    // One settings database serves the whole suite, which is why SetUp() empties the tables:
    // groups left by one test would claim the domains of the next.
    static void SetUpTestSuite() { settings = std::make_unique<Settings>(); }
    static void TearDownTestSuite() { settings.reset(); }

    void SetUp() override
    {
        for (const char *table : {"mx_pattern_groups", "mx_patterns", "ip_range_groups", "ip_ranges", "errors",
                                  "response_patterns", "paused"})
            settings->exec(std::string("delete from ") + table);
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, *settings->config);
    }

    void TearDown() override
    {
        // The order matters: the domains go while the root they were made with still exists,
        // lookups in flight end while its resolver is there, and the root goes before the hub it
        // was given.
        domains.clear();
        if (root != nullptr) settle();
        root.reset();
        hub.reset();
    }

    /// Lets every lookup in flight end.
    void settle()
    {
        // Real time, because the test's clock stands still and would never reach a deadline. The
        // deadline is looked at between turns of the loop, each of which waits for an event.
        double deadline = ev_time() + 5;
        while (root->dns()->active() > 0 && ev_time() < deadline)
            ev_run(loop.loop(), EVRUN_ONCE);
    }

    // The root gets a snapshot of the settings here, so a test inserts its rows first. Rows
    // changed later take effect once they are passed to the registry's refresh().
    void build()
    {
        Fixtures::DnsServers::ensure();
        root = std::make_unique<Status::Root>(&loop, hub.get(), nullptr, *settings->config, settings->snapshot(),
                                              nullptr, nullptr);
        Tests::unmachined(*root, loop);
    }

    static void patterns(int id, const std::string &name, const Strings &texts)
    {
        settings->exec("insert into mx_pattern_groups (id, name) values (" + std::to_string(id) + ", '" + name + "')");
        for (const std::string &text : texts)
            settings->exec("insert into mx_patterns (group_id, pattern) values (" + std::to_string(id) + ", '" + text +
                           "')");
    }

    static void ranges(int id, const std::string &name, const Strings &texts)
    {
        settings->exec("insert into ip_range_groups (id, name) values (" + std::to_string(id) + ", '" + name + "')");
        for (const std::string &text : texts)
            settings->exec("insert into ip_ranges (group_id, iprange) values (" + std::to_string(id) + ", '" + text +
                           "')");
    }

    /// An address set of one mail host; every address of the same rank.
    Identifier::Ips ips(const Strings &addresses, unsigned ttl = 3600)
    {
        // The addresses share one host and rank, so sets built here differ just in addresses and
        // lifetime. The lifetime counts from the test's clock, so moving that past the ttl expires
        // them.
        Identifier::Ips result;
        for (const std::string &address : addresses)
            result.update(Hostname("mx.any.test"), IpAddress(address.c_str()), 10, 0, ttl, loop.now());
        return result;
    }

    /// A domain that resolved to the identity; its own lookup (which the test name server refuses) ends first.
    Status::Domain &resolved(const char *name, const Identifier::MX &mxs, const Identifier::Ips &addresses)
    {
        // Making the domain starts a lookup of its own. Waiting for its end keeps that failure
        // from arriving after the identity given below. It also leaves an error group for the
        // name, which some tests clean up before they count.
        auto &domain = *domains.emplace_back(std::make_unique<Status::Domain>(root.get(), Hostname(name), false));
        settle();
        // onResolved() is given both by move, so it gets copies and a test can use one identity
        // for several domains.
        Identifier::MX m = mxs;
        Identifier::Ips i = addresses;
        domain.onResolved(std::move(m), std::move(i));
        return domain;
    }

    Status::DomainGroups &registry() { return root->domaingroups(); }
    Status::DomainGroupMatchers &matchers() { return registry().matchers(); }

    static bool holds(const Status::DomainGroupMatcher &matcher, const Status::DomainGroup *group)
    {
        // Compares addresses and never looks into the group asked for, so a test may still ask
        // about one that a cleanup has removed.
        for (const Status::DomainGroup &candidate : matcher.groups())
            if (&candidate == group) return true;
        return false;
    }

    inline static std::unique_ptr<Settings> settings;
    Tests::Clock loop{double(Settings::now)};
    RabbitMQTest::Application application;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    std::unique_ptr<Status::Root> root;
    std::vector<std::unique_ptr<Status::Domain>> domains;
};

TEST_F(DomainGroupsTest, AHostUnderTwoPatternGroupsGoesToTheEarlierOneAndARenamedGroupKeepsItsPlace)
{
    patterns(5, "five", {"mx*.example.com"});
    patterns(7, "seven", {"*.example.com", "*.example.net"});
    build();
    const Status::MxPatternMatcher &matcher = matchers().patterns;
    auto named = [&](const char *host)
    {
        const Status::MxPatternGroup *found = matcher.find(Hostname(host));
        return found == nullptr ? std::string("none") : found->name;
    };
    // Both groups match this host and five comes first; smtp fails the pattern mx* and is left to
    // seven.
    EXPECT_EQ(named("mx1.example.com"), "five");
    EXPECT_EQ(named("smtp.example.com"), "seven");
    EXPECT_EQ(named("mx1.example.org"), "none");

    // a host list has the pattern group of all its hosts, or none
    struct Case
    {
        std::vector<std::pair<int, std::string>> hosts;
        const char *group;
    } lists[] = {
        {{{10, "mx1.example.com"}, {20, "mx2.example.com"}}, "five"},
        {{{10, "smtp.example.com"}, {20, "smtp.example.net"}}, "seven"},
        {{{10, "mx1.example.com"}, {20, "smtp.example.com"}}, "none"},
        {{{10, "smtp.example.com"}, {20, "mx.example.org"}}, "none"},
        {{}, "none"},
    };
    // In the third list mx1 belongs to five and smtp to seven. The result is none although seven's
    // pattern matches both hosts, because each host is first given its own group and the groups
    // then have to agree.
    for (const Case &c : lists)
    {
        const Status::MxPatternGroup *found = matcher.find(mx(c.hosts).mxs());
        EXPECT_EQ(found == nullptr ? std::string("none") : found->name, c.group) << c.hosts.size();
    }

    Status::DomainGroup *five = registry().get(Hostname("a.test"), mx({{10, "mx1.example.com"}}), ips({"192.0.2.1"}));
    // a new group 3 that would claim the host comes after the renamed group 5, which keeps its domain group
    settings->exec("delete from mx_patterns");
    settings->exec("update mx_pattern_groups set name = 'renamed' where id = 5");
    settings->exec("delete from mx_pattern_groups where id = 7");
    // Id 3 is lower than 5, yet the group is new to the matcher and goes behind those already
    // there. In order of id, mx1.example.com would now move to three and its domains would change
    // groups.
    patterns(3, "three", {"*.example.com"});
    settings->exec("insert into mx_patterns (group_id, pattern) values (5, 'mx*.example.com')");
    registry().refresh(Local::MxPatternGroups(*settings->db));
    EXPECT_EQ(named("mx1.example.com"), "renamed");
    EXPECT_EQ(named("smtp.example.com"), "three");
    EXPECT_EQ(named("smtp.example.net"), "none") << "group 7 went";
    EXPECT_EQ(registry().get(Hostname("b.test"), mx({{10, "mx2.example.com"}}), ips({"192.0.2.1"})), five);

    // a pattern group that goes leaves its domain group alive but unregistered
    settings->exec("delete from mx_patterns where group_id = 5");
    settings->exec("delete from mx_pattern_groups where id = 5");
    registry().refresh(Local::MxPatternGroups(*settings->db));
    // The domain group is still listed, but no pattern group leads to it any more, so the next
    // domain with the same host gets a new one.
    EXPECT_TRUE(holds(matcher, five));
    Status::DomainGroup *later = registry().get(Hostname("c.test"), mx({{10, "mx1.example.com"}}), ips({"192.0.2.9"}));
    EXPECT_NE(later, five);
    EXPECT_TRUE(holds(matcher, later)) << "group 3 claims the host now";
}

TEST_F(DomainGroupsTest, AddressesInRangeGroups)
{
    ranges(1, "v4", {"192.0.2.0/24", "198.51.100.7"});
    ranges(2, "v6", {"::/0"});
    ranges(3, "empty", {});
    build();
    const Status::IpRangeMatcher &matcher = matchers().ranges;
    auto named = [&](const Strings &addresses)
    {
        const Status::IpRangeGroup *found = matcher.find(ips(addresses));
        return found == nullptr ? std::string("none") : found->name;
    };
    EXPECT_EQ(named({"192.0.2.1", "192.0.2.254", "198.51.100.7"}), "v4");
    EXPECT_EQ(named({"192.0.2.1", "203.0.113.1"}), "none") << "one address outside";
    EXPECT_EQ(named({"198.51.100.8"}), "none") << "a bare address is a range of one";
    EXPECT_EQ(named({"203.0.113.1"}), "none") << "IPv4 is never in an IPv6 range";
    EXPECT_EQ(named({"2001:db8::1"}), "v6");
    // An empty set must not pass as lying wholly inside a group, or a domain without addresses
    // would match.
    EXPECT_EQ(named({}), "none");
}

TEST_F(DomainGroupsTest, PatternsComeBeforeRangesBeforeIdentities)
{
    patterns(1, "pattern", {"mx*.example.com"});
    ranges(1, "range", {"192.0.2.0/24"});
    build();
    // p.test satisfies both the pattern and the range, and the pattern wins. The host of r.test
    // fails the pattern, so its address decides; i.test fits neither and goes by its identity.
    auto &pattern = resolved("p.test", mx({{10, "mx1.example.com"}}), ips({"192.0.2.1"}));
    auto &range = resolved("r.test", mx({{10, "smtp.example.com"}}), ips({"192.0.2.2"}));
    auto &identity = resolved("i.test", mx({{10, "smtp.example.com"}}), ips({"203.0.113.5"}));
    // no MX: the name's own addresses, and the override addresses, which lie under no range
    auto &own = resolved("mx1.example.com", Identifier::MX(), ips({"203.0.113.6"}));
    Status::DomainGroup *overridden = registry().get(Hostname("o.test"), Local::RemoteIps{IpAddress("203.0.113.7")});

    EXPECT_TRUE(holds(matchers().patterns, pattern.group()));
    EXPECT_TRUE(holds(matchers().ranges, range.group()));
    EXPECT_TRUE(holds(matchers().identities, identity.group()));
    // The name itself would match mx*.example.com, but patterns are held against MX hosts and this
    // domain has none.
    EXPECT_TRUE(holds(matchers().identities, own.group()));
    EXPECT_TRUE(holds(matchers().identities, overridden));
    EXPECT_NE(identity.group(), own.group());
    EXPECT_EQ(overridden->identity().ips.size(), 1u);

    // override addresses in the range go to the range group, which takes them on with the member that belongs
    Status::DomainGroup *widened = registry().get(Hostname("o2.test"), Local::RemoteIps{IpAddress("192.0.2.3")});
    EXPECT_EQ(widened, range.group());
    EXPECT_TRUE(holds(matchers().ranges, widened));
    EXPECT_EQ(widened->identity().ips.size(), 2u);
    // the pattern group's domain group tells a new monitor its pattern group
    Tests::Recorder recorder;
    // Both matchers are asked but one event arrives: the identity matcher has nothing to tell
    // about its group.
    matchers().patterns.catchup(&recorder, pattern.group());
    matchers().identities.catchup(&recorder, identity.group());
    EXPECT_EQ(recorder.events, (Strings{R"({"event":"mxpatterngroup","id":1,"name":"pattern"})"}));
}

TEST_F(DomainGroupsTest, OneMxIdentityWithOtherAddressesMakesOneGroupWithBothSets)
{
    build();
    Identifier::MX shared = mx({{10, "mx.shared.test"}});
    auto &first = resolved("first.test", shared, ips({"203.0.113.1"}));
    Status::DomainGroup *old = first.group();
    auto &second = resolved("second.test", shared, ips({"203.0.113.2"}));
    Status::DomainGroup *both = second.group();
    EXPECT_NE(both, old);
    EXPECT_EQ(first.group(), both) << "the member that belongs moved along";
    EXPECT_TRUE(both->identity().ips.contains(IpAddress("203.0.113.1")));
    EXPECT_TRUE(both->identity().ips.contains(IpAddress("203.0.113.2")));
    EXPECT_TRUE(old->members().empty());

    // an equal address identity joins without registering its own MX
    auto &third = resolved("third.test", mx({{10, "mx.third.test"}}), ips({"203.0.113.1", "203.0.113.2"}));
    // This domain has another MX and comes in because its address set equals the one the group has
    // now.
    EXPECT_EQ(third.group(), both);
    auto &fourth = resolved("fourth.test", mx({{10, "mx.third.test"}}), ips({"203.0.113.4"}));
    // Had third.test registered its MX with the group, fourth.test would have followed it there,
    // although its own address has nothing to do with that group.
    EXPECT_NE(fourth.group(), both);
    EXPECT_EQ(third.group(), both) << "the third's MX did not lead the fourth to its group";
    EXPECT_FALSE(matchers().identities.belongs(both, &third)) << "it came by its addresses";

    // the emptied group and the error groups of the first lookups go at the next cleanup
    EXPECT_TRUE(holds(matchers().identities, old));
    registry().cleanup(100);
    EXPECT_FALSE(holds(matchers().identities, old));
    EXPECT_TRUE(holds(matchers().identities, both));
    size_t errors = 0;
    // Error groups belong to no matcher, so a null owner tells them apart.
    registry()([&errors](const Status::DomainGroup &group) { errors += group.owner() == nullptr ? 1 : 0; });
    EXPECT_EQ(errors, 0u);
}

TEST_F(DomainGroupsTest, AnExpiredAddressRebuildsTheGroupFromTheMembersThatBelong)
{
    build();
    Identifier::MX shared = mx({{10, "mx.shared.test"}});
    auto &first = resolved("first.test", shared, ips({"203.0.113.1", "203.0.113.2"}, 60));
    // Another MX but equal addresses: this domain is in the group without belonging to its MX
    // identity, which decides below who moves.
    auto &other = resolved("other.test", mx({{10, "mx.other.test"}}), ips({"203.0.113.1", "203.0.113.2"}, 60));
    Status::DomainGroup *old = first.group();
    ASSERT_EQ(other.group(), old);
    loop.at(loop.now() + 120);
    auto &again = resolved("again.test", shared, ips({"203.0.113.1"}, 600));
    EXPECT_NE(again.group(), old);
    EXPECT_EQ(first.group(), again.group());
    EXPECT_EQ(other.group(), old) << "its MX differs: it stays";
    EXPECT_EQ(again.group()->identity().ips.size(), 1u) << "the expired addresses are left out";
}

TEST_F(DomainGroupsTest, AnswersWithATtlOfZeroRenewTheGroupInsteadOfRebuildingIt)
{
    build();
    Identifier::MX shared = mx({{10, "mx.shared.test"}});
    auto &first = resolved("first.test", shared, ips({"203.0.113.1"}, 0));
    Status::DomainGroup *group = first.group();
    for (const char *name : {"second.test", "third.test"})
    {
        // With a ttl of 0 the group's addresses have already expired when the next answer comes a
        // second later. Rebuilding as in the test above would make a new group for each lookup; an
        // answer with the same addresses just moves the expiry on.
        loop.at(loop.now() + 1);
        EXPECT_EQ(resolved(name, shared, ips({"203.0.113.1"}, 0)).group(), group) << name;
    }
    EXPECT_EQ(first.group(), group);
    EXPECT_EQ(group->members().size(), 3u);
    EXPECT_EQ(group->identity().ips.expire(), loop.now()) << "the last answer's time";
}

TEST_F(DomainGroupsTest, TwoFailuresOfANameShareOneGroupWithTheFirstCode)
{
    build();
    // Names are compared regardless of case, and the group keeps the code it was made with: the
    // later NxDomain does not replace Timeout.
    Status::DomainGroup *first = registry().get(Hostname("down.test"), Norvander::Dns::Error::Timeout);
    Status::DomainGroup *second = registry().get(Hostname("DOWN.test"), Norvander::Dns::Error::NxDomain);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->error(), Norvander::Dns::Error::Timeout);
    EXPECT_EQ(first->owner(), nullptr);
    EXPECT_NE(registry().get(Hostname("other.test"), Norvander::Dns::Error::NxDomain), first);
}

TEST_F(DomainGroupsTest, ACleanupBudgetShrinksByTheGroupsRemoved)
{
    build();
    auto make = [&](Status::DomainGroupMatcher &matcher, const char *prefix, int count)
    {
        // These groups have no members, so a cleanup may remove each of them.
        for (int i = 0; i < count; ++i)
            matcher.create(Hostname((prefix + std::to_string(i) + ".test").c_str()), Identifier::ExpirableDomain());
    };
    make(matchers().patterns, "p", 10);
    make(matchers().ranges, "r", 95);
    make(matchers().identities, "i", 5);
    for (int i = 0; i < 5; ++i)
        registry().get(Hostname(("e" + std::to_string(i) + ".test").c_str()), Norvander::Dns::Error::Timeout);
    ASSERT_EQ(registry().size(), 115u);

    // The 10 patterns leave 90 of the budget for the ranges. What stays is 5 ranges, 5 identities
    // and 5 error groups, the 15 checked below.
    EXPECT_EQ(registry().cleanup(100), 100u) << "10 patterns, then 90 of the 95 ranges";
    EXPECT_EQ(matchers().patterns.groups().size(), 0u);
    EXPECT_EQ(matchers().ranges.groups().size(), 5u);
    EXPECT_EQ(matchers().identities.groups().size(), 5u);
    EXPECT_EQ(registry().size(), 15u);

    // The error groups come last and get what is left, 12 - 5 - 5 = 2, so 3 of the 5 remain.
    EXPECT_EQ(registry().cleanup(12), 12u) << "5 ranges, 5 identities, then 2 error groups";
    EXPECT_EQ(registry().size(), 3u);
    EXPECT_EQ(registry().cleanup(0), 0u);
    EXPECT_EQ(registry().cleanup(100), 3u);
    EXPECT_EQ(registry().size(), 0u);
}

TEST_F(DomainGroupsTest, ACleanupStepGoesOnWhereThePreviousStopped)
{
    build();
    std::vector<Status::Domain *> kept;
    // Each domain gets an MX and an address of its own, so that no two of them share a group.
    for (int i = 0; i < 4; ++i)
        kept.push_back(&resolved(("k" + std::to_string(i) + ".test").c_str(),
                                 mx({{10, "mx" + std::to_string(i) + ".k.test"}}),
                                 ips({"203.0.113." + std::to_string(10 + i)})));
    registry().cleanup(100); // the error groups of the first lookups
    ASSERT_EQ(matchers().identities.groups().size(), 4u);
    // the second and the last lose their domains: a step of two visits the first two, the next wraps round
    domains[1].reset();
    domains[3].reset();
    // The first step looks at k0 and k1 and removes k1; the second goes on with k2 and k3 and
    // removes k3. Starting at the front again it would look at k0 and k2 and remove nothing, so
    // empty groups behind used ones could stay forever. The result counts groups removed, not
    // visited.
    EXPECT_EQ(registry().cleanup(2), 1u);
    EXPECT_EQ(registry().cleanup(2), 1u);
    EXPECT_EQ(matchers().identities.groups().size(), 2u);
    EXPECT_EQ(registry().cleanup(100), 0u);
}

TEST_F(DomainGroupsTest, ASaveReportsEveryForcedErrorAndResetsItsHits)
{
    // Inserted before build(), because the group gets its errors from the settings the root was
    // built with.
    settings->error(31, 7, "", "held", "saved.test");
    build();
    Status::DomainGroup *group = registry().get(Hostname("saved.test"), Norvander::Dns::Error::Timeout);
    ASSERT_EQ(group->errors().errors().size(), 1u);
    // A reference to the group's own entry, so what save() changes shows up here.
    Status::Error &error = group->errors().errors().front();
    error.hits = 3;
    // Saving moves the hits over to the occurrences: 3 and 0 become 0 and 3. Without the reset the
    // next save would add the same 3 again and give 6.
    registry().save(root->saver());
    EXPECT_EQ(error.hits, 0u);
    EXPECT_EQ(error.occurrences, 3u);
    // nothing hit since: reported as 0, which changes nothing
    registry().save(root->saver());
    EXPECT_EQ(error.occurrences, 3u);

    // The write does not end with this call, so the loop has to turn until the saver is done
    // before the table is read.
    root->saver()->flush();
    double deadline = ev_time() + 5;
    while (root->saver()->flushing() && ev_time() < deadline)
        ev_run(loop.loop(), EVRUN_ONCE);
    Norvander::Sql::Rows rows(settings->db.get(), "select occurrences from errors where id = 31");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ((*rows.begin())[0].str(), "3");
}

TEST_F(DomainGroupsTest, QueueRunsReleasesAndResponseRulesLeaveErrorGroupsAlone)
{
    build();
    Status::DomainGroup *failed = registry().get(Hostname("held.test"), Norvander::Dns::Error::Timeout);
    Status::DomainGroup *matched = registry().get(Hostname("kept.test"), mx({{10, "mx.kept.test"}}), {});
    // Static, because the messages are given its address and the groups that queue them live until
    // TearDown(), when a local of this test would be gone.
    static Tests::Outcomes outcomes;
    auto message = [this]()
    {
        auto made = std::make_shared<Email::Message>(
            &outcomes, settings->config->rabbit(), settings->config->email(), loop.now(),
            Norvander::JSON::parse(R"({"recipient":"x@kept.test","extracted":true})"), 1, 0);
        return Email::Deliverable(made, nullptr);
    };
    failed->enqueue(message());
    matched->enqueue(message());
    ASSERT_EQ(failed->queue().inmemory(), 1u);
    ASSERT_EQ(matched->queue().inmemory(), 1u);
    // Both calls reach the groups of the matchers and pass over those of failed lookups, so one
    // queue empties and the other keeps its message.
    registry().runqueues();
    registry().release(false);
    EXPECT_EQ(failed->queue().inmemory(), 1u);
    EXPECT_EQ(matched->queue().inmemory(), 0u);

    // The rule names no domain and so applies to any group that is refreshed. The error group is
    // not, and keeps the empty list it was made with.
    settings->exec("insert into response_patterns (id, domain, pattern, name, type, priority, final) values "
                   "(1, '', 'busy', '', 'substr', 0, 0)");
    registry().refresh(Responses::Settings(settings->db.get()));
    auto listed = [](const Status::DomainGroup *group)
    { return group->patterns().match(IpAddress("192.0.2.7"), "450 busy", -1)->patterns().size(); };
    EXPECT_EQ(listed(matched), 1u);
    EXPECT_EQ(listed(failed), 0u);
}

} // namespace
