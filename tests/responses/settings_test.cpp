// Loading response rules from a SQLite settings file: which rows make patterns and
// actions, in which order they match, and which composites are refused.
#include "responses/rules.h"

#include "capacity/recipients.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ResponsesTest
{
namespace
{

using Norvander::Dns::IpAddress;

const IpAddress sender("192.0.2.1");

TEST_F(Rules, EmptyTablesMatchNothing)
{
    auto settings = load();
    EXPECT_TRUE(settings->patterns().empty());
    auto matches = walk(*settings, sender, "550 no such user");
    ASSERT_NE(matches, nullptr);
    EXPECT_TRUE(matches->empty());
}

TEST_F(Rules, PatternsMatchByPriorityThenIdUpToTheFirstMatchingFinalOne)
{
    // all match "550 5.1.1 user unknown" unless said otherwise
    pattern({.id = 4, .pattern = "unknown", .priority = "10"});
    pattern({.id = 2, .pattern = "unknown", .priority = "10"});
    pattern({.id = 9, .pattern = "unknown", .priority = "-5"});
    pattern({.id = 3, .pattern = "nomatch", .priority = "20", .final = "1"}); // final but no match: goes on
    pattern({.id = 7, .pattern = "user", .priority = "30", .final = "1"});    // stops, itself included
    pattern({.id = 1, .pattern = "unknown", .priority = "40"});

    auto settings = load();
    std::vector<unsigned> order;
    for (const auto &pattern : settings->patterns())
        order.push_back(pattern->id());
    EXPECT_EQ(order, (std::vector<unsigned>{9, 2, 4, 3, 7, 1}));
    EXPECT_EQ(ids(*walk(*settings, sender, "550 5.1.1 user unknown")), (std::vector<unsigned>{9, 2, 4, 7}));
    // without the final one's text the walk reaches the end
    EXPECT_EQ(ids(*walk(*settings, sender, "550 5.1.1 mailbox unknown")), (std::vector<unsigned>{9, 2, 4, 1}));
}

TEST_F(Rules, EachTypeTestsTheTextItsOwnWay)
{
    struct Case
    {
        const char *type, *pattern, *text;
        bool match;
        const char *what;
    } cases[] = {
        {"regex", "550 5\\.1\\.1", "550 5.1.1 user unknown", false, "a regex covering part of the text"},
        {"regex", ".*USER unknown.*", "550 5.1.1 user UNKNOWN here", true, "a regex around it, any case"},
        {"regex", "550 (5|4)\\.\\d\\.\\d .*", "550 5.7.1 blocked", true, "a Perl regex over the whole text"},
        {"exact", "421 try later", "421 try later", true, "exact equal"},
        {"exact", "421 try later", "421 Try later", false, "exact is case-sensitive"},
        {"exact", "421 try", "421 try later", false, "exact is whole"},
        {"fnmatch", "550*USER*", "550 5.1.1 user/unknown", true, "fnmatch ignores case, * covers /"},
        {"fnmatch", "550 ?.1.1", "550 5.1.1 user", false, "fnmatch is whole"},
        {"substr", "SPAMHAUS", "554 listed at spamhaus.org", true, "substr anywhere, any case"},
        {"substr", "blocked", "554 listed", false, "substr missing"},
    };
    unsigned id = 1;
    for (const auto &c : cases)
        pattern({.id = id++, .pattern = c.pattern, .type = c.type});
    auto settings = load();
    ASSERT_EQ(settings->patterns().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto &rule = *settings->patterns()[i];
        EXPECT_EQ(rule.match(cases[i].text), cases[i].match) << cases[i].what;
        EXPECT_EQ(rule.match(sender, cases[i].text, -1), cases[i].match) << cases[i].what;
    }
}

TEST_F(Rules, PatternsAreScopedToTheirLocalIpOrPool)
{
    pattern({.id = 1, .localip = "192.0.2.1"});
    pattern({.id = 2, .localip = "0.0.0.0"});
    pattern({.id = 3, .localip = "::"});
    pattern({.id = 4, .localip = "2001:db8::1"});
    pattern({.id = 5, .pool = "5"});
    pattern({.id = 6, .pool = "0"});
    pattern({.id = 7, .localip = "0.0.0.0", .pool = "5"});   // the any address leaves the pool
    pattern({.id = 8, .localip = "192.0.2.1", .pool = "6"}); // an address wins over the pool
    auto settings = load();
    ASSERT_EQ(settings->patterns().size(), 8u);

    struct Case
    {
        const char *local;
        int pool;
        std::vector<unsigned> matched;
    } cases[] = {
        {"192.0.2.1", -1, {1, 2, 3, 8}},
        {"192.0.2.2", -1, {2, 3}},
        {"192.0.2.1", 5, {1, 2, 3, 5, 7, 8}},
        {"192.0.2.2", 6, {2, 3}},
        {"192.0.2.2", 0, {2, 3, 6}},
        {"2001:db8::1", -1, {2, 3, 4}},
        {"::ffff:192.0.2.1", -1, {1, 2, 3, 8}}, // the mapped form is the IPv4 address
    };
    for (const auto &c : cases)
        EXPECT_EQ(ids(*walk(*settings, IpAddress(c.local), "450 later", c.pool)), c.matched)
            << c.local << " in pool " << c.pool;
    // the console's test has no scope
    for (const auto &rule : settings->patterns())
        EXPECT_TRUE(rule->match("450 later")) << rule->id();
}

TEST_F(Rules, FinalIsAFlagText)
{
    struct Case
    {
        const char *text;
        bool final;
    } cases[] = {{"0", false}, {"", false}, {"00", false}, {"no", true}, {"1", true}, {"yes", true}, {"true", true}};
    unsigned id = 1;
    for (const auto &c : cases)
        pattern({.id = id++, .final = c.text});
    auto settings = load();
    ASSERT_EQ(settings->patterns().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(settings->patterns()[i]->final(), cases[i].final) << (cases[i].text ? cases[i].text : "NULL");
}

TEST_F(Rules, RowsThatMakeNoRuleAreLeftOutAndTheRestLoads)
{
    action(1, "addtag", R"({"tag": "a"})");
    action(2, "Retry", R"({"delay": 60})");            // keywords compare exactly
    action(3, "setpool", R"({"pool": ""})");           // an empty pool
    action(4, "addip", R"("192.0.2.1,host.example")"); // no numeric address
    action(5, "removeip", R"({"iprange": "192.0.2.0/33"})");
    action(6, "removeip", R"({"iprange": "192.0.2.0/x"})");
    action(7, "patch", R"({"patch": {"op": "add"}})");
    action(8, "patch", R"({"patch": [{"op": "jump", "path": "/a"}]})");
    action(9, "unknown", "{}");
    action(10, "fail", "not json at all");                 // fail reads nothing
    action(11, "composite", R"({"ids": [1, 2, 12, 10]})"); // 2 and 12 are not loaded
    pattern({.id = 1, .pattern = "x"});
    pattern({.id = 2, .pattern = "x", .type = "Regex"});
    pattern({.id = 3, .pattern = "(unclosed", .type = "regex"});
    pattern({.id = 4, .pattern = "x", .localip = "mail.example"});
    pattern({.id = 5, .pattern = "x", .pool = "5x"});
    const std::string longLabel = "b\u00fc" + std::string(70, 'x') + ".example"; // beyond 63 octets in ASCII
    pattern({.id = 6, .pattern = "x", .domain = longLabel.c_str()});
    pattern({.id = 7, .pattern = "x", .type = "exact", .localip = "192.0.2.300"});
    pattern({.id = 8, .pattern = "x", .type = ""});
    for (unsigned id = 1; id <= 12; ++id)
        link(1, id, static_cast<int>(id));

    auto settings = load();
    std::vector<int> loaded;
    for (const auto &[id, action] : settings->actions())
        loaded.push_back(id);
    EXPECT_EQ(loaded, (std::vector<int>{1, 10, 11}));
    ASSERT_EQ(settings->patterns().size(), 1u);
    const auto &rule = *settings->patterns().front();
    EXPECT_EQ(rule.id(), 1u);
    ASSERT_EQ(rule.actions().size(), 3u); // the links to missing actions are dropped
    EXPECT_EQ(rule.actions()[0]->action(), "addtag");
    EXPECT_EQ(rule.actions()[1]->action(), "fail");
    auto *composite = dynamic_cast<const Responses::CompositeAction *>(rule.actions()[2].get());
    ASSERT_NE(composite, nullptr);
    ASSERT_EQ(composite->children().size(), 2u);
    EXPECT_EQ(composite->children()[0]->id(), 1);
    EXPECT_EQ(composite->children()[1]->id(), 10);

    // and the composite runs what it has
    Subject subject;
    subject.apply(*walk(*settings, sender, "x"));
    EXPECT_EQ(text(subject.message["tags"]), R"([ "a" ])");
    EXPECT_TRUE(subject.next.dropped());
}

TEST_F(Rules, ActionsRunInLinkPriorityOrder)
{
    action(1, "setproperty", R"({"property": "order", "value": "first"})");
    action(2, "setproperty", R"({"property": "order", "value": "second"})");
    pattern({.id = 1});
    link(1, 1, 20);
    link(1, 2, 10);
    auto settings = load();
    Subject subject;
    subject.apply(*walk(*settings, sender, "450"));
    EXPECT_EQ(text(subject.message["order"]), "first");
}

TEST_F(Rules, CompositesThatReachACycleAreRefused)
{
    // 1 lists itself; 2 and 3 list each other; 4 lists the cycle of 5 and 6; 7 lists 4;
    // the diamond 8 -> (9, 10) -> 11 and 12 -> 8 are no cycles
    action(1, "composite", R"({"ids": [1]})");
    action(2, "composite", R"({"ids": [3]})");
    action(3, "composite", R"({"ids": [2]})");
    action(4, "composite", R"({"ids": [5]})");
    action(5, "composite", R"({"ids": [6]})");
    action(6, "composite", R"({"ids": [5]})");
    action(7, "composite", R"({"ids": [4]})");
    action(8, "composite", R"({"ids": [9, 10]})");
    action(9, "composite", R"({"ids": [11]})");
    action(10, "composite", R"({"ids": [11]})");
    action(11, "patch", R"({"patch": [{"op": "add", "path": "/runs/-", "value": 1}]})");
    action(12, "composite", R"({"ids": [8]})");
    pattern({.id = 1});
    for (unsigned id = 1; id <= 12; ++id)
        link(1, id, static_cast<int>(id));

    auto settings = load();
    for (unsigned id = 1; id <= 7; ++id)
        EXPECT_EQ(settings->action(id), nullptr) << id;
    for (unsigned id = 8; id <= 12; ++id)
        EXPECT_NE(settings->action(id), nullptr) << id;
    const auto &actions = settings->patterns().front()->actions();
    ASSERT_EQ(actions.size(), 5u);
    EXPECT_EQ(actions.front()->id(), 8);

    // the shared child of the diamond runs twice from 8 and from 12, once from 9, 10 and itself
    Subject subject(R"({"runs": []})");
    subject.apply(*walk(*settings, sender, "450"));
    EXPECT_EQ(Norvander::JSON::function::array_length(subject.message["runs"].object()), 7u);
    // the leak check at exit shows that no refused composite keeps itself alive
}

struct Domains : Capacity::Recipients
{
    void name(const Norvander::Dns::Hostname &domain) override { names.emplace_back(domain.ascii()); }
    std::vector<std::string> names;
};

TEST_F(Rules, ActivatingNamesTheDomainsOfThePatterns)
{
    pattern({.id = 1, .priority = "2", .domain = "Example.COM"});
    pattern({.id = 2, .priority = "1"});
    pattern({.id = 3, .priority = "3", .domain = "bücher.example"});
    auto settings = load();
    Domains domains;
    settings->activate(&domains);
    EXPECT_EQ(domains.names, (std::vector<std::string>{"Example.COM", "xn--bcher-kva.example"}));
}

TEST_F(Rules, ACopySharesItsRules)
{
    pattern({.id = 1});
    action(1, "fail", "");
    link(1, 1);
    auto settings = load();
    Responses::Settings copy(*settings);
    EXPECT_EQ(copy.patterns().front(), settings->patterns().front());
    EXPECT_EQ(copy.action(1), settings->action(1));
}

} // namespace
} // namespace ResponsesTest
