// The seventeen kinds of response actions, loaded from their stored JSON and run in
// the walk of the message that got the answer and in that of inheriting messages.
#include "responses/rules.h"

#include "dns/ipaddress.h"
#include "foundation/toolbox/datetime.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ResponsesTest
{
namespace
{

// Each test stores rules as keyword and JSON text, loads them, walks them for one answer and then
// runs the matches on a Subject, which holds a message, the failure's result and the decision
// about the next attempt. apply runs the walk of the message that got the answer, inherit that of
// a message which only takes the answer over. The checks compare whole JSON texts, so an extra or
// reordered key fails them too. The rules helper starts its ids at 1 on every call, so a test that
// calls it again must call clear first.
class Actions : public Rules
{
protected:
    /// One pattern that matches every answer, with these actions (keyword, stored value) in this order.
    std::shared_ptr<Responses::Matches> rules(const std::vector<std::pair<const char *, const char *>> &actions)
    {
        pattern({.id = 1});
        unsigned id = 1;
        for (const auto &[keyword, value] : actions)
        {
            action(id, keyword, value);
            // The id doubles as the position, so the first pair gets position 1, the second 2, and
            // the actions run in the order of the list.
            link(1, id, static_cast<int>(id));
            ++id;
        }
        // The walk works on a reference to the loaded settings, so the fixture holds them past the
        // return while the test uses the matches. The next call replaces them.
        settings = load();
        return walk(*settings, Norvander::Dns::IpAddress("192.0.2.1"), "550 no");
    }

    std::shared_ptr<const Responses::Settings> settings;
};

TEST_F(Actions, RetryTakesTheDelayFromTheFailuresTime)
{
    // The default failure happened at 10:00:00, so a delay of 300 gives 10:05:00. Text counts by
    // its leading number, so "120 seconds" adds two minutes, and true counts as one second.
    struct Case
    {
        const char *value, *time;
    } cases[] = {
        {R"({"delay": 300})", "2026-12-27 10:05:00"},
        {R"({"delay": 90.7})", "2026-12-27 10:01:30"}, // the fraction is dropped in the text
        {R"({"delay": "120 seconds"})", "2026-12-27 10:02:00"},
        {R"({"delay": true})", "2026-12-27 10:00:01"},
    };
    for (const auto &c : cases)
    {
        clear();
        Subject subject;
        subject.apply(*rules({{"retry", c.value}}));
        EXPECT_EQ(text(subject.message["nextattempt"]["time"]), c.time) << c.value;
        EXPECT_EQ(subject.next.state(), Email::NextAttempt::Rewrite) << c.value;
    }
}

TEST_F(Actions, RetryWithoutDelayOrBindingsChangesNothing)
{
    // None of these yields a positive delay. "0x20" is read up to the x and so counts as 0, not as
    // 32.
    for (const char *value : {R"({"delay": 0})", R"({"delay": -5})", R"({"delay": "0x20"})", "{}"})
    {
        clear();
        Subject subject;
        subject.apply(*rules({{"retry", value}}));
        // The whole message is compared, to show that no time, not even the failure's own, was
        // written.
        EXPECT_EQ(text(subject.message), R"({ "recipient": "user@example.com", "nextattempt": { } })") << value;
        EXPECT_EQ(subject.next.state(), Email::NextAttempt::Undecided) << value;
    }
}

TEST_F(Actions, RetryBindsTheFailuresAddressesAndSkipsWhatItCannotRead)
{
    // Both 1 and "yes" switch a binding on. With no delay in the rule, no time appears in the
    // expected texts, yet one address is enough for a decision.
    auto matches = rules({{"retry", R"({"bind_source_ip": 1, "bind_target_ip": "yes"})"}});
    struct Case
    {
        const char *failure, *nextattempt;
        // 2 belongs to the rows where at least one address was taken over, 0 to those where
        // nothing was. A host name and the number 7 are skipped without an error.
        int state;
    } cases[] = {
        {R"({"from": "2001:DB8:0::1", "to": "198.51.100.7"})", R"({ "from": "2001:db8::1", "to": "198.51.100.7" })", 2},
        {R"({"to": "198.51.100.7"})", R"({ "to": "198.51.100.7" })", 2},
        {R"({"from": "mail.example", "to": 7})", "{ }", 0},
        {"{}", "{ }", 0},
    };
    for (const auto &c : cases)
    {
        Subject subject("{}", c.failure);
        subject.apply(*matches);
        EXPECT_EQ(text(subject.message["nextattempt"]), c.nextattempt) << c.failure;
        EXPECT_EQ(subject.next.state(), c.state) << c.failure;
    }
}

TEST_F(Actions, RetryWithoutATimeCountsFromNow)
{
    auto matches = rules({{"retry", R"({"delay": 600})"}});
    Subject subject("{}", R"({"from": "192.0.2.1"})");
    double before = Norvander::Toolbox::DateTime().time();
    subject.apply(*matches);
    double after = Norvander::Toolbox::DateTime().time();
    double next = Norvander::Toolbox::DateTime(subject.message["nextattempt"]["time"].c_str()).time();
    // The stored time has whole seconds, so the lower bound must be rounded down. With before at
    // 100.8 and the action at 100.9, the stored time is 700, which would fail against 700.8 but
    // passes against 700. The upper bound needs no rounding, as dropping a fraction only makes the
    // time earlier.
    EXPECT_GE(next, std::floor(before) + 600);
    EXPECT_LE(next, after + 600);
}

TEST_F(Actions, TheLastDecisionOfAWalkWins)
{
    {
        Subject subject;
        subject.apply(*rules({{"fail", ""}, {"retry", R"({"delay": 60})"}}));
        // The retry brings back the nextattempt that the fail before it had taken away.
        EXPECT_EQ(text(subject.message["nextattempt"]), R"({ "time": "2026-12-27 10:01:00" })");
        EXPECT_EQ(subject.next.state(), Email::NextAttempt::Rewrite);
    }
    clear();
    {
        Subject subject;
        subject.apply(*rules({{"retry", R"({"delay": 60})"}, {"fail", ""}}));
        EXPECT_FALSE(subject.message.contains("nextattempt"));
        EXPECT_TRUE(subject.next.dropped());
        // The state is the same as after a retry, so only dropped and the absent nextattempt tell
        // the two outcomes apart.
        EXPECT_EQ(subject.next.state(), Email::NextAttempt::Rewrite);
    }
}

TEST_F(Actions, MessageEditsInBothWalks)
{
    struct Case
    {
        const char *keyword, *value, *before, *after;
    } cases[] = {
        {"addtag", R"({"tag": "bounce"})", R"({"tags": ["bounce", "x"]})", R"({ "tags": [ "bounce", "x" ] })"},
        {"addtag", R"({"tag": "bounce"})", "{}", R"({ "tags": [ "bounce" ] })"},
        {"addtag", R"({"tag": "bounce"})", R"({"tags": "bounce"})", R"({ "tags": [ "bounce" ] })"},
        {"removetag", R"({"tag": "x"})", R"({"tags": ["x", "y", "x"]})", R"({ "tags": [ "y" ] })"},
        {"removetag", R"({"tag": "x"})", "{}", "{ }"},
        {"addip", R"("192.0.2.1;2001:DB8:0:0::5,,")", "{}", R"({ "ips": [ "192.0.2.1", "2001:db8::5" ] })"},
        {"addip", R"({"ipaddress": "192.0.2.1"})", R"({"ips": ["192.0.2.1"]})", R"({ "ips": [ "192.0.2.1" ] })"},
        {"removeip", R"("0.0.0.0")", R"({"ips": ["192.0.2.1", "10.0.0.1", "2001:db8::5", "mail", 3, "192.0.2.9"]})",
         R"({ "ips": [ "2001:db8::5", "mail", 3 ] })"},
        {"removeip", R"({"iprange": "192.0.2.0/24"})", R"({"ips": ["192.0.2.1", "192.0.3.1"]})",
         R"({ "ips": [ "192.0.3.1" ] })"},
        {"removeip", "{}", R"({"ips": ["2001:db8::5", "192.0.2.1"]})", R"({ "ips": [ "2001:db8::5" ] })"},
        {"removeip", R"("2001:db8::5")", R"({"ips": ["2001:db8::5", "2001:db8::6"]})",
         R"({ "ips": [ "2001:db8::6" ] })"},
        {"removeip", R"("192.0.2.1")", R"({"ips": "192.0.2.1"})", R"({ "ips": "192.0.2.1" })"},
        {"setpool", R"({"pool": "slow"})", R"({"pool": "fast"})", R"({ "pool": "slow" })"},
        {"unsetpool", "null", R"({"pool": "fast", "a": 1})", R"({ "a": 1 })"},
        {"setproperty", R"({"property": "a.b", "value": [1]})", R"({"a": 5})", R"({ "a": { "b": [ 1 ] } })"},
        {"setproperty", R"({"property": "/a/0", "value": "x"})", "{}", R"({ "a": [ "x" ] })"},
        {"setproperty", R"({"property": "/a~1b"})", "{}", R"({ "a\/b": null })"},
        {"unsetproperty", R"({"property": "/a/b"})", R"({"a": {"b": 1, "c": 2}})", R"({ "a": { "c": 2 } })"},
        {"unsetproperty", R"({"property": "0"})", R"({"0": 1, "b": 2})", R"({ "b": 2 })"},
        {"patch", R"({"patch": [{"op": "add", "path": "/a", "value": 1}, {"op": "remove", "path": "/gone"},
                               {"op": "replace", "path": "/b", "value": 3}]})",
         R"({"b": 2})", R"({ "b": 3, "a": 1 })"},
        // a failing test changes nothing, also what comes before it
        {"patch", R"({"patch": [{"op": "add", "path": "/a", "value": 1}, {"op": "test", "path": "/b", "value": 9}]})",
         R"({"b": 2})", R"({ "b": 2 })"},
    };
    for (const auto &c : cases)
        for (bool inherited : {false, true})
        {
            clear();
            auto matches = rules({{c.keyword, c.value}});
            // Without this check, a value refused by the loader would go unnoticed in rows whose
            // before and after are equal, such as removetag on an empty record.
            ASSERT_EQ(matches->patterns().front()->actions().size(), 1u) << c.keyword << " " << c.value;
            Subject subject(c.before);
            // The Subject adds an empty nextattempt even to an empty record. It is taken out here
            // so that the after column shows just the edit.
            subject.message.remove("nextattempt");
            if (inherited)
                subject.inherit(*matches);
            else
                subject.apply(*matches);
            EXPECT_EQ(text(subject.message), c.after) << c.keyword << " " << c.value << (inherited ? " inherited" : "");
        }
}

TEST_F(Actions, ValuesSetIntoAMessageAreCopies)
{
    auto matches = rules({{"setproperty", R"({"property": "list", "value": [1]})"}});
    Subject first("{}"), second("{}");
    first.apply(*matches);
    // If the message shared its array with the loaded action, this append would change the rule,
    // and the second message would get [ 1, 2 ].
    first.message["list"].append(Value(2));
    second.apply(*matches);
    EXPECT_EQ(text(second.message["list"]), "[ 1 ]");
}

TEST_F(Actions, ResultEditsOnlyInTheWalkOfTheMessageThatGotTheAnswer)
{
    struct Case
    {
        const char *keyword, *value, *after;
    } cases[] = {
        {"setresultproperty", R"({"property": "individual", "value": true})", R"({ "code": 550, "individual": true })"},
        {"setresultproperty", R"({"property": "x.y", "value": "z"})", R"({ "code": 550, "x": { "y": "z" } })"},
        {"unsetresultproperty", R"({"property": "code"})", "{ }"},
        {"patchresult", R"({"patch": [{"op": "replace", "path": "/code", "value": 421}]})", R"({ "code": 421 })"},
    };
    for (const auto &c : cases)
    {
        clear();
        auto matches = rules({{c.keyword, c.value}});
        Subject answered("{}", R"({"code": 550})"), inheriting("{}", R"({"code": 550})");
        answered.apply(*matches);
        inheriting.inherit(*matches);
        EXPECT_EQ(text(answered.result), c.after) << c.keyword;
        EXPECT_EQ(text(inheriting.result), R"({ "code": 550 })") << c.keyword;
        // The edit must not land in the inheriting message instead, so its untouched text is
        // checked as well.
        EXPECT_EQ(text(inheriting.message), R"({ "nextattempt": { } })") << c.keyword;
    }
    // what steers the delivery state reads the edited result
    clear();
    Subject subject("{}", R"({"state": "connect", "result": "error"})");
    EXPECT_FALSE(subject.result.individual());
    subject.apply(*rules({{"setresultproperty", R"({"property": "individual", "value": true})"}}));
    EXPECT_TRUE(subject.result.individual());
}

TEST_F(Actions, RetryForInheritingMessages)
{
    // The second retry comes last and would win with 10:15:00 if the inheriting walk did not skip
    // individual ones.
    auto matches = rules({{"retry", R"({"delay": 300, "bind_source_ip": true, "bind_target_ip": true})"},
                          {"retry", R"({"delay": 900, "individual": 1})"}});
    Subject subject;
    subject.inherit(*matches);
    // the kept failure's time, no bindings, and the individual retry is not theirs
    EXPECT_EQ(text(subject.message["nextattempt"]), R"({ "time": "2026-12-27 10:05:00" })");
    EXPECT_EQ(subject.next.state(), Email::NextAttempt::Rewrite);
}

TEST_F(Actions, SetPathsThatWouldMakeTheDocumentAnArrayAreRefused)
{
    // In each of these the first field is empty, a dash or a number, in pointer or dotted form.
    const char *paths[] = {"/", "/0", "/-", "/12", "", "-", "12", "12.a"};
    unsigned id = 1;
    for (const char *path : paths)
    {
        std::string value = std::string(R"({"property": ")") + path + R"(", "value": 1})";
        action(id++, "setproperty", value.c_str());
        action(id++, "setresultproperty", value.c_str());
    }
    // The eight paths used ids 1 to 16, so this action is 17. Its number sits below a named
    // member, where it can only make the inner value an array, so it must load. No pattern or link
    // is needed for that.
    action(id, "setproperty", R"({"property": "/a/12", "value": 1})");
    auto loaded = load();
    EXPECT_EQ(loaded->actions().size(), 1u);
    EXPECT_NE(loaded->action(id), nullptr);
}

TEST_F(Actions, FailAndSuppressionEndTheMessage)
{
    for (const char *keyword : {"fail", "addsuppression"})
    {
        clear();
        auto matches = rules({{keyword, "{}"}});
        Subject answered, inheriting;
        answered.apply(*matches);
        inheriting.inherit(*matches);
        // Both walks must end alike, so the same checks run on both subjects.
        for (auto *subject : {&answered, &inheriting})
        {
            EXPECT_FALSE(subject->message.contains("nextattempt")) << keyword;
            EXPECT_EQ(subject->next.state(), Email::NextAttempt::Rewrite) << keyword;
        }
    }
}

} // namespace
} // namespace ResponsesTest
