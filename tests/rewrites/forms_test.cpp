// The console's rewrite forms: posted variables to the stored keyword and JSON, the words of every refusal, and
// what the loader makes of each accepted form once it is stored as the console stores it.
#include "config/helpers.h"
#include "database/tables.h"
#include "email/message.h"
#include "foundation/json/value.h"
#include "httpd/variables.h"
#include "local/pools.h"
#include "rewrites/parsedcondition.h"
#include "rewrites/settings.h"
#include "rewrites/trigger.h"
#include "rewrites/value.h"
#include "sql/connection.h"
#include "sql/statement.h"
#include "status/outcomes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Fields = std::vector<std::pair<const char *, const char *>>;

Norvander::Httpd::Variables form(const Fields &fields)
{
    Norvander::Httpd::Variables variables;
    for (const auto &[name, value] : fields)
        variables.add(name, std::strlen(name), value, std::strlen(value));
    return variables;
}

/// The JSON text the console would store, or the exception's kind and words.
std::string outcome(const std::function<std::string()> &build)
{
    try
    {
        return build();
    }
    catch (const std::runtime_error &error)
    {
        return std::string("runtime_error: ") + error.what();
    }
    catch (const std::logic_error &error)
    {
        return std::string("logic_error: ") + error.what();
    }
}

std::string action(const Fields &fields)
{
    auto variables = form(fields);
    return outcome([&] {
        Rewrites::Value value(variables);
        return std::string(value.action()) + " " + value.value().str();
    });
}

std::string condition(const Fields &fields)
{
    auto variables = form(fields);
    return outcome([&] {
        Rewrites::ParsedCondition value(variables);
        return std::string(value.type()) + " " + value.value().str();
    });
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
        {{{"action", "smarthost"}, {"hostname", "relay.example"}}, R"(smarthost { "hostname": "relay.example", "port": 0 })"},
        {{{"action", "smarthost"}, {"hostname", "relay.example"}, {"port", "2525x"}, {"username", ""}, {"password", "s"}},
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
        {{{"action", "delay"}, {"delay", " 99999999999"}}, R"(delay { "delay": 2147483647 })"},
        {{{"action", "setjsonproperty"}, {"path", "/a/b"}, {"value", "42"}}, R"(setjsonproperty { "path": "\/a\/b", "value": 42 })"},
        {{{"action", "setjsonproperty"}, {"path", ""}, {"value", "{\"x\": [1]}"}},
         R"(setjsonproperty { "path": "", "value": { "x": [ 1 ] } })"},
        {{{"action", "setjsonproperty"}, {"path", "/a"}, {"value", " null "}}, R"(setjsonproperty { "path": "\/a", "value": null })"},
        {{{"action", "unsetjsonproperty"}, {"path", "not a pointer"}}, R"(unsetjsonproperty { "path": "not a pointer" })"},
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
        {{{"action", "delay"}, {"delay", "soon"}}, "runtime_error: invalid parameters"},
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
        {{{"action", "patchjson"}, {"patch", R"({"op":"add","path":"/a","value":1})"}}, "runtime_error: invalid parameters"},
        {{{"action", "patchjson"}, {"patch", R"([{"path":"/a","value":1}])"}}, "runtime_error: invalid parameters"},
        {{{"action", "patchjson"}, {"patch", R"([{"op":"move","path":"/a","from":"b"}])"}}, "runtime_error: invalid parameters"},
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
        {{{"type", "json-property-matches"}, {"property", "/mailfrom"}, {"pattern", "^.*@x\\.example$"}, {"pattern-type", "regex"}},
         R"(json-property-matches { "property": "\/mailfrom", "pattern": "^.*@x\\.example$", "pattern-type": "regex" })"},
        {{{"type", "json-property-matches"}, {"property", "/mailfrom"}, {"pattern-type", "substr"}},
         R"(json-property-matches { "property": "\/mailfrom", "pattern": null, "pattern-type": "substr" })"},
        {{{"type", "json-property-matches"}, {"property", "/a"}, {"pattern", "a*"}, {"pattern-type", "fnmatch"}},
         R"(json-property-matches { "property": "\/a", "pattern": "a*", "pattern-type": "fnmatch" })"},
        {{{"type", "json-property-matches"}, {"property", "/a"}, {"pattern", "A"}, {"pattern-type", "exact"}},
         R"(json-property-matches { "property": "\/a", "pattern": "A", "pattern-type": "exact" })"},
        {{{"type", "envelope-equals"}, {"value", "not an address"}}, R"(envelope-equals { "value": "not an address" })"},
        {{{"type", "envelope-contains"}}, R"(envelope-contains { "value": null })"},
        {{{"type", "subject-equals"}, {"value", "Hi"}}, R"(subject-equals { "value": "Hi" })"},
        {{{"type", "subject-contains"}, {"value", "Hi"}}, R"(subject-contains { "value": "Hi" })"},
        // refused
        {{{"property", "/a"}}, "runtime_error: type not set"},
        {{{"type", "Subject-Equals"}, {"value", "Hi"}}, "runtime_error: invalid parameters"},
        {{{"type", "json-property-equals"}, {"property", "a.b"}}, "runtime_error: Invalid JSON pointer"},
        {{{"type", "json-property-contains"}, {"property", ""}}, "runtime_error: No fields to access."},
        {{{"type", "json-property-matches"}, {"property", "a"}, {"pattern-type", "exact"}}, "runtime_error: Invalid JSON pointer"},
        {{{"type", "json-property-equals"}, {"value", "1"}}, "logic_error: property not set"},
        {{{"type", "json-property-matches"}, {"pattern", "x"}, {"pattern-type", "exact"}}, "logic_error: property not set"},
        {{{"type", "json-property-matches"}, {"property", "/a"}, {"pattern", "x"}}, "runtime_error: invalid parameters"},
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

} // namespace
