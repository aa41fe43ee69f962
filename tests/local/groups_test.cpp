// The groups read straight from their tables: suppressions, tokens, MTA names
// and DNS overrides, on SQLite and the private PostgreSQL.
#include "local/fixture.h"

#include "dns/hostname.h"
#include "local/dns.h"
#include "local/names.h"
#include "local/suppressions.h"
#include "local/tokens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using LocalTest::Settings;
using Norvander::Dns::Hostname;
using Norvander::Dns::IpAddress;

namespace
{

class Groups : public Settings
{
protected:
    void suppression(const char *value, const char *enabled)
    {
        insert("suppressions", "value, code, extended, description, enabled",
               {value, "550", "5.7.1", "suppressed", enabled});
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, Groups, testing::ValuesIn(LocalTest::engines), LocalTest::name);

// The value of the first suppression that a walk in row order finds, or "-".
std::string walked(const Local::Suppressions &group, const Hostname &domain, const std::string &local)
{
    for (const auto &suppression : group.suppressions())
        if (suppression.match(domain, local.data(), local.size()))
            return suppression.local() + "@" + suppression.domain().utf8();
    return "-";
}

} // namespace

TEST_P(Groups, SuppressionsMatchTheFirstRowByDomainAndExactLocalPart)
{
    suppression("user@example.com", "1");
    suppression("whole.example", "1");
    suppression("@at.example", "1");
    suppression("a@b@two.example", "1");
    suppression("Case@Case.Example", "1");
    suppression("x@BÜCHER.example", "1");
    suppression("y@xn--caf-dma.example", "1");
    // the earlier row of a domain wins, whether it names a local part or not
    suppression("first@order.example", "1");
    suppression("order.example", "1");
    suppression("later@order.example", "1");
    suppression("ORDER.EXAMPLE", "1");
    suppression("First@order.example", "1");
    // PostgreSQL returns an updated row last unless asked for an order
    exec("update suppressions set code = 551 where value = 'first@order.example'");
    // enabled is not empty and does not start with "0"
    suppression("zero@off.example", "0");
    suppression("two@on.example", "2");
    if (sqlite())
    {
        // texts that PostgreSQL's integer column cannot hold
        suppression("zerozero@off.example", "00");
        suppression("empty@off.example", "");
        suppression("yes@on.example", "yes");
    }
    // a row whose domain is no name is left out
    suppression(("bad@" + std::string(70, 'a') + "ü.example").c_str(), "1");

    Local::Suppressions group(db.get());
    const struct
    {
        const char *domain;
        const char *local;
        const char *expected;
    } cases[] = {
        {"example.com", "user", "user@example.com"},
        {"EXAMPLE.COM", "user", "user@example.com"},
        {"example.com", "User", "-"},
        {"example.com", "other", "-"},
        {"whole.example", "anyone", "@whole.example"},
        {"sub.whole.example", "anyone", "-"},
        {"at.example", "anyone", "@at.example"},
        {"two.example", "a@b", "a@b@two.example"},
        {"two.example", "b", "-"},
        {"case.example", "Case", "Case@Case.Example"},
        {"case.example", "case", "-"},
        {"xn--bcher-kva.example", "x", "x@BÜCHER.example"},
        {"bücher.EXAMPLE", "x", "x@BÜCHER.example"},
        {"café.example", "y", "y@café.example"},
        {"order.example", "first", "first@order.example"},
        {"order.example", "later", "@order.example"},
        {"order.example", "else", "@order.example"},
        {"order.example", "First", "@order.example"},
        {"order.example", "", "@order.example"},
        {"example.com", "", "-"},
        {"off.example", "zero", "-"},
        {"off.example", "zerozero", "-"},
        {"off.example", "empty", "-"},
        {"on.example", "two", "two@on.example"},
        {"on.example", "yes", sqlite() ? "yes@on.example" : "-"},
    };
    for (const auto &c : cases)
    {
        Hostname domain(c.domain, false);
        std::string local = c.local;
        EXPECT_EQ(walked(group, domain, local), c.expected) << c.local << "@" << c.domain;
        const Local::Suppression *found = group.find(domain, local.data(), local.size());
        EXPECT_EQ(found ? found->local() + "@" + found->domain().utf8() : "-", c.expected)
            << "index: " << c.local << "@" << c.domain;
    }
    const Local::Suppression *user = group.find(Hostname("example.com"), "user", 4);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->code(), 550);
    EXPECT_EQ(user->extended(), "5.7.1");
    EXPECT_EQ(user->description(), "suppressed");

    // the hash covers the enabled rows, also those left out, and nothing else
    size_t enabled = sqlite() ? 15 : 14;
    EXPECT_EQ(group.hash().count(), enabled);
    EXPECT_EQ(group.suppressions().size(), enabled - 1);
    suppression("another@off.example", "0");
    EXPECT_TRUE(Local::Suppressions(db.get()).hash() == group.hash()) << "a disabled row changes nothing";
    suppression("another@on.example", "1");
    EXPECT_FALSE(Local::Suppressions(db.get()).hash() == group.hash());
}

TEST_P(Groups, TokensLetTheLaterRowWinAndNeverADisabledOne)
{
    insert("rest_tokens", "name, token, enabled", {"alice", "t-shared", "1"});
    insert("rest_tokens", "name, token, enabled", {"bob", "t-shared", "1"});
    insert("rest_tokens", "name, token, enabled", {"carol", "t-shared", "0"});
    insert("rest_tokens", "name, token, enabled", {"dave", "t-off", "0"});
    insert("rest_tokens", "name, token, enabled", {"erin", " T-Raw==", "1"});
    // PostgreSQL returns an updated row last unless asked for an order
    exec("update rest_tokens set name = 'alice2' where name = 'alice'");

    Local::Tokens group(db.get());
    std::map<std::string, std::string> expected = {{"t-shared", "bob"}, {" T-Raw==", "erin"}};
    EXPECT_EQ(group.tokens(), expected);
}

TEST_P(Groups, NamesKeepTheFirstRowOfAnAddress)
{
    insert("mtanames", "ip, name", {"192.0.2.1", "first.example"});
    insert("mtanames", "ip, name", {"192.0.2.1", "second.example"});
    insert("mtanames", "ip, name", {"2001:db8::1", "six.example"});
    insert("mtanames", "ip, name", {"mail.example", "byname.example"});
    // a name that only starts with a domain
    insert("mtanames", "ip, name", {"192.0.2.3", "not a name"});
    insert("mtanames", "ip, name", {"192.0.2.4", "[192.0.2.4]"});
    insert("mtanames", "ip, name", {"192.0.2.5", " spaced.example "});
    exec("update mtanames set name = 'first2.example' where name = 'first.example'");

    Local::Names group(db.get());
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto &[address, name] : group.names())
        names.emplace_back(::DNS::Printable(address).data(), name.text);
    std::vector<std::pair<std::string, std::string>> expected = {{"192.0.2.1", "first2.example"},
                                                                 {"192.0.2.4", "[192.0.2.4]"},
                                                                 {"192.0.2.5", "spaced.example"},
                                                                 {"2001:db8::1", "six.example"}};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(group.hash().count(), 7u) << "rows that do not parse stay in the hash";
}

TEST_P(Groups, DnsOverridesKeepEveryAddressOfANameInRowOrder)
{
    insert("dns", "hostname, ip", {"mx.example", "192.0.2.20"});
    insert("dns", "hostname, ip", {"other.example", "192.0.2.30"});
    insert("dns", "hostname, ip", {"MX.Example", "192.0.2.10"});
    insert("dns", "hostname, ip", {"mx.example", "mail.example"});
    insert("dns", "hostname, ip", {"mx.example", "2001:db8::20"});
    // updated rows move on PostgreSQL: the order is still that of the ids
    exec("update dns set ip = '192.0.2.21' where ip = '192.0.2.20'");

    Local::DNS group(db.get());
    std::vector<std::string> found;
    auto [from, to] = group.entries().equal_range(Hostname("mx.EXAMPLE"));
    for (auto i = from; i != to; ++i)
        found.push_back(::DNS::Printable(i->second).data());
    EXPECT_EQ(found, (std::vector<std::string>{"192.0.2.21", "192.0.2.10", "2001:db8::20"}));
    EXPECT_EQ(group.entries().size(), 4u);
    EXPECT_EQ(group.hash().count(), 5u);
}

TEST(Suppression, NeedsTheTextsItReports)
{
    EXPECT_THROW(Local::Suppression("a@example.com", 550, nullptr, "text"), std::runtime_error);
    EXPECT_THROW(Local::Suppression("a@example.com", 550, "5.7.1", nullptr), std::runtime_error);
    Local::Suppression made("a@b@Example.com", 551, "", "");
    EXPECT_EQ(made.local(), "a@b");
    EXPECT_STREQ(made.domain().ascii(), "Example.com");
    EXPECT_EQ(made.code(), 551);
}
