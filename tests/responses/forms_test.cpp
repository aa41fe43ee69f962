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

// Posted form variables go through Responses::Value, and the resulting keyword and JSON, or the
// refusal, are compared as one string. That first half needs no stored rules. The second half
// takes accepted forms further: it stores their keyword and JSON as actions, loads them, walks
// them for one answer and checks the message and the failure's result afterwards. Together they
// show where the form and the loader draw different lines, since a form can be accepted and still
// give no action.
std::string posted(const Fields &fields)
{
    // Success gives the keyword, a space and the JSON, as in "fail { }". A refusal gives the kind
    // of exception and its words, as in "logic_error: property not set", so a changed exception
    // type fails a row just as changed words do.
    return WebTest::stored<Responses::Value>(fields, &Responses::Value::action);
}

struct Case
{
    // A variable left out differs from one posted empty: without property the refusal is a
    // logic_error, while an empty property is a runtime_error about having no fields.
    Fields fields;
    const char *expected;
};

// The value, delay and flag variables are read as JSON. Unquoted word is not JSON and becomes
// null, while "y" in quotes becomes text. A delay loses its fraction, so 1.9 gives 1 and 0.5 gives
// 0, which is refused; 1e12 is capped at 2147483647. For the flags of a retry, a number counts
// after its fraction is dropped, so 0.5 is false and -2 is true. A JSON string is true even when
// it is empty or says "no", whereas a bare yes is not JSON and is false.
TEST(ResponseForms, EveryKeyword)
{
    // Properties must be JSON pointers here, so "a.b" is refused although the loader takes dotted
    // paths. The ban on an empty, numeric or dash first field holds for setting; unsetproperty
    // accepts "/". The pause values stay the posted text, but source or target must read as true,
    // which "YES" and "2" do and "0" and "off" do not. An expire of 0 passes, -1 does not. The ids
    // of a composite must be a JSON array of whole numbers, possibly empty, and keep their order.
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
        {{{"action", "retry"},
          {"delay", "1.9"},
          {"individual", "1"},
          {"bind_source_ip", "true"},
          {"bind_target_ip", "\"\""}},
         R"(retry { "individual": true, "delay": 1, "bind_source_ip": true, "bind_target_ip": true })"},
        {{{"action", "retry"},
          {"delay", "\"90\""},
          {"individual", "\"no\""},
          {"bind_source_ip", "0.5"},
          {"bind_target_ip", "yes"}},
         R"(retry { "individual": true, "delay": 90, "bind_source_ip": false, "bind_target_ip": false })"},
        {{{"action", "retry"},
          {"delay", "true"},
          {"individual", "false"},
          {"bind_source_ip", "[1]"},
          {"bind_target_ip", "-2"}},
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
        {{{"action", "setresultproperty"}, {"property", "/"}, {"value", "1"}},
         "runtime_error: first field must be a member name"},
        {{{"action", "setresultproperty"}, {"property", "/0"}, {"value", "1"}},
         "runtime_error: first field must be a member name"},
        {{{"action", "setproperty"}, {"property", "/-"}, {"value", "1"}},
         "runtime_error: first field must be a member name"},
        {{{"action", "setproperty"}, {"property", "/12/a"}, {"value", "1"}},
         "runtime_error: first field must be a member name"},
        {{{"action", "patch"}, {"patch", "[{\"op\":\"jump\",\"path\":\"/a\"}]"}}, "runtime_error: invalid parameters"},
        {{{"action", "patchresult"}, {"patch", R"({"op":"remove","path":"/code"})"}},
         "runtime_error: invalid parameters"},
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
        {{{"action", "pause"}, {"source", "0"}, {"target", "off"}},
         "runtime_error: Source and target cannot both be false"},
        {{{"action", "pause"}, {"expire", "60"}}, "runtime_error: Source and target cannot both be false"},
        {{{"action", "pause"}, {"source", "on"}, {"expire", "-1"}}, "runtime_error: Expire cannot be negative"},
    };
    // The first variable's value labels a failing row. That is the keyword, except in the row
    // without an action, which shows up as x.
    for (const Case &c : cases)
        EXPECT_EQ(posted(c.fields), c.expected) << c.fields.front().second;
}

// Stores what Responses::Value made of each form rather than hand-written JSON, so the loader is
// tested on the form's own output.
class ResponseFormsStored : public Rules
{
protected:
    /// Each form as the console stores it, as action 1, 2, ...; one pattern that matches every answer runs action 1.
    std::shared_ptr<const Responses::Settings> store(const std::vector<Fields> &forms)
    {
        // Ids start at 1 on every call, so the rows of an earlier call must go first.
        clear();
        pattern({.id = 1});
        unsigned id = 1;
        for (const Fields &fields : forms)
        {
            auto variables = WebTest::form(fields);
            // A refused form throws instead of giving a value, so the forms passed in must be ones
            // that the form check accepts.
            Responses::Value value(variables);
            action(id++, value.action(), value.value().str().c_str(), "posted");
        }
        // The pattern is linked to action 1 alone. Further forms run only when that action names
        // them, as a composite does with its ids.
        link(1, 1);
        return load();
    }
};

TEST_F(ResponseFormsStored, LoadAsTheActionsTheyName)
{
    // The time is the base for the retry row, where 300 seconds lead to 10:05:00. The two
    // addresses are what its bindings copy, and the code is there for the result edits to remove
    // or replace.
    const char *failure = R"({"time": "2026-12-27 10:00:00", "from": "192.0.2.1", "to": "198.51.100.7", "code": 550})";
    struct Stored
    {
        // The first form is the one under test. The composite row adds two more, which become
        // actions 2 and 3; its ids [3, 2] run them in that order, so tag b comes before a.
        std::vector<Fields> forms;
        // The record's own keys come before the nextattempt that the Subject adds, and keys set by
        // an action come after it. The expected texts depend on this order.
        const char *record;
        const char *message; // after the walk of the message that got the answer
        const char *result;  // null: the failure unchanged
    } cases[] = {
        {{{{"action", "setresultproperty"}, {"property", "/individual"}, {"value", "true"}}},
         "{}",
         R"({ "nextattempt": { } })",
         R"({ "time": "2026-12-27 10:00:00", "from": "192.0.2.1", "to": "198.51.100.7", "code": 550, "individual": true })"},
        {{{{"action", "unsetresultproperty"}, {"property", "/code"}}},
         "{}",
         R"({ "nextattempt": { } })",
         R"({ "time": "2026-12-27 10:00:00", "from": "192.0.2.1", "to": "198.51.100.7" })"},
        {{{{"action", "setproperty"}, {"property", "/x/a~1b"}, {"value", "[1]"}}},
         "{}",
         R"({ "nextattempt": { }, "x": { "a\/b": [ 1 ] } })",
         nullptr},
        {{{{"action", "unsetproperty"}, {"property", "/pool"}}},
         R"({"pool": "p", "a": 1})",
         R"({ "a": 1, "nextattempt": { } })",
         nullptr},
        {{{{"action", "patch"}, {"patch", R"([{"op":"add","path":"/a","value":1}])"}}},
         "{}",
         R"({ "nextattempt": { }, "a": 1 })",
         nullptr},
        {{{{"action", "patchresult"}, {"patch", R"([{"op":"replace","path":"/code","value":421}])"}}},
         "{}",
         R"({ "nextattempt": { } })",
         R"({ "time": "2026-12-27 10:00:00", "from": "192.0.2.1", "to": "198.51.100.7", "code": 421 })"},
        {{{{"action", "addip"}, {"ipaddress", "192.0.2.5"}}},
         "{}",
         R"({ "nextattempt": { }, "ips": [ "192.0.2.5" ] })",
         nullptr},
        {{{{"action", "removeip"}, {"iprange", "192.0.2.0/24"}}},
         R"({"ips": ["192.0.2.5", "198.51.100.1"]})",
         R"({ "ips": [ "198.51.100.1" ], "nextattempt": { } })",
         nullptr},
        {{{{"action", "addtag"}, {"tag", "news"}}}, "{}", R"({ "nextattempt": { }, "tags": [ "news" ] })", nullptr},
        {{{{"action", "removetag"}, {"tag", "news"}}},
         R"({"tags": ["news", "x"]})",
         R"({ "tags": [ "x" ], "nextattempt": { } })",
         nullptr},
        {{{{"action", "retry"}, {"delay", "\"300\""}, {"bind_source_ip", "1"}, {"bind_target_ip", "\"\""}}},
         "{}",
         R"({ "nextattempt": { "time": "2026-12-27 10:05:00", "from": "192.0.2.1", "to": "198.51.100.7" } })",
         nullptr},
        {{{{"action", "fail"}}}, "{}", "{ }", nullptr},
        {{{{"action", "setpool"}, {"pool", "main_pool-2"}}},
         "{}",
         R"({ "nextattempt": { }, "pool": "main_pool-2" })",
         nullptr},
        {{{{"action", "unsetpool"}}}, R"({"pool": "p"})", R"({ "nextattempt": { } })", nullptr},
        {{{{"action", "composite"}, {"ids", "[3, 2]"}},
          {{"action", "addtag"}, {"tag", "a"}},
          {{"action", "addtag"}, {"tag", "b"}}},
         "{}",
         R"({ "nextattempt": { }, "tags": [ "b", "a" ] })",
         nullptr},
    };
    for (const Stored &c : cases)
    {
        // This takes the first variable of the first form, so each row has to list its action
        // variable first.
        const char *keyword = c.forms.front().front().second;
        auto settings = store(c.forms);
        // A form that the loader drops stops the test here, before a walk without it could give a
        // misleading difference. All forms of the row count, so the composite row needs three
        // actions.
        ASSERT_EQ(settings->actions().size(), c.forms.size()) << keyword;
        // The pointer is dereferenced in the next checks, so a null one has to end the test.
        ASSERT_NE(settings->action(1), nullptr) << keyword;
        EXPECT_EQ(settings->action(1)->action(), keyword);
        EXPECT_EQ(settings->action(1)->name(), "posted");
        Subject subject(c.record, failure);
        // The matches are a temporary that lives until the end of this statement, which is long
        // enough for apply to finish.
        subject.apply(*walk(*settings, Norvander::Dns::IpAddress("192.0.2.1"), "550 no"));
        EXPECT_EQ(text(subject.message), c.message) << keyword;
        // The failure is parsed and written out again before the comparison, because its source
        // text is spaced differently from what text produces.
        EXPECT_EQ(text(subject.result), c.result != nullptr ? c.result : text(parse(failure))) << keyword;
    }
    // what the form passes unchecked, the loader leaves out without a word
    for (const char *range : {"mail.example.org", "192.0.2.0/x"})
    {
        // The first letter picks the form: the host name goes to addip as an address, the range
        // with the unreadable prefix length to removeip. The pattern is still linked to action 1,
        // so load also has to cope with a link whose action it left out.
        auto settings = store(
            {{{"action", range[0] == 'm' ? "addip" : "removeip"}, {range[0] == 'm' ? "ipaddress" : "iprange", range}}});
        EXPECT_EQ(settings->action(1), nullptr) << range;
    }
}

} // namespace
} // namespace ResponsesTest
