// The console's response-action form: posted variables to the stored keyword and
// JSON, the words and kind of every refusal, and what the loader makes of each
// accepted form once it is stored as the console stores it.
#include "responses/rules.h"

#include "dns/ipaddress.h"
#include "responses/value.h"
#include "web/form/posted.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ResponsesTest
{
namespace
{

using WebTest::Fields;

std::string posted(const Fields &fields)
{
    return WebTest::stored<Responses::Value>(fields, &Responses::Value::action);
}

struct Case
{
    Fields fields;
    const char *expected;
};

TEST(ResponseForms, EveryKeyword)
{
    const Case cases[] = {
        {{{"action", "setresultproperty"}, {"property", "/individual"}, {"value", "true"}},
         R"(setresultproperty { "property": "\/individual", "value": true })"},
        {{{"action", "setresultproperty"}, {"property", "/a~1b/0"}, {"value", "word"}},
         R"(setresultproperty { "property": "\/a~1b\/0", "value": null })"},
        {{{"action", "unsetresultproperty"}, {"property", "/code"}}, R"(unsetresultproperty { "property": "\/code" })"},
        {{{"action", "setproperty"}, {"property", "/x/12"}, {"value", "\"y\""}},
         R"(setproperty { "property": "\/x\/12", "value": "y" })"},
        {{{"action", "setproperty"}, {"property", "/x"}}, R"(setproperty { "property": "\/x", "value": null })"},
        {{{"action", "unsetproperty"}, {"property", "/"}}, R"(unsetproperty { "property": "\/" })"},
        {{{"action", "patch"}, {"patch", "[]"}}, R"(patch { "patch": [ ] })"},
        {{{"action", "patchresult"}, {"patch", R"([{"op":"remove","path":"/code"}])"}},
         R"(patchresult { "patch": [ { "op": "remove", "path": "\/code" } ] })"},
        {{{"action", "addip"}}, R"(addip { "ipaddress": null })"},
        {{{"action", "addip"}, {"ipaddress", "mail.example.org"}}, R"(addip { "ipaddress": "mail.example.org" })"},
        {{{"action", "removeip"}, {"iprange", "192.0.2.0/24"}}, R"(removeip { "iprange": "192.0.2.0\/24" })"},
        {{{"action", "addtag"}}, R"(addtag { "tag": null })"},
        {{{"action", "removetag"}, {"tag", "x"}}, R"(removetag { "tag": "x" })"},
        {{{"action", "retry"}, {"delay", "60"}},
         R"(retry { "individual": false, "delay": 60, "bind_source_ip": false, "bind_target_ip": false })"},
        {{{"action", "retry"}, {"delay", "1.9"}, {"individual", "1"}, {"bind_source_ip", "true"}, {"bind_target_ip", "\"\""}},
         R"(retry { "individual": true, "delay": 1, "bind_source_ip": true, "bind_target_ip": true })"},
        {{{"action", "retry"}, {"delay", "\"90\""}, {"individual", "\"no\""}, {"bind_source_ip", "0.5"}, {"bind_target_ip", "yes"}},
         R"(retry { "individual": true, "delay": 90, "bind_source_ip": false, "bind_target_ip": false })"},
        {{{"action", "retry"}, {"delay", "true"}, {"individual", "false"}, {"bind_source_ip", "[1]"}, {"bind_target_ip", "-2"}},
         R"(retry { "individual": false, "delay": 1, "bind_source_ip": false, "bind_target_ip": true })"},
        {{{"action", "retry"}, {"delay", "1e12"}},
         R"(retry { "individual": false, "delay": 2147483647, "bind_source_ip": false, "bind_target_ip": false })"},
        {{{"action", "fail"}, {"code", "550"}}, "fail { }"},
        {{{"action", "setpool"}, {"pool", "main_pool-2"}}, R"(setpool { "pool": "main_pool-2" })"},
        {{{"action", "unsetpool"}}, "unsetpool { }"},
        {{{"action", "composite"}, {"ids", "[3, 7]"}}, R"(composite { "ids": [ 3, 7 ] })"},
        {{{"action", "composite"}, {"ids", "[]"}}, R"(composite { "ids": [ ] })"},
        {{{"action", "addsuppression"}, {"code", "550"}, {"description", "gone"}},
         R"(addsuppression { "code": "550", "extended": null, "description": "gone" })"},
        {{{"action", "addsuppression"}}, R"(addsuppression { "code": null, "extended": null, "description": null })"},
        {{{"action", "pause"}, {"expire", "60"}, {"cluster", "maybe"}, {"target", "off"}, {"source", "YES"}},
         R"(pause { "source": "YES", "target": "off", "cluster": "maybe", "expire": "60" })"},
        {{{"action", "pause"}, {"source", "YES"}},
         R"(pause { "source": "YES", "target": null, "cluster": null, "expire": null })"},
        {{{"action", "pause"}, {"target", "2"}, {"expire", "0"}},
         R"(pause { "source": null, "target": "2", "cluster": null, "expire": "0" })"},
        // refused
        {{{"tag", "x"}}, "runtime_error: action not set"},
        {{{"action", "Retry"}, {"delay", "60"}}, "runtime_error: invalid parameters"},
        {{{"action", "setproperty"}, {"property", "tags"}}, "runtime_error: Invalid JSON pointer"},
        {{{"action", "setproperty"}, {"property", ""}}, "runtime_error: No fields to access."},
        {{{"action", "unsetresultproperty"}, {"property", "a.b"}}, "runtime_error: Invalid JSON pointer"},
        {{{"action", "setproperty"}}, "logic_error: property not set"},
        {{{"action", "unsetproperty"}}, "logic_error: property not set"},
        {{{"action", "setresultproperty"}, {"property", "/"}, {"value", "1"}}, "runtime_error: first field must be a member name"},
        {{{"action", "setresultproperty"}, {"property", "/0"}, {"value", "1"}}, "runtime_error: first field must be a member name"},
        {{{"action", "setproperty"}, {"property", "/-"}, {"value", "1"}}, "runtime_error: first field must be a member name"},
        {{{"action", "setproperty"}, {"property", "/12/a"}, {"value", "1"}}, "runtime_error: first field must be a member name"},
        {{{"action", "patch"}, {"patch", "[{\"op\":\"jump\",\"path\":\"/a\"}]"}}, "runtime_error: invalid parameters"},
        {{{"action", "patchresult"}, {"patch", R"({"op":"remove","path":"/code"})"}}, "runtime_error: invalid parameters"},
        {{{"action", "patch"}}, "runtime_error: invalid parameters"},
        {{{"action", "retry"}, {"delay", "0.5"}}, "runtime_error: delay cannot be negative"},
        {{{"action", "retry"}, {"delay", "0"}}, "runtime_error: delay cannot be negative"},
        {{{"action", "retry"}, {"delay", "-1"}}, "runtime_error: delay cannot be negative"},
        {{{"action", "retry"}, {"delay", "false"}}, "runtime_error: delay cannot be negative"},
        {{{"action", "retry"}, {"delay", "soon"}}, "runtime_error: delay cannot be negative"},
        {{{"action", "retry"}, {"delay", "{\"s\": 5}"}}, "runtime_error: delay cannot be negative"},
        {{{"action", "retry"}}, "runtime_error: delay cannot be negative"},
        {{{"action", "setpool"}}, "runtime_error: invalid parameters"},
        {{{"action", "setpool"}, {"pool", "main pool"}}, "runtime_error: invalid parameters"},
        {{{"action", "setpool"}, {"pool", "main.pool"}}, "runtime_error: invalid parameters"},
        {{{"action", "setpool"}, {"pool", "p\xc3\xa4"}}, "runtime_error: invalid parameters"},
        {{{"action", "composite"}, {"ids", "3"}}, "runtime_error: ids are not valid"},
        {{{"action", "composite"}, {"ids", "[3"}}, "runtime_error: ids are not valid"},
        {{{"action", "composite"}}, "runtime_error: ids are not valid"},
        {{{"action", "composite"}, {"ids", "[\"3\"]"}}, "runtime_error: array must have purely numeric contents"},
        {{{"action", "composite"}, {"ids", "[1.5]"}}, "runtime_error: array must have purely numeric contents"},
        {{{"action", "composite"}, {"ids", "[1, null]"}}, "runtime_error: array must have purely numeric contents"},
        {{{"action", "pause"}, {"source", "0"}, {"target", "off"}}, "runtime_error: Source and target cannot both be false"},
        {{{"action", "pause"}, {"expire", "60"}}, "runtime_error: Source and target cannot both be false"},
        {{{"action", "pause"}, {"source", "on"}, {"expire", "-1"}}, "runtime_error: Expire cannot be negative"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(posted(c.fields), c.expected) << c.fields.front().second;
}

} // namespace
} // namespace ResponsesTest
