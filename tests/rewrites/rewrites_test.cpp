// The rewrite rules over SQLite settings files made through the settings schema: which rows become triggers, the
// filters and the two passes, the nine condition kinds, the thirteen action kinds with their warning lines, the
// fingerprint, and one set of rules used by several threads at once.
#include "capacity/recipients.h"
#include "config/helpers.h"
#include "database/tables.h"
#include "email/jsonpath.h"
#include "email/message.h"
#include "foundation/logging/log.h"
#include "foundation/logging/stream.h"
#include "global/log.h"
#include "local/pools.h"
#include "rewrites/settings.h"
#include "sql/connection.h"
#include "sql/statement.h"
#include "status/outcomes.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Hostnames = std::set<Norvander::Dns::Hostname>;
using Strings = std::vector<std::string>;

// This is the default consumption time of the test messages. The action windows further down are
// laid out around it and not around the real clock, so they open and close the same way on every
// run.
constexpr double now = 1704164645;
/// Too long a label once encoded: the host-name rules refuse it, also the lenient ones.
const std::string refused = "\xc3\xbc" + std::string(70, 'a') + ".example";

// Each test gets a new fixture, so a test starts with empty rule tables and one pool. The usual
// way through it is: write rows with trigger(), condition() and action(), build the rules with
// load(), run simple() and then complex() on a message(), and read the effect with tags(). Rows
// written after load() have no effect until the next load().
class RewritesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        config = build({"--server-id=7"});
        // The tables have to exist before the insert below.
        Database::Tables(config->database()).create();
        db = std::make_unique<Norvander::Sql::Connection>(config->database().dsn());
        // The pool row gives the number 5 its name: a trigger with pool_id 5 is tested against
        // messages whose "pool" is "five". It has to be in place before load(), which reads the
        // pools from this connection.
        exec("insert into pools (id, name) values (5, 'five')");
    }

    // ASSERT_TRUE leaves only this function. After a failed statement the calling test is marked
    // as failed but goes on, so the expectations that follow may fail as a consequence; the
    // printed SQL text shows the first cause.
    void exec(const std::string &text) { ASSERT_TRUE(Norvander::Sql::Statement(db.get(), text).execute()) << text; }

    // Only the three rule tables are emptied. The pool row of SetUp() stays, so cases after a
    // clear() can still use pool 5.
    void clear()
    {
        for (const char *table : {"rewrite_triggers", "rewrite_conditions", "rewrite_actions"})
            exec(std::string("delete from ") + table);
    }

    /// A trigger row; `columns` and `values` are SQL lists added to the id and the precedence.
    void trigger(int id, int precedence, const std::string &columns = "", const std::string &values = "")
    {
        // Both lists must be given together and have the same length. The values go in as they
        // are, so text needs its own SQL quotes: trigger(1, 1, "tag", "'a'") becomes "insert into
        // rewrite_triggers (id, precedence, tag) values (1, 1, 'a')".
        exec("insert into rewrite_triggers (id, precedence" + (columns.empty() ? "" : ", " + columns) + ") values (" +
             std::to_string(id) + ", " + std::to_string(precedence) + (values.empty() ? "" : ", " + values) + ")");
    }

    void condition(int trigger, const std::string &type, const std::string &value)
    {
        // Unlike in trigger(), the quotes are added here, so callers pass bare text. A single
        // quote inside the value would end the SQL literal early.
        exec("insert into rewrite_conditions (trigger_id, type, value) values (" + std::to_string(trigger) + ", '" +
             type + "', '" + value + "')");
    }

    // A begin or until of 0 leaves that side of the window open, so with the defaults an action
    // runs at any time. The precedence gives the order of the actions within one trigger.
    void action(int trigger, const std::string &keyword, const std::string &value, int precedence = 1, long begin = 0,
                long until = 0)
    {
        exec("insert into rewrite_actions (trigger_id, action, value, precedence, begin, until) values (" +
             std::to_string(trigger) + ", '" + keyword + "', '" + value + "', " + std::to_string(precedence) + ", " +
             std::to_string(begin) + ", " + std::to_string(until) + ")");
    }

    // Every call reads the tables again and returns a separate set of rules. The result is const,
    // so the tests can only use members that leave the rules unchanged, which is also what lets
    // several threads share one set.
    std::shared_ptr<const Rewrites::Settings> load()
    {
        // The pools are read anew for each load and are gone when this function returns, while the
        // settings live on in the caller. The settings must therefore take what they need from
        // them during construction.
        Local::Pools pools(*db);
        return std::make_shared<const Rewrites::Settings>(db.get(), pools);
    }

    /// What the loading wrote to the application log.
    std::string loaded(std::shared_ptr<const Rewrites::Settings> &settings)
    {
        // The buffer is declared outside the inner block so that it outlives the stream that
        // writes to it, and it is read only after that stream has gone.
        std::ostringstream lines;
        {
            Norvander::Logging::Stream stream(Global::log, lines);
            settings = load();
            // The flush comes while the stream still exists, so that lines held back by the log
            // reach the buffer before it is read.
            Global::log.flush();
        }
        return lines.str();
    }

    // The record is JSON text, and `consumed` is the time against which begin and until are
    // tested. The message is given the address of the fixture's outcomes and parts of its
    // configuration, so it must not outlive the fixture.
    std::shared_ptr<Email::Message> message(const std::string &record, double consumed = now)
    {
        return std::make_shared<Email::Message>(&outcomes, config->rabbit(), config->email(), consumed,
                                                Norvander::JSON::parse(record.c_str()), 1, 0);
    }

    /// The JSON text without the blanks between tokens.
    static std::string plain(const Norvander::JSON::Value &value)
    {
        // The text is copied while `quoted` tracks whether the position is inside a string, so
        // {"a": "x y"} becomes {"a":"x y"}: the blank after the colon goes, the one in the string
        // stays. A value that is itself a string comes from str() without quotes, so blanks in it
        // would be dropped.
        std::string text = value.str(), result;
        bool quoted = false;
        for (size_t i = 0; i < text.size(); ++i)
        {
            char c = text[i];
            // An escape is copied as a pair. Otherwise the quote in \" would flip `quoted` and the
            // rest of the text would be handled the wrong way round. The length test keeps the
            // read of the second character inside the text.
            if (quoted && c == '\\' && i + 1 < text.size())
            {
                result += c;
                result += text[++i];
                continue;
            }
            if (c == '"') quoted = !quoted;
            if (quoted || (c != ' ' && c != '\n')) result += c;
        }
        return result;
    }

    // Missing tags and a JSON null both give "none", which cannot be mistaken for an array, since
    // that starts with a bracket.
    static std::string tags(const std::shared_ptr<Email::Message> &message)
    {
        auto tags = message->record.value()["tags"];
        return tags.type() == fjson_type_null ? "none" : plain(tags);
    }

    // Members are destroyed in reverse order, so the connection closes before the configuration it
    // was opened from goes away.
    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    std::unique_ptr<Norvander::Sql::Connection> db;
    Tests::Outcomes outcomes;
};

// A flag cell is read by its content: '1', 'yes' and 'true' switch it on, while '0', '00' and the
// empty text leave it off. The second half covers triggers with unusable filter cells and rows
// with NULL.
TEST_F(RewritesTest, FlagColumnsDecideWhatLoads)
{
    struct Case
    {
        const char *text;
        bool on;
    } cases[] = {{"'1'", true}, {"'yes'", true}, {"'true'", true}, {"'0'", false}, {"'00'", false}, {"''", false}};
    for (const Case &c : cases)
    {
        clear();
        // One text is tried in both flag columns. Trigger 1 carries it as "enabled", and trigger
        // 2, which is enabled in any case, carries it as "final".
        trigger(1, 1, "enabled, final", std::string(c.text) + ", 1");
        trigger(2, 2, "enabled, final", std::string("1, ") + c.text);
        auto settings = load();
        // With '00' trigger 1 is left out and one trigger remains; with 'yes' both load. Trigger 2
        // has the higher precedence number, so it is the last one in either case and back() can be
        // used for the "final" check.
        ASSERT_EQ(settings->triggers().size(), c.on ? 2u : 1u) << "enabled " << c.text;
        EXPECT_EQ(settings->triggers().back()->final(), c.on) << "final " << c.text;
    }
    // a host name where an address belongs, and a domain the host-name rules refuse: those triggers alone go
    clear();
    trigger(1, 1, "ip_from", "'mail.example.org'");
    trigger(2, 2, "domain", "'" + refused + "'");
    trigger(3, 3);
    auto settings = load();
    ASSERT_EQ(settings->triggers().size(), 1u);
    // Three rows are in the table, but only the trigger that loaded counts towards the
    // fingerprint.
    EXPECT_EQ(settings->fingerprint().count(), 1u);

    // NULL cells, which the schema keeps out but a table made by hand lets in: false flags, open windows
    exec("drop table rewrite_triggers");
    // This table declares no defaults, so a column the insert does not name is NULL. For trigger 2
    // that covers the tag, the address and the domain, and its action still runs, so NULL there
    // means no filter.
    exec("create table rewrite_triggers (id integer, name varchar(200), tag varchar(200), pool_id integer, ip_from "
         "varchar(40), domain varchar(200), precedence integer, final integer, begin bigint, until bigint, enabled "
         "integer)");
    // Trigger 1 has NULL as "enabled" and is left out. Trigger 2 has NULL as "final" and in both
    // window columns; it loads, is not final and applies at the message's time.
    trigger(1, 1, "enabled, final, pool_id", "NULL, 1, -1");
    trigger(2, 2, "enabled, final, pool_id, begin, until", "1, NULL, -1, NULL, NULL");
    action(2, "addtag", R"({"tag":"hit"})");
    settings = load();
    ASSERT_EQ(settings->triggers().size(), 1u);
    EXPECT_FALSE(settings->triggers().front()->final());
    auto m = message(R"({"recipient":"a@x.example"})");
    settings->simple(m);
    EXPECT_EQ(tags(m), R"(["hit"])");
}

TEST_F(RewritesTest, TheFiltersOfATrigger)
{
    struct Case
    {
        const char *shows;
        const char *columns, *values;
        const char *record;
        double consumed;
        bool hit;
        // The names of the recipient domain's group. They are handed to the complex pass only, so
        // they have no effect on a row whose trigger is simple.
        Hostnames group;
    } cases[] = {
        {"a real IP: the pool is not tested",
         "pool_id, ip_from",
         "5, '192.0.2.7'",
         R"({"recipient":"a@x.example","ips":["192.0.2.7"]})",
         now,
         true,
         {}},
        {"a real IP the message does not have",
         "pool_id, ip_from",
         "5, '192.0.2.7'",
         R"({"recipient":"a@x.example","ips":["192.0.2.8"],"pool":"five"})",
         now,
         false,
         {}},
        {"0.0.0.0 with pool 5: the pool filter",
         "pool_id, ip_from",
         "5, '0.0.0.0'",
         R"({"recipient":"a@x.example","pool":"five"})",
         now,
         true,
         {}},
        {":: with pool 5, another pool",
         "pool_id, ip_from",
         "5, '::'",
         R"({"recipient":"a@x.example","pool":"Five"})",
         now,
         false,
         {}},
        {"pool 5, no pool member", "pool_id", "5", R"({"recipient":"a@x.example","ips":[]})", now, false, {}},
        {"pool 0: no pool, no IPs",
         "pool_id",
         "0",
         R"({"recipient":"a@x.example","pool":null,"ips":[]})",
         now,
         true,
         {}},
        {"pool 0 with a sending IP",
         "pool_id",
         "0",
         R"({"recipient":"a@x.example","ips":["192.0.2.7"]})",
         now,
         false,
         {}},
        {"window: before", "begin, until", "100, 200", R"({"recipient":"a@x.example"})", 99.5, false, {}},
        {"window: its begin", "begin, until", "100, 200", R"({"recipient":"a@x.example"})", 100, true, {}},
        {"window: its end", "begin, until", "100, 200", R"({"recipient":"a@x.example"})", 200, true, {}},
        {"window: after", "begin, until", "100, 200", R"({"recipient":"a@x.example"})", 200.5, false, {}},
        {"tags as an object", "tag", "'news'", R"({"recipient":"a@x.example","tags":{"news":true}})", now, true, {}},
        {"tags as an array", "tag", "'news'", R"({"recipient":"a@x.example","tags":["x","news"]})", now, true, {}},
        {"tags as a string", "tag", "'news'", R"({"recipient":"a@x.example","tags":"news"})", now, false, {}},
        {"a tag in other case", "tag", "'news'", R"({"recipient":"a@x.example","tags":["News"]})", now, false, {}},
        {"domain in capitals", "domain", "'X.EXAMPLE'", R"({"recipient":"a@x.example"})", now, true, {}},
        {"an IDN through its ASCII form",
         "domain",
         "'bücher.example'",
         R"({"recipient":"a@xn--bcher-kva.example"})",
         now,
         true,
         {}},
        {"another domain", "domain", "'y.example'", R"({"recipient":"a@x.example"})", now, false, {}},
        {"a name of the domain group",
         "domain",
         "'Grp.Example'",
         R"({"recipient":"a@x.example"})",
         now,
         true,
         {Norvander::Dns::Hostname("other.example"), Norvander::Dns::Hostname("grp.example")}},
        {"the message's own smarthost",
         "domain",
         "'relay.example'",
         R"({"recipient":"a@x.example","smarthost":{"hostname":"relay.example"}})",
         now,
         true,
         {}},
        {"a smarthost hides the recipient's domain",
         "domain",
         "'x.example'",
         R"({"recipient":"a@x.example","smarthost":{"hostname":"relay.example"}})",
         now,
         false,
         {}},
    };
    for (const Case &c : cases)
    {
        clear();
        trigger(1, 1, c.columns, c.values);
        // The filters have no visible result of their own, so each trigger gets this action, and
        // the tag "hit" on the message shows that the filters let it through.
        action(1, "addtag", R"({"tag":"hit"})");
        auto settings = load();
        ASSERT_EQ(settings->triggers().size(), 1u) << c.shows;
        auto m = message(c.record, c.consumed);
        const auto &trigger = *settings->triggers().front();
        // A trigger is applied by one of the two passes only. Rows with a domain need complex(),
        // which also takes the domain group; in the simple pass they would not be reached and each
        // expected hit would be missing.
        if (trigger.simple())
            settings->simple(m);
        else
            settings->complex(m, c.group);
        // The tag is searched for and not compared as a whole, because some records bring tags of
        // their own: a hit on ["x","news"] gives ["x","news","hit"]. No record contains "hit"
        // itself.
        EXPECT_EQ(tags(m).find("hit") != std::string::npos, c.hit) << c.shows << ": " << tags(m);
    }
}

TEST_F(RewritesTest, EachTriggerBelongsToOnePass)
{
    // Each trigger adds its own tag, so the list of tags shows which triggers ran and in what
    // order.
    auto tagging = [this](int id, const char *tag) { action(id, "addtag", std::string(R"({"tag":")") + tag + "\"}"); };
    // A simple, B with a domain, C simple again: the simple pass ends at B
    trigger(1, 1);
    trigger(2, 2, "domain", "'x.example'");
    trigger(3, 3);
    tagging(1, "A");
    tagging(2, "B");
    tagging(3, "C");
    auto settings = load();
    auto m = message(R"({"recipient":"a@x.example"})");
    // The return value tells whether a rule has decided the fate of the message, as fail or a
    // delay would. Adding a tag decides nothing, so both passes return false here although they
    // changed the record.
    EXPECT_FALSE(settings->simple(m));
    EXPECT_EQ(tags(m), R"(["A"])");
    // The complex pass picks up at B, where the simple pass ended, and also runs C. C has no
    // filter that needs this pass, but running it earlier would break the order of precedence.
    EXPECT_FALSE(settings->complex(m, {}));
    EXPECT_EQ(tags(m), R"(["A","B","C"])");

    // the first trigger has a domain: nothing is simple
    exec("update rewrite_triggers set precedence = 0 where id = 2");
    settings = load();
    m = message(R"({"recipient":"a@x.example"})");
    settings->simple(m);
    EXPECT_EQ(tags(m), "none");
    settings->complex(m, {});
    EXPECT_EQ(tags(m), R"(["B","A","C"])");

    // a final trigger applied in the simple pass ends both passes
    clear();
    trigger(1, 1, "final", "1");
    trigger(2, 2, "domain", "'x.example'");
    trigger(3, 3);
    tagging(1, "A");
    tagging(2, "B");
    tagging(3, "C");
    settings = load();
    m = message(R"({"recipient":"a@x.example"})");
    settings->simple(m);
    // The stop is kept on the message and not in the shared rules: trigger 1 clears `rewritable`,
    // and the complex pass later sees this and leaves B and C out.
    EXPECT_FALSE(m->rewritable);
    EXPECT_FALSE(settings->complex(m, {}));
    EXPECT_EQ(tags(m), R"(["A"])");

    // a final trigger that does not match stops nothing; a final one in the complex pass stops that pass
    exec("update rewrite_triggers set tag = 'absent' where id = 1");
    exec("update rewrite_triggers set final = 1 where id = 2");
    settings = load();
    m = message(R"({"recipient":"a@x.example"})");
    settings->simple(m);
    EXPECT_TRUE(m->rewritable);
    settings->complex(m, {});
    EXPECT_EQ(tags(m), R"(["B"])");

    // an action whose window is closed is skipped, the trigger's others run; a final trigger whose actions were
    // all skipped still ends the rewriting
    clear();
    trigger(1, 1, "final", "1");
    trigger(2, 2);
    // The three windows are set 10 seconds around the message's time: the first has not begun, the
    // second is over, the third is open. Only the third tag may appear, and trigger 2 is stopped
    // because trigger 1 is final.
    action(1, "addtag", R"({"tag":"late"})", 1, long(now) + 10, 0);
    action(1, "addtag", R"({"tag":"early"})", 2, 0, long(now) - 10);
    action(1, "addtag", R"({"tag":"open"})", 3, long(now) - 10, long(now) + 10);
    tagging(2, "next");
    settings = load();
    m = message(R"({"recipient":"a@x.example"})");
    settings->simple(m);
    EXPECT_EQ(tags(m), R"(["open"])");
    // This removes the one action that ran and leaves the two with closed windows. Trigger 1 still
    // matches the message, so it ends the rewriting without having changed anything, and "next" is
    // not added.
    exec("delete from rewrite_actions where value like '%open%'");
    settings = load();
    m = message(R"({"recipient":"a@x.example"})");
    settings->simple(m);
    EXPECT_EQ(tags(m), "none");
    EXPECT_FALSE(m->rewritable);

    // no trigger at all
    clear();
    settings = load();
    m = message(R"({"recipient":"a@x.example"})");
    // The text is taken after the message has been built, so the comparison shows only what the
    // two passes do to the record.
    std::string before = m->record.value().str();
    EXPECT_FALSE(settings->simple(m));
    EXPECT_FALSE(settings->complex(m, {}));
    EXPECT_EQ(m->record.value().str(), before);
}

TEST_F(RewritesTest, TheNineConditionKinds)
{
    // The first record has no "extracted" member, only the similar "extractedx"; the second has
    // little besides "extracted". Using both shows each kind with its property present and
    // missing. Inside this test the two names hide the fixture's functions plain() and loaded().
    const char *plain = R"({"recipient":"a@x.example","pool":"p1","tags":["news","x"],"envelope":"Bounce@Example.org",
                           "meta":{"list":"Weekly Letter"},"path":"a/b/c","extractedx":1})";
    const char *loaded = R"({"recipient":"a@x.example","extracted":{"subject":"Hello World"}})";
    // A substr, regex or fnmatch pattern ignores case, exact does not. A regex has to cover the
    // whole value: on "p1" the pattern P fails and P\d matches. An fnmatch star also crosses
    // slashes, so A* matches "a/b/c". "Contains" looks for an array element, an object key or a
    // part of a string. Envelope addresses compare the domain without case but the local part with
    // it.
    struct Case
    {
        const char *type, *value, *record;
        // `simple` depends on the kind and the path, not on the message. A path whose first part
        // is exactly "extracted" needs the complex pass, and so do both subject kinds, even where
        // they do not match.
        bool matches, simple;
    } cases[] = {
        {"json-property-equals", R"({"property":"pool","value":"p1"})", plain, true, true},
        {"json-property-equals", R"({"property":"pool","value":"p1"})", loaded, false, true},
        {"json-property-equals", R"({"property":"meta.list","value":"Weekly Letter"})", plain, true, true},
        {"json-property-equals", R"({"property":"/meta/list","value":"Weekly Letter"})", plain, true, true},
        {"json-property-equals", R"({"property":"absent","value":null})", plain, true, true},
        {"json-property-not-equals", R"({"property":"absent","value":null})", plain, false, true},
        {"json-property-not-equals", R"({"property":"absent","value":"x"})", plain, true, true},
        {"json-property-contains", R"({"property":"tags","value":"news"})", plain, true, true},
        {"json-property-contains", R"({"property":"tags","value":"news"})", R"({"tags":{"news":1}})", true, true},
        {"json-property-contains", R"({"property":"tags","value":"news"})", R"({"tags":"the newsletter"})", true, true},
        {"json-property-contains", R"({"property":"tags","value":"news"})", loaded, false, true},
        {"json-property-not-contains", R"({"property":"tags","value":"news"})", loaded, true, true},
        {"json-property-matches", R"({"property":"meta.list","pattern":"WEEKLY","pattern-type":"substr"})", plain, true,
         true},
        {"json-property-matches", R"({"property":"meta.list","pattern":"weekly letter","pattern-type":"exact"})", plain,
         false, true},
        {"json-property-matches", R"({"property":"pool","pattern":"P","pattern-type":"regex"})", plain, false, true},
        {"json-property-matches", R"({"property":"pool","pattern":"P\\d","pattern-type":"regex"})", plain, true, true},
        {"json-property-matches", R"({"property":"path","pattern":"A*","pattern-type":"fnmatch"})", plain, true, true},
        {"json-property-matches", R"({"property":"absent","pattern":"*","pattern-type":"fnmatch"})", plain, false,
         true},
        {"json-property-equals", R"({"property":"extracted.subject","value":"Hello World"})", loaded, true, false},
        {"json-property-not-equals", R"({"property":"/extracted/subject","value":"x"})", loaded, true, false},
        {"json-property-equals", R"({"property":"extractedx","value":1})", plain, true, true},
        {"envelope-equals", R"({"value":"Bounce@example.ORG"})", plain, true, true},
        {"envelope-equals", R"({"value":"bounce@Example.org"})", plain, false, true},
        {"envelope-equals", R"({"value":"Bounce@Example.org"})", loaded, false, true},
        {"envelope-contains", R"({"value":"@Example"})", plain, true, true},
        {"envelope-contains", R"({"value":"@example"})", plain, false, true},
        {"envelope-contains", R"({"value":""})", loaded, false, true},
        {"subject-equals", R"({"value":"Hello World"})", loaded, true, false},
        {"subject-equals", R"({"value":"hello world"})", loaded, false, false},
        {"subject-equals", R"({"value":"Hello World"})", plain, false, false},
        {"subject-contains", R"({"value":"lo Wo"})", loaded, true, false},
        {"subject-contains", R"({"value":""})", plain, false, false},
    };
    for (const Case &c : cases)
    {
        // The condition is built and asked directly, without a trigger or a database row. The
        // values are raw strings holding JSON, so P\\d in the table reaches the pattern as P\d
        // after parsing.
        auto condition = Rewrites::condition(c.type, Norvander::JSON::parse(c.value));
        EXPECT_EQ(condition->matches(message(c.record)), c.matches) << c.type << " " << c.value << " on " << c.record;
        EXPECT_EQ(condition->simple(), c.simple) << c.type << " " << c.value;
    }
    // a condition under "extracted" makes its trigger complex
    trigger(1, 1);
    condition(1, "json-property-equals", R"({"property":"extracted.subject","value":"Hello World"})");
    trigger(2, 2);
    condition(2, "json-property-equals", R"({"property":"extractedx","value":1})");
    auto settings = load();
    ASSERT_EQ(settings->triggers().size(), 2u);
    EXPECT_FALSE(settings->triggers()[0]->simple());
    EXPECT_TRUE(settings->triggers()[1]->simple());
}

// One bad condition removes the whole trigger. Were only the condition dropped, the trigger would
// have fewer tests to pass and would apply to messages it was meant to skip.
TEST_F(RewritesTest, AConditionThatCannotBeBuiltLeavesItsTriggerOut)
{
    struct Case
    {
        // The type and the pattern type are matched with case, and a missing pattern type is
        // refused like an unknown one. For the unbalanced regex only the start of the warning is
        // compared, so the wording of the reason is left open.
        const char *type, *value, *warning;
    } cases[] = {
        {"Json-property-equals", R"({"property":"pool","value":"p"})",
         "Failed to construct rewrite condition of type \"Json-property-equals\": no matching class type found"},
        {"json-property-matches", R"({"property":"pool","pattern":"p","pattern-type":"Regex"})",
         "Failed to construct rewrite condition of type \"json-property-matches\": invalid pattern type"},
        {"json-property-matches", R"({"property":"pool","pattern":"p"})",
         "Failed to construct rewrite condition of type \"json-property-matches\": invalid pattern type"},
        {"json-property-matches", R"({"property":"pool","pattern":"(p","pattern-type":"regex"})",
         "Failed to construct rewrite condition of type \"json-property-matches\": "},
        {"envelope-equals", R"({"value":"not an address"})",
         "Failed to construct rewrite condition of type \"envelope-equals\": valid address required"},
    };
    for (const Case &c : cases)
    {
        clear();
        trigger(1, 1);
        // This condition is valid and matches the message below. If the trigger were kept with it
        // alone, the fail action would run and simple() would return true.
        condition(1, "json-property-equals", R"({"property":"recipient","value":"a@x.example"})");
        condition(1, c.type, c.value);
        action(1, "fail", "");
        trigger(2, 2);
        action(2, "addtag", R"({"tag":"kept"})");
        // The rules come back through this variable, because loaded() returns the log text.
        std::shared_ptr<const Rewrites::Settings> settings;
        std::string log = loaded(settings);
        EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        ASSERT_EQ(settings->triggers().size(), 1u) << c.type << " " << c.value;
        // the failing trigger would otherwise have failed this message
        auto m = message(R"({"recipient":"a@x.example","pool":"p"})");
        EXPECT_FALSE(settings->simple(m));
        EXPECT_EQ(tags(m), R"(["kept"])");
    }
}

TEST_F(RewritesTest, TheThirteenActionKinds)
{
    // The record mixes two IPv4 addresses with one IPv6 address and holds the tag "new" twice, so
    // a case shows both what an action takes away and what it has to leave.
    const char *ips = R"({"recipient":"a@x.example","ips":["198.51.100.1","198.51.100.2","2001:db8::1"],
                         "tags":["a","new","b","new"],"x":1})";
    struct Case
    {
        const char *shows;
        Strings actions; // keyword, value, keyword, value, ...
        const char *record;
        // True for the rows where a rule decided the fate of the message: fail, and a patch that
        // could not be applied.
        bool result;
        const char *member; // shown after the pass; "ips" for the sending IPs
        const char *expected;
    } cases[] = {
        {"addip with \";;\"",
         {"addip", R"({"ipaddress":"192.0.2.1;;192.0.2.2"})"},
         R"({"ips":[]})",
         false,
         "ips",
         R"(["192.0.2.1","192.0.2.2"])"},
        {"addip of a string",
         {"addip", R"("192.0.2.1,2001:db8::2")"},
         R"({"ips":["192.0.2.1"]})",
         false,
         "ips",
         R"(["192.0.2.1","2001:db8::2"])"},
        {"setip keeps IPv6",
         {"setip", R"({"ipaddress":"192.0.2.9"})"},
         ips,
         false,
         "ips",
         R"(["192.0.2.9","2001:db8::1"])"},
        {"removeip 0.0.0.0", {"removeip", R"({"iprange":"0.0.0.0"})"}, ips, false, "ips", R"(["2001:db8::1"])"},
        {"removeip empty", {"removeip", R"({"iprange":""})"}, ips, false, "ips", R"(["2001:db8::1"])"},
        {"removeip missing", {"removeip", "{}"}, ips, false, "ips", R"(["2001:db8::1"])"},
        {"removeip of a network",
         {"removeip", R"("198.51.100.2/31")"},
         ips,
         false,
         "ips",
         R"(["198.51.100.1","2001:db8::1"])"},
        {"removeip of IPv6",
         {"removeip", R"({"iprange":"2001:db8::/32"})"},
         ips,
         false,
         "ips",
         R"(["198.51.100.1","198.51.100.2"])"},
        {"setpool", {"setpool", R"({"pool":"five"})"}, ips, false, "pool", "five"},
        {"unsetpool leaves null", {"unsetpool", ""}, R"({"pool":"five"})", false, "pool", "null"},
        {"addtag twice",
         {"addtag", R"({"tag":"c"})", "addtag", R"({"tag":"c"})"},
         ips,
         false,
         "tags",
         R"(["a","new","b","new","c"])"},
        {"addtag without tags", {"addtag", R"({"tag":"c"})"}, "{}", false, "tags", R"(["c"])"},
        {"addtag over tags of an object",
         {"addtag", R"({"tag":"c"})"},
         R"({"tags":{"a":1}})",
         false,
         "tags",
         R"(["c"])"},
        {"removetag every occurrence", {"removetag", R"({"tag":"new"})"}, ips, false, "tags", R"(["a","b"])"},
        {"removetag without tags", {"removetag", R"({"tag":"new"})"}, "{}", false, "tags", "null"},
        {"fail removes nextattempt",
         {"fail", ""},
         R"({"nextattempt":{"time":"2024-01-01 00:00:00"}})",
         true,
         "nextattempt",
         "null"},
        {"delay 0 changes nothing", {"delay", R"({"delay":0})"}, "{}", false, "nextattempt", "{}"},
        {"delay of a negative string", {"delay", R"({"delay":"-5"})"}, "{}", false, "nextattempt", "{}"},
        {"setjsonproperty makes the way",
         {"setjsonproperty", R"({"path":"/a/b","value":[1]})"},
         "{}",
         false,
         "a",
         R"({"b":[1]})"},
        {"unsetjsonproperty", {"unsetjsonproperty", R"({"path":"/x"})"}, ips, false, "x", "null"},
        {"unsetjsonproperty of nothing", {"unsetjsonproperty", R"({"path":"/y/z"})"}, ips, false, "x", "1"},
        {"patchjson applied",
         {"patchjson", R"({"patch":[{"op":"replace","path":"/x","value":2}]})"},
         ips,
         false,
         "x",
         "2"},
        {"patchjson whose test fails is undone",
         {"patchjson", R"({"patch":[{"op":"replace","path":"/x","value":2},{"op":"test","path":"/x","value":3}]})"},
         ips,
         true,
         "x",
         "1"},
    };
    for (const Case &c : cases)
    {
        clear();
        trigger(1, 1);
        // The list is read in pairs, and the index serves as precedence: the pairs get 0, 2 and so
        // on, which keeps them in the order written.
        for (size_t i = 0; i + 1 < c.actions.size(); i += 2)
            action(1, c.actions[i], c.actions[i + 1], static_cast<int>(i));
        auto settings = load();
        // An action that cannot be built is left out at loading. Without this check, a case that
        // expects no change could pass merely because its action was missing.
        ASSERT_EQ(settings->triggers().front()->actions().size(), c.actions.size() / 2) << c.shows;
        auto m = message(c.record);
        EXPECT_EQ(settings->simple(m), c.result) << c.shows;
        // The sending IPs are read from the message's own list and every other member from the
        // record.
        std::string shown = plain(std::string(c.member) == "ips" ? m->ips.json() : m->record.value()[c.member]);
        // A null value can come out as empty text, so it is given one spelling. A missing member
        // and a member set to null therefore look the same in the expected column.
        if (shown.empty()) shown = "null";
        EXPECT_EQ(shown, c.expected) << c.shows;
    }

    // the smarthost: the message's own record, the document unchanged
    clear();
    trigger(1, 1);
    action(1, "smarthost", R"({"hostname":"Relay.Example","port":2525})");
    auto settings = load();
    auto m = message(R"({"recipient":"a@x.example"})");
    // Taken before the pass, because the smarthost must show up only in the message's own member
    // and leave the JSON record as it was.
    std::string before = m->record.value().str();
    EXPECT_FALSE(settings->simple(m));
    EXPECT_STREQ(m->smarthost.hostname().ascii(), "Relay.Example");
    EXPECT_EQ(m->smarthost.port(), 2525);
    EXPECT_EQ(m->record.value().str(), before);
    // The table holds a single action row at this point, so the update needs no condition.
    exec(R"(update rewrite_actions set value = '{"hostname":")" + refused + R"("}')");
    settings = load();
    m = message(R"({"recipient":"a@x.example","smarthost":{"hostname":"relay.example"}})");
    settings->simple(m);
    // The action still loads and runs with such a name. It replaces the smarthost the message
    // brought along, so relay.example is gone as well.
    EXPECT_EQ(m->smarthost.hostname().utf8(), nullptr) << "a host name that cannot be built leaves none";

    // delay: one hour ahead in UTC, decided by a rule
    clear();
    trigger(1, 1);
    action(1, "delay", R"({"delay":3600})");
    settings = load();
    m = message(R"({"recipient":"a@x.example"})");
    // The delay counts from the real clock and not from the message's consumption time, so the
    // reference is taken just before the pass.
    time_t start = time(nullptr);
    EXPECT_TRUE(settings->simple(m));
    EXPECT_EQ(m->nextattempt.state(), Email::NextAttempt::Rewrite);
    // The structure is zeroed because strptime fills in only the fields named in the format.
    struct tm parsed = {};
    ASSERT_NE(strptime(m->record.value()["nextattempt"]["time"].c_str(), "%Y-%m-%d %H:%M:%S", &parsed), nullptr);
    // timegm reads the fields as UTC, as the action writes them. mktime would shift the result by
    // the local time zone.
    long ahead = static_cast<long>(timegm(&parsed) - start);
    // Both clock readings are whole seconds. If the second changes between `start` and the action,
    // the difference is 3601 instead of 3600, so one second is allowed on either side.
    EXPECT_GE(ahead, 3599);
    EXPECT_LE(ahead, 3601);

    // fail: also decided by a rule
    clear();
    trigger(1, 1);
    action(1, "fail", "");
    settings = load();
    m = message(R"({"recipient":"a@x.example"})");
    EXPECT_TRUE(settings->simple(m));
    EXPECT_EQ(m->nextattempt.state(), Email::NextAttempt::Rewrite);
    // A delay leaves the same state, so the state alone would not tell the two apart from each
    // other; dropped() is checked as well.
    EXPECT_TRUE(m->nextattempt.dropped());
}

// Unlike a bad condition, a bad action costs only itself: the trigger stays and its other actions
// still run.
TEST_F(RewritesTest, ActionRowsThatCannotBeBuiltAreLoggedAndLeftOut)
{
    struct Case
    {
        // Keywords are matched with case, so "Fail" is unknown. Warnings that end after the colon
        // are compared only up to there, which leaves the wording of the reason open.
        const char *keyword, *value, *warning;
    } cases[] = {
        {"setpool", R"({"pool":""})",
         "Failed to construct rewrite action of type \"setpool\": pool name cannot be empty"},
        {"Fail", "", "Failed to construct rewrite action of type \"Fail\": no matching class type found"},
        {"addip", R"({"ipaddress":"mail.example.org"})", "Failed to construct rewrite action of type \"addip\": "},
        {"removeip", R"({"iprange":"nowhere/8"})", "Failed to construct rewrite action of type \"removeip\": "},
        {"patchjson", R"({"patch":{}})",
         "Failed to construct rewrite action of type \"patchjson\": not a valid json patch"},
        {"patchjson", R"({"patch":[{"op":"jump"}]})", "Failed to construct rewrite action of type \"patchjson\": "},
        {"setjsonproperty", R"({"path":"x"})", "Failed to construct rewrite action of type \"setjsonproperty\": "},
    };
    for (const Case &c : cases)
    {
        clear();
        trigger(1, 1);
        action(1, c.keyword, c.value, 1);
        // The valid action comes after the broken one, so the tag also shows that loading goes on
        // past a row it had to leave out.
        action(1, "addtag", R"({"tag":"kept"})", 2);
        std::shared_ptr<const Rewrites::Settings> settings;
        std::string log = loaded(settings);
        EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        ASSERT_EQ(settings->triggers().size(), 1u) << c.keyword;
        EXPECT_EQ(settings->triggers().front()->actions().size(), 1u) << c.keyword;
        auto m = message(R"({"recipient":"a@x.example"})");
        settings->simple(m);
        EXPECT_EQ(tags(m), R"(["kept"])");
    }
}

TEST_F(RewritesTest, TheFingerprintFollowsTriggerAndActionRows)
{
    trigger(1, 1, "tag", "'a'");
    action(1, "addtag", R"({"tag":"b"})");
    // `auto` makes a copy, which is needed because the settings returned by load() are gone at the
    // end of the statement.
    auto first = load()->fingerprint();
    EXPECT_EQ(first, load()->fingerprint()) << "equal rows";
    // One trigger row and one action row make 2. The second action added below makes it 3, while
    // the condition row leaves both the count and the value alone.
    EXPECT_EQ(first.count(), 2u);

    condition(1, "json-property-equals", R"({"property":"pool","value":"p"})");
    EXPECT_EQ(load()->fingerprint(), first) << "condition rows are not part of it";

    action(1, "unsetpool", "", 2);
    auto second = load()->fingerprint();
    EXPECT_FALSE(second == first) << "an action row";
    EXPECT_EQ(second.count(), 3u);

    // The number of rows stays at 3 here, so the difference has to come from the content of the
    // trigger row.
    exec("update rewrite_triggers set tag = 'c'");
    EXPECT_FALSE(load()->fingerprint() == second) << "a trigger row";
    exec("update rewrite_triggers set enabled = 0");
    // The two action rows are still in the table, but they drop out together with their disabled
    // trigger, which gives 0 and not 2.
    EXPECT_EQ(load()->fingerprint().count(), 0u) << "disabled triggers are not part of it";
}

// Stands in for the receiver of the domains and notes each name in the order in which it is
// called.
class Named : public Capacity::Recipients
{
public:
    // The text is copied, so the list stays valid after the rules are gone. utf8() is null for a
    // host name that could not be built, which a std::string cannot take; triggers with such a
    // domain are already left out at loading.
    void name(const Norvander::Dns::Hostname &domain) override { names.emplace_back(domain.utf8()); }
    Strings names;
};

TEST_F(RewritesTest, ActivationNamesTheDomainsOfTriggers)
{
    trigger(1, 1, "domain", "'b.example'");
    trigger(2, 2);
    // "a.example" comes after "b.example" in precedence, so the expected list shows that names
    // follow the triggers and are not sorted. Trigger 2 has no domain and adds no name.
    trigger(3, 3, "domain", "'a.example'");
    Named named;
    load()->activate(&named);
    EXPECT_EQ(named.names, (Strings{"b.example", "a.example"}));
}

// Trigger 1 is applied in the simple pass and trigger 2, with its domain and subject, in the
// complex one. Together they take a regex, a patch and several actions through the shared rules
// while other threads use the same objects.
TEST_F(RewritesTest, OneSetOfRulesOnFourThreads)
{
    trigger(1, 1, "tag", "'news'");
    condition(1, "json-property-matches", R"({"property":"meta.list","pattern":"week.*","pattern-type":"regex"})");
    action(1, "addtag", R"({"tag":"weekly"})");
    action(1, "setpool", R"({"pool":"five"})", 2);
    action(1, "smarthost", R"({"hostname":"relay.example","port":2525})", 3);
    trigger(2, 2, "domain", "'x.example'");
    condition(2, "subject-contains", R"({"value":"Hello"})");
    action(2, "patchjson", R"({"patch":[{"op":"add","path":"/seen-by","value":{"rule":2}}]})");
    auto settings = load();
    // Trigger 1 gives the message a smarthost before the complex pass starts. With x.example in
    // the group, trigger 2 can match by the group and does not rest on the recipient's own domain.
    Hostnames group{Norvander::Dns::Hostname("x.example")};

    std::vector<std::thread> threads;
    // Each thread counts in its own element and the vector keeps its size, so no lock is needed. A
    // single shared counter would need one.
    std::vector<int> right(4, 0);
    // The thread number is captured by value because the loop changes `t` while earlier threads
    // are still running; the rest is captured by reference.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 200; ++i)
                {
                    // Each round builds its own message, since the passes change it. The rules and
                    // the group are only read.
                    auto m = message(R"({"recipient":"a@x.example","tags":["news"],"meta":{"list":"Weekly"},
                                     "extracted":{"subject":"Hello"}})");
                    settings->simple(m);
                    settings->complex(m, group);
                    // A round counts only if the effects of both triggers are present: the tag,
                    // pool and port from the first, and the patched member from the second.
                    if (tags(m) == R"(["news","weekly"])" && m->record.value()["pool"].str() == "five" &&
                        m->smarthost.port() == 2525 && m->record.value()["seen-by"]["rule"].numeric() == 2)
                        ++right[t];
                }
            });
    // All threads must be joined before the counts are read, and before the locals they use by
    // reference go out of scope.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(right, (std::vector<int>{200, 200, 200, 200}));
}

// A text that starts with a slash is a JSON pointer; otherwise it is split at the dots, if the
// flag allows that form.
TEST(JsonPath, PointerAndDottedForms)
{
    // The slash takes priority over the dot: "/a.b" is one part named "a.b", while "a.b" gives
    // two. An empty text and "/" both give a single empty part.
    struct Case
    {
        const char *text;
        bool dotted;
        Strings tokens;
    } cases[] = {
        {"/a/b", true, {"a", "b"}}, {"a.b", true, {"a", "b"}}, {"", true, {""}},
        {"/", false, {""}},         {"a", true, {"a"}},        {"/a.b", true, {"a.b"}},
    };
    for (const Case &c : cases)
    {
        Email::JsonPath path(c.text, c.dotted);
        Strings tokens;
        for (const auto &part : path.pointer().parts())
            tokens.push_back(part.token());
        EXPECT_EQ(tokens, c.tokens) << c.text;
    }
    // Without the dotted form a text has to start with a slash, so "a.b" is refused with an
    // exception.
    EXPECT_THROW(Email::JsonPath("a.b", false), std::runtime_error);
}

} // namespace
