// The console's rewrite forms: posted variables to the stored keyword and JSON, the words of every refusal, and
// what the loader makes of each accepted form once it is stored as the console stores it.
#include "config/helpers.h"
#include "database/tables.h"
#include "email/message.h"
#include "foundation/json/value.h"
#include "foundation/logging/stream.h"
#include "global/log.h"
#include "local/pools.h"
#include "rewrites/parsedcondition.h"
#include "rewrites/settings.h"
#include "rewrites/trigger.h"
#include "rewrites/value.h"
#include "sql/connection.h"
#include "sql/statement.h"
#include "status/outcomes.h"
#include "web/form/posted.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using WebTest::Fields;
using WebTest::form;

std::string action(const Fields &fields)
{
    return WebTest::stored<Rewrites::Value>(fields, &Rewrites::Value::action);
}

std::string condition(const Fields &fields)
{
    return WebTest::stored<Rewrites::ParsedCondition>(fields, &Rewrites::ParsedCondition::type);
}

struct Case
{
    Fields fields;
    const char *expected;
};

TEST(RewriteForms, Actions)
{
    const Case cases[] = {
        {{{"action", "addip"}, {"ipaddress", "192.0.2.1"}}, R"(addip { "ipaddress": "192.0.2.1" })"},
        {{{"action", "addip"}}, R"(addip { "ipaddress": null })"},
        {{{"action", "setip"}, {"ipaddress", "192.0.2.2"}}, R"(setip { "ipaddress": "192.0.2.2" })"},
        {{{"action", "removeip"}, {"iprange", "198.51.100.0/24"}}, R"(removeip { "iprange": "198.51.100.0\/24" })"},
        {{{"action", "smarthost"}, {"hostname", "relay.example"}},
         R"(smarthost { "hostname": "relay.example", "port": 0 })"},
        {{{"action", "smarthost"},
          {"hostname", "relay.example"},
          {"port", "2525"},
          {"username", ""},
          {"password", "s"}},
         R"(smarthost { "hostname": "relay.example", "port": 2525, "password": "s" })"},
        {{{"action", "smarthost"}, {"port", "25"}, {"username", "u"}, {"password", ""}},
         R"(smarthost { "hostname": null, "port": 25, "username": "u" })"},
        {{{"action", "setpool"}, {"pool", "main_pool-2"}}, R"(setpool { "pool": "main_pool-2" })"},
        {{{"action", "unsetpool"}, {"pool", "x"}}, "unsetpool { }"},
        {{{"action", "addtag"}, {"tag", "news"}}, R"(addtag { "tag": "news" })"},
        {{{"action", "addtag"}, {"tag", ""}}, R"(addtag { "tag": "" })"},
        {{{"action", "removetag"}, {"tag", "news"}}, R"(removetag { "tag": "news" })"},
        {{{"action", "fail"}}, "fail { }"},
        {{{"action", "delay"}, {"delay", "30s"}}, R"(delay { "delay": 30 })"},
        {{{"action", "setjsonproperty"}, {"path", "/a/b"}, {"value", "42"}},
         R"(setjsonproperty { "path": "\/a\/b", "value": 42 })"},
        {{{"action", "setjsonproperty"}, {"path", ""}, {"value", "{\"x\": [1]}"}},
         R"(setjsonproperty { "path": "", "value": { "x": [ 1 ] } })"},
        {{{"action", "setjsonproperty"}, {"path", "/a"}, {"value", " null "}},
         R"(setjsonproperty { "path": "\/a", "value": null })"},
        {{{"action", "unsetjsonproperty"}, {"path", "not a pointer"}},
         R"(unsetjsonproperty { "path": "not a pointer" })"},
        {{{"action", "unsetjsonproperty"}}, R"(unsetjsonproperty { "path": null })"},
        {{{"action", "patchjson"}, {"patch", "[]"}}, R"(patchjson { "patch": [ ] })"},
        {{{"action", "patchjson"}, {"patch", R"([{"op":"add","path":"/a","value":1}])"}},
         R"(patchjson { "patch": [ { "op": "add", "path": "\/a", "value": 1 } ] })"},
        // refused
        {{{"ipaddress", "192.0.2.1"}}, "runtime_error: action not set"},
        {{{"action", "AddIp"}, {"ipaddress", "192.0.2.1"}}, "runtime_error: invalid parameters"},
        {{{"action", ""}}, "runtime_error: invalid parameters"},
        {{{"action", "addtag"}}, "runtime_error: invalid parameters"},
        {{{"action", "removetag"}}, "runtime_error: invalid parameters"},
        {{{"action", "delay"}, {"delay", "0"}}, "runtime_error: invalid parameters"},
        {{{"action", "delay"}, {"delay", "-5"}}, "runtime_error: invalid parameters"},
        {{{"action", "delay"}, {"delay", "soon"}}, "refused: delay must be a whole number"},
        {{{"action", "delay"}, {"delay", "30 s"}}, "refused: delay must be a whole number"},
        {{{"action", "delay"}, {"delay", "99999999999"}}, "refused: delay is out of range"},
        {{{"action", "smarthost"}, {"hostname", "relay.example"}, {"port", "2525x"}},
         "refused: port must be a whole number"},
        {{{"action", "delay"}}, "runtime_error: invalid parameters"},
        {{{"action", "setpool"}}, "runtime_error: invalid parameters"},
        {{{"action", "setpool"}, {"pool", ""}}, "runtime_error: invalid parameters"},
        {{{"action", "setpool"}, {"pool", "main pool"}}, "runtime_error: invalid parameters"},
        {{{"action", "setpool"}, {"pool", "main.pool"}}, "runtime_error: invalid parameters"},
        {{{"action", "setpool"}, {"pool", "p\xc3\xa4"}}, "runtime_error: invalid parameters"},
        {{{"action", "setjsonproperty"}, {"path", "a/b"}, {"value", "1"}}, "runtime_error: invalid parameters"},
        {{{"action", "setjsonproperty"}, {"path", "/a"}, {"value", "42 x"}}, "runtime_error: invalid parameters"},
        {{{"action", "setjsonproperty"}, {"path", "/a"}, {"value", "word"}}, "runtime_error: invalid parameters"},
        {{{"action", "setjsonproperty"}, {"path", "/a"}, {"value", ""}}, "runtime_error: invalid parameters"},
        {{{"action", "setjsonproperty"}, {"path", "/a"}, {"value", "[1"}}, "runtime_error: invalid parameters"},
        {{{"action", "setjsonproperty"}, {"value", "1"}}, "runtime_error: invalid parameters"},
        {{{"action", "setjsonproperty"}, {"path", "/a"}}, "runtime_error: invalid parameters"},
        {{{"action", "patchjson"}, {"patch", R"({"op":"add","path":"/a","value":1})"}},
         "runtime_error: invalid parameters"},
        {{{"action", "patchjson"}, {"patch", R"([{"path":"/a","value":1}])"}}, "runtime_error: invalid parameters"},
        {{{"action", "patchjson"}, {"patch", R"([{"op":"move","path":"/a","from":"b"}])"}},
         "runtime_error: invalid parameters"},
        {{{"action", "patchjson"}}, "runtime_error: invalid parameters"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(action(c.fields), c.expected) << c.fields.front().second;
}

TEST(RewriteForms, Conditions)
{
    const Case cases[] = {
        {{{"type", "json-property-equals"}, {"property", "/pool"}, {"value", "\"main\""}},
         R"(json-property-equals { "property": "\/pool", "value": "main" })"},
        {{{"type", "json-property-not-equals"}, {"property", "/a~1b"}, {"value", "3"}},
         R"(json-property-not-equals { "property": "\/a~1b", "value": 3 })"},
        {{{"type", "json-property-equals"}, {"property", "/"}, {"value", "main"}},
         R"(json-property-equals { "property": "\/", "value": null })"},
        {{{"type", "json-property-contains"}, {"property", "/tags"}, {"value", "\"news\""}},
         R"(json-property-contains { "property": "\/tags", "value": "news" })"},
        {{{"type", "json-property-not-contains"}, {"property", "/tags"}},
         R"(json-property-not-contains { "property": "\/tags", "value": null })"},
        {{{"type", "json-property-matches"},
          {"property", "/mailfrom"},
          {"pattern", "^.*@x\\.example$"},
          {"pattern-type", "regex"}},
         R"(json-property-matches { "property": "\/mailfrom", "pattern": "^.*@x\\.example$", "pattern-type": "regex" })"},
        {{{"type", "json-property-matches"}, {"property", "/mailfrom"}, {"pattern-type", "substr"}},
         R"(json-property-matches { "property": "\/mailfrom", "pattern": null, "pattern-type": "substr" })"},
        {{{"type", "json-property-matches"}, {"property", "/a"}, {"pattern", "a*"}, {"pattern-type", "fnmatch"}},
         R"(json-property-matches { "property": "\/a", "pattern": "a*", "pattern-type": "fnmatch" })"},
        {{{"type", "json-property-matches"}, {"property", "/a"}, {"pattern", "A"}, {"pattern-type", "exact"}},
         R"(json-property-matches { "property": "\/a", "pattern": "A", "pattern-type": "exact" })"},
        {{{"type", "envelope-equals"}, {"value", "not an address"}},
         R"(envelope-equals { "value": "not an address" })"},
        {{{"type", "envelope-contains"}}, R"(envelope-contains { "value": null })"},
        {{{"type", "subject-equals"}, {"value", "Hi"}}, R"(subject-equals { "value": "Hi" })"},
        {{{"type", "subject-contains"}, {"value", "Hi"}}, R"(subject-contains { "value": "Hi" })"},
        // refused
        {{{"property", "/a"}}, "runtime_error: type not set"},
        {{{"type", "Subject-Equals"}, {"value", "Hi"}}, "runtime_error: invalid parameters"},
        {{{"type", "json-property-equals"}, {"property", "a.b"}}, "runtime_error: Invalid JSON pointer"},
        {{{"type", "json-property-contains"}, {"property", ""}}, "runtime_error: No fields to access."},
        {{{"type", "json-property-matches"}, {"property", "a"}, {"pattern-type", "exact"}},
         "runtime_error: Invalid JSON pointer"},
        {{{"type", "json-property-equals"}, {"value", "1"}}, "logic_error: property not set"},
        {{{"type", "json-property-matches"}, {"pattern", "x"}, {"pattern-type", "exact"}},
         "logic_error: property not set"},
        {{{"type", "json-property-matches"}, {"property", "/a"}, {"pattern", "x"}},
         "runtime_error: invalid parameters"},
        {{{"type", "json-property-matches"}, {"property", "/a"}, {"pattern", "x"}, {"pattern-type", "Regex"}},
         "runtime_error: invalid parameters"},
        {{{"type", "json-property-matches"}, {"property", "/a"}, {"pattern", "x"}, {"pattern-type", "glob"}},
         "runtime_error: invalid parameters"},
        {{{"type", "json-property-matches"}, {"property", "/a"}, {"pattern", "(x"}, {"pattern-type", "regex"}},
         "runtime_error: invalid parameters"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(condition(c.fields), c.expected) << c.fields.front().second;
}

/// The forms stored as the console's handlers store them, then loaded as the settings loader does.
class RewriteFormsStored : public testing::Test
{
protected:
    void SetUp() override
    {
        config = build({"--server-id=7"});
        Database::Tables(config->database()).create();
        db = std::make_unique<Norvander::Sql::Connection>(config->database().dsn());
    }

    void run(const std::string &text, const std::vector<std::string> &values)
    {
        Norvander::Sql::Statement statement(db.get(), text);
        for (const auto &value : values)
            statement << value;
        ASSERT_TRUE(statement.execute()) << text;
    }

    /// One enabled trigger, with the posted action or condition (and then an action that tags the message).
    void store(const Fields &action, const Fields &condition = {})
    {
        for (const char *table : {"rewrite_triggers", "rewrite_conditions", "rewrite_actions"})
            run(std::string("delete from ") + table, {});
        run("insert into rewrite_triggers (id, precedence, enabled) values (1, 1, 1)", {});
        auto insert = [&](const Fields &fields)
        {
            auto variables = form(fields);
            Rewrites::Value value(variables);
            run("insert into rewrite_actions (trigger_id, action, value, begin, until, precedence) values "
                "(1, ?, ?, 0, 0, ?)",
                {value.action(), value.value().str(), std::to_string(std::time(nullptr))});
        };
        if (condition.empty())
        {
            insert(action);
            return;
        }
        auto variables = form(condition);
        Rewrites::ParsedCondition parsed(variables);
        run("insert into rewrite_conditions (trigger_id, type, value) values (1, ?, ?)",
            {parsed.type(), parsed.value().str()});
        insert({{"action", "addtag"}, {"tag", "hit"}});
    }

    /// The rules, and what loading them wrote to the application log.
    std::shared_ptr<const Rewrites::Settings> load(std::string &log)
    {
        std::ostringstream lines;
        std::shared_ptr<const Rewrites::Settings> settings;
        {
            Norvander::Logging::Stream stream(Global::log, lines);
            Local::Pools pools(*db);
            settings = std::make_shared<const Rewrites::Settings>(db.get(), pools);
            Global::log.flush();
        }
        log = lines.str();
        return settings;
    }

    std::shared_ptr<Email::Message> message(const char *record)
    {
        return std::make_shared<Email::Message>(&outcomes, config->rabbit(), config->email(), 1704164645.0,
                                                Norvander::JSON::parse(record), 1, 0);
    }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    std::unique_ptr<Norvander::Sql::Connection> db;
    Tests::Outcomes outcomes;
};

/// A member of the record after the action, "none" when missing; "smarthost" and "ips" are the message's own.
std::string member(const std::shared_ptr<Email::Message> &message, const char *name)
{
    if (std::strcmp(name, "smarthost") == 0) return message->smarthost.value().str();
    if (std::strcmp(name, "ips") == 0) return message->ips.json().str();
    auto value = message->record.value()[name];
    return value.type() == fjson_type_null ? "none" : value.str();
}

TEST_F(RewriteFormsStored, EachActionLoadsAsTheKindItNames)
{
    struct Stored
    {
        Fields fields;
        const char *record;
        const char *member;
        bool result;
        const char *expected;
    } cases[] = {
        {{{"action", "addip"}, {"ipaddress", "192.0.2.1"}}, R"({"ips":[]})", "ips", false, R"([ "192.0.2.1" ])"},
        {{{"action", "setip"}, {"ipaddress", "192.0.2.2"}},
         R"({"ips":["192.0.2.9"]})",
         "ips",
         false,
         R"([ "192.0.2.2" ])"},
        {{{"action", "removeip"}, {"iprange", "198.51.100.0/24"}},
         R"({"ips":["198.51.100.1","192.0.2.1"]})",
         "ips",
         false,
         R"([ "192.0.2.1" ])"},
        {{{"action", "smarthost"},
          {"hostname", "relay.example"},
          {"port", "2525"},
          {"username", "u"},
          {"password", "s"}},
         "{}",
         "smarthost",
         false,
         R"({ "hostname": "relay.example", "port": 2525, "username": "u", "password": "s" })"},
        {{{"action", "setpool"}, {"pool", "main_pool-2"}}, "{}", "pool", false, "main_pool-2"},
        {{{"action", "unsetpool"}}, R"({"pool":"five"})", "pool", false, "none"},
        {{{"action", "addtag"}, {"tag", "news"}}, "{}", "tags", false, R"([ "news" ])"},
        {{{"action", "removetag"}, {"tag", "news"}}, R"({"tags":["news","x"]})", "tags", false, R"([ "x" ])"},
        {{{"action", "fail"}}, "{}", "pool", true, "none"},
        {{{"action", "delay"}, {"delay", "30s"}}, "{}", "pool", true, "none"},
        {{{"action", "setjsonproperty"}, {"path", "/a/b"}, {"value", "42"}}, "{}", "a", false, R"({ "b": 42 })"},
        {{{"action", "unsetjsonproperty"}, {"path", "/a"}}, R"({"a":1,"b":2})", "a", false, "none"},
        {{{"action", "patchjson"}, {"patch", R"([{"op":"add","path":"/a","value":1}])"}}, "{}", "a", false, "1"},
    };
    for (const Stored &c : cases)
    {
        const char *keyword = c.fields.front().second;
        store(c.fields);
        std::string log;
        auto settings = load(log);
        EXPECT_EQ(log, "") << keyword;
        ASSERT_EQ(settings->triggers().size(), 1u) << keyword;
        const auto &actions = settings->triggers().front()->actions();
        ASSERT_EQ(actions.size(), 1u) << keyword;
        auto m = message(c.record);
        EXPECT_EQ(actions.front()->apply(m), c.result) << keyword;
        EXPECT_EQ(member(m, c.member), c.expected) << keyword;
        if (std::strcmp(keyword, "delay") == 0)
        {
            auto delay = std::dynamic_pointer_cast<const Rewrites::DelayAction>(actions.front());
            ASSERT_TRUE(delay);
            EXPECT_EQ(delay->delay(), 30);
        }
    }

    // what the form passes unchecked, the loader drops with its warning
    for (const auto &[fields, warning] : std::vector<std::pair<Fields, std::string>>{
             {{{"action", "addip"}, {"ipaddress", "mail.example.org"}}, "rewrite action of type \"addip\""},
             {{{"action", "unsetjsonproperty"}, {"path", "a/b"}},
              "rewrite action of type \"unsetjsonproperty\": Invalid JSON pointer"}})
    {
        store(fields);
        std::string log;
        auto settings = load(log);
        EXPECT_NE(log.find("Failed to construct " + warning), std::string::npos) << log;
        ASSERT_EQ(settings->triggers().size(), 1u);
        EXPECT_TRUE(settings->triggers().front()->actions().empty());
    }
}

TEST_F(RewriteFormsStored, EachConditionLoadsAndTestsWhatItNames)
{
    struct Stored
    {
        Fields fields;
        const char *matching;
        const char *other;
    } cases[] = {
        {{{"type", "json-property-equals"}, {"property", "/pool"}, {"value", "\"main\""}},
         R"({"pool":"main"})",
         R"({"pool":"Main"})"},
        {{{"type", "json-property-not-equals"}, {"property", "/pool"}, {"value", "\"main\""}},
         R"({"pool":"x"})",
         R"({"pool":"main"})"},
        {{{"type", "json-property-equals"}, {"property", "/a~1b"}, {"value", "3"}}, R"({"a/b":3})", R"({"a":{"b":3}})"},
        {{{"type", "json-property-contains"}, {"property", "/tags"}, {"value", "\"news\""}},
         R"({"tags":["news"]})",
         R"({"tags":["old"]})"},
        {{{"type", "json-property-not-contains"}, {"property", "/tags"}, {"value", "\"news\""}},
         R"({"tags":[]})",
         R"({"tags":["news"]})"},
        {{{"type", "json-property-matches"},
          {"property", "/mailfrom"},
          {"pattern", ".*@X\\.example"},
          {"pattern-type", "regex"}},
         R"({"mailfrom":"a@x.example"})",
         R"({"mailfrom":"a@y.example"})"},
        {{{"type", "json-property-matches"}, {"property", "/mailfrom"}, {"pattern", "a*"}, {"pattern-type", "fnmatch"}},
         R"({"mailfrom":"ab"})",
         R"({"mailfrom":"ba"})"},
        {{{"type", "json-property-matches"}, {"property", "/mailfrom"}, {"pattern", "b"}, {"pattern-type", "substr"}},
         R"({"mailfrom":"abc"})",
         R"({"mailfrom":"ac"})"},
        {{{"type", "json-property-matches"}, {"property", "/mailfrom"}, {"pattern", "ab"}, {"pattern-type", "exact"}},
         R"({"mailfrom":"ab"})",
         R"({"mailfrom":"abc"})"},
        {{{"type", "subject-equals"}, {"value", "Hi"}},
         R"({"extracted":{"subject":"Hi"}})",
         R"({"extracted":{"subject":"hi"}})"},
        {{{"type", "subject-contains"}, {"value", "Hi"}},
         R"({"extracted":{"subject":"Oh Hi"}})",
         R"({"extracted":{"subject":"Oh"}})"},
        {{{"type", "envelope-contains"}, {"value", "x.example"}}, nullptr, nullptr},
        {{{"type", "envelope-equals"}, {"value", "a@x.example"}}, nullptr, nullptr},
    };
    for (const Stored &c : cases)
    {
        const char *type = c.fields.front().second;
        store({}, c.fields);
        std::string log;
        auto settings = load(log);
        EXPECT_EQ(log, "") << type;
        ASSERT_EQ(settings->triggers().size(), 1u) << type;
        const auto &trigger = *settings->triggers().front();
        ASSERT_EQ(trigger.conditions().size(), 1u) << type;
        if (c.matching == nullptr) continue;
        EXPECT_TRUE(trigger.conditions().matches(message(c.matching))) << type;
        EXPECT_FALSE(trigger.conditions().matches(message(c.other))) << type;
    }

    // an envelope the form does not check takes its trigger out, with the loader's warning
    store({}, {{"type", "envelope-equals"}, {"value", "not an address"}});
    std::string log;
    auto settings = load(log);
    EXPECT_NE(log.find("Failed to construct rewrite condition of type \"envelope-equals\""), std::string::npos) << log;
    EXPECT_TRUE(settings->triggers().empty());
}

} // namespace
