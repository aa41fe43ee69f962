// The delivery-wide pauses and forced errors over snapshots of a small settings database, their change events,
// and the JSON of those events.
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "status/json.h"
#include "status/monitors/events.h"
#include "status/queues/errors.h"
#include "status/queues/paused.h"
#include "status/recorder.h"
#include "status/root/root.h"
#include "status/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{

using Norvander::JSON::Value;
using Strings = std::vector<std::string>;
using Tests::compact;
using Tests::Settings;
using Tests::tag;

// Null takes the place of the status tree in the sendto() calls and event constructors below. The
// cases compare the change, the pause or error and the tag, so no tree has to be built.
const Status::Root *const root = nullptr;

// The suffix makes the cluster flag visible in the expected strings: a row filed with server 0
// reads "5c", one filed with server 7 reads "9s".
std::string item(const Local::Paused &pause)
{
    return std::to_string(pause.id) + (pause.cluster ? "c" : "s");
}

/// "* 3s 9s 2c | a:8s b:4c": the everything flag, the untagged pauses in order, the tag index in order.
std::string describe(const Status::Paused &paused)
{
    // The flag is printed apart from the lists because neither implies the other: "* |" is a set
    // with the flag and no listed pause, "- 3s |" one with a pause and no flag.
    std::string text = paused.everything() ? "*" : "-";
    for (const auto &pause : paused.untagged())
        text += " " + item(pause);
    text += " |";
    // The tag index can hold the same tag twice, as in "a:0s a:12c", so it is walked entry by
    // entry and not looked up by name.
    for (const auto &[name, pause] : paused.tagged())
        text += " " + std::string(name.bytes()) + ":" + item(pause);
    return text;
}

// Shared by the first two tests. The last field is the expected paused(), which is more than the
// everything flag: "- 6s 4c |" is paused through its untagged list and "* |" through the flag,
// while a set with nothing but tagged pauses is not paused.
struct PauseCase
{
    const char *shows;
    std::function<void(Settings &)> rows;
    const char *expected;
    bool paused;
};

TEST(Paused, TheRootsSetFromTheSettings)
{
    const PauseCase cases[] = {
        {"no rows", [](Settings &) {}, "- |", false},
        {"this server first, then the cluster, each by id",
         [](Settings &s)
         {
             // Filed as 5, 9, 3, 2 on purpose, so that insertion order cannot pass for the right
             // one. The cluster flag sorts before the id: 3s 9s, then 2c 5c, although 2 is the
             // lowest id.
             s.pause(5, 0, "");
             s.pause(9, 7, "");
             s.pause(3, 7, "");
             s.pause(2, 0, "");
         },
         "* 3s 9s 2c 5c |", true},
        {"the everything flag from a cluster row alone", [](Settings &s) { s.pause(4, 0, ""); }, "* 4c |", true},
        {"a tagged pause alone pauses the tag only", [](Settings &s) { s.pause(4, 7, "news"); }, "- | news:4s", false},
        {"each tag keeps the first pause filed, this server's before the cluster's",
         [](Settings &s)
         {
             // For "a" the server's row 8 wins over the cluster's lower id 6. For "b" both rows
             // are the cluster's, so the id decides and 1 wins over 7, which was filed earlier.
             s.pause(6, 0, "a");
             s.pause(8, 7, "a");
             s.pause(7, 0, "b");
             s.pause(1, 0, "b");
         },
         "- | a:8s b:1c", false},
        {"tags are ordered byte-wise, letter case counts",
         [](Settings &s)
         {
             // In bytes "B" is 0x42, "a" 0x61 and "b" 0x62, hence B, a, b. An order that ignored
             // case would put "a" first, and an index that ignored case would merge "b" and "B"
             // into one entry.
             s.pause(1, 7, "b");
             s.pause(2, 7, "B");
             s.pause(3, 7, "a");
         },
         "- | B:2s a:3s b:1s", false},
        {"pauses with a source or a target are not delivery-wide",
         [](Settings &s)
         {
             // Rows 1 to 4 each have a source, a target or both, and leave no trace in the set or
             // the flag. Row 5 passes its source and target as empty strings, which counts the
             // same as leaving them out.
             s.pause(1, 7, "", "3");
             s.pause(2, 7, "", "192.0.2.9");
             s.pause(3, 7, "", "", "example.com");
             s.pause(4, 0, "news", "", "198.51.100.1");
             s.pause(5, 0, "", "", "");
         },
         "* 5c |", true},
    };
    Settings settings;
    for (const auto &c : cases)
    {
        // One database serves the whole table of cases, so rows left from the previous case would
        // show up in this one's set.
        settings.clear();
        c.rows(settings);
        Status::Paused paused(*settings.pauses());
        EXPECT_EQ(describe(paused), c.expected) << c.shows;
        EXPECT_EQ(paused.paused(), c.paused) << c.shows;
    }
}

TEST(Paused, ADomainGroupsSetFromItsNames)
{
    const PauseCase cases[] = {
        {"a name of the group, without regard to case, this server first",
         [](Settings &s)
         {
             // Row 4 matches although its case differs from the group's name, and row 2 is dropped
             // because other.test is not in the group. The server's row 6 then goes before the
             // cluster's 4.
             s.pause(4, 0, "", "", "Example.TEST");
             s.pause(6, 7, "", "", "example.test");
             s.pause(2, 7, "", "", "other.test");
         },
         "- 6s 4c |", true},
        {"an internationalized name in either form",
         [](Settings &s)
         {
             // The literal is split after \xbc because a hex escape takes in as many hex digits as
             // follow, and the "c" of "cher" is one. The UTF-8 spelling here and the xn-- spelling
             // of row 3 both have to match the single xn-- name in the group.
             s.pause(1, 7, "", "",
                     "b\xc3\xbc"
                     "cher.test");
             s.pause(3, 7, "news", "", "xn--bcher-kva.test");
         },
         "- 1s | news:3s", true},
        {"a pause with a source is the pool's or the MTA's",
         [](Settings &s)
         {
             // The target does match the group, but a source, be it a pool id or an address, is
             // enough to keep the row out.
             s.pause(1, 7, "", "3", "example.test");
             s.pause(2, 7, "", "192.0.2.9", "example.test");
         },
         "- |", false},
        {"a remote IP is no name; everything still counts",
         [](Settings &s)
         {
             // Row 5 applies to the whole delivery, so it raises the flag without being listed
             // among the group's own pauses. That gives "* |", and paused() is still true with
             // both lists empty.
             s.pause(1, 7, "", "", "198.51.100.1");
             s.pause(5, 7, "", "", "");
         },
         "* |", true},
    };
    Settings settings;
    const std::set<Norvander::Dns::Hostname> names{Norvander::Dns::Hostname("example.test"),
                                                   Norvander::Dns::Hostname("xn--bcher-kva.test")};
    for (const auto &c : cases)
    {
        settings.clear();
        c.rows(settings);
        // The null second argument selects the rows without a source; the names then select by
        // target.
        Status::Paused paused(*settings.pauses(), nullptr, names);
        EXPECT_EQ(describe(paused), c.expected) << c.shows;
        EXPECT_EQ(paused.paused(), c.paused) << c.shows;
    }
}

// A node is looked up by a source, either a sending address or a pool id, together with no target,
// a remote address or a set of names. Each of the six combinations must find its own rows and none
// of the other five's.
TEST(Paused, TheSixFormsOfTheSendingAndPoolNodes)
{
    Settings settings;
    settings.pause(10, 7, "", "192.0.2.7");
    settings.pause(1, 0, "", "192.0.2.7");
    settings.pause(2, 7, "", "192.0.2.7", "198.51.100.1");
    settings.pause(3, 7, "", "192.0.2.7", "Example.TEST");
    settings.pause(4, 7, "", "3");
    settings.pause(5, 7, "", "3", "198.51.100.1");
    settings.pause(6, 7, "", "3", "example.test");
    // the first name of the group files its row first, whatever the row order
    settings.pause(20, 7, "x", "192.0.2.7", "other.test");
    settings.pause(21, 7, "x", "192.0.2.7", "example.test");
    settings.pause(30, 7, "", "192.0.2.8");
    settings.pause(31, 7, "", "4", "198.51.100.1");
    settings.pause(40, 0, "");
    const Norvander::Dns::IpAddress local("192.0.2.7"), remote("198.51.100.1");
    // The set sorts its names, so example.test is visited before other.test despite the order
    // written here. That is why tag "x" ends up with row 21 and not with the lower id 20.
    const std::set<Norvander::Dns::Hostname> names{Norvander::Dns::Hostname("other.test"),
                                                   Norvander::Dns::Hostname("example.test")};
    // The expected strings below leave out the leading flag, which the caller passes in. The same
    // eight sets can so be checked with and without a delivery-wide pause.
    auto check = [&](const char *everything)
    {
        // Taken anew on each call, so that the second check sees the row deleted in between.
        auto pauses = settings.pauses();
        const std::pair<Status::Paused, std::string> cases[] = {
            {Status::Paused(*pauses, local, nullptr), " 10s 1c |"},
            {Status::Paused(*pauses, local, remote), " 2s |"},
            {Status::Paused(*pauses, local, names), " 3s | x:21s"},
            {Status::Paused(*pauses, 3, nullptr), " 4s |"},
            {Status::Paused(*pauses, 3, remote), " 5s |"},
            {Status::Paused(*pauses, 3, names), " 6s |"},
            {Status::Paused(*pauses, Norvander::Dns::IpAddress("192.0.2.8"), nullptr), " 30s |"},
            {Status::Paused(*pauses, 4, nullptr), " |"},
        };
        for (const auto &[paused, expected] : cases)
            EXPECT_EQ(describe(paused), everything + expected);
    };
    check("*");
    // Row 40 is the only one without source and target. Without it the flag must drop in all eight
    // sets while their lists stay as they were.
    settings.exec("delete from paused where id = 40");
    check("-");
}

// The node's own set is compared before and after, with the whole-delivery flag changing around
// it. A change that comes from the flag alone has no row of the node to name and is reported with
// id 0 and cluster false.
TEST(PauseChanges, TheWholeDeliveryFlagAndTheTagsOfANode)
{
    struct Case
    {
        const char *shows;
        std::function<void(Settings &)> before, after;
        Strings events;
    };
    const Case cases[] = {
        {"two untagged pauses: this server's",
         [](Settings &) {},
         [](Settings &s)
         {
             s.pause(3, 0, "", "192.0.2.7");
             s.pause(9, 7, "", "192.0.2.7");
         },
         {R"({"event":"paused","id":9,"cluster":false})"}},
        {"everything paused, no tag pause of the node: nothing",
         [](Settings &) {},
         [](Settings &s) { s.pause(1, 7, ""); },
         {}},
        {"everything paused over a tag pause of the node: paused without a record",
         [](Settings &s) { s.pause(2, 7, "a", "192.0.2.7"); },
         [](Settings &s)
         {
             // The tag pause is filed again because the database is emptied between the two
             // states. It is the same in both, so the one event comes from the flag; the case
             // above, with no tag pause, sends nothing for the same flag.
             s.pause(2, 7, "a", "192.0.2.7");
             s.pause(1, 7, "");
         },
         {R"({"event":"paused","id":0,"cluster":false})"}},
        {"everything resumed, with or without a tag pause: resumed without a record",
         [](Settings &s) { s.pause(1, 0, ""); },
         [](Settings &) {},
         {R"({"event":"resumed","id":0,"cluster":false})"}},
        {"an untagged pause stays under the whole-delivery one: nothing",
         [](Settings &s)
         {
             // The flag goes from set to unset here, but pause 4 still holds the node, so no
             // resumed event may be sent.
             s.pause(1, 7, "");
             s.pause(4, 7, "", "192.0.2.7");
         },
         [](Settings &s) { s.pause(4, 7, "", "192.0.2.7"); },
         {}},
        {"two rows for one tag: one event",
         [](Settings &) {},
         [](Settings &s)
         {
             // The set keeps just the first pause of a tag, the server's 5, so the cluster's 6
             // never reaches the comparison.
             s.pause(5, 7, "a", "192.0.2.7");
             s.pause(6, 0, "a", "192.0.2.7");
         },
         {R"(a {"event":"paused","tag":"a","id":5,"cluster":false})"}},
    };
    Settings settings;
    const Norvander::Dns::IpAddress local("192.0.2.7");
    for (const auto &c : cases)
    {
        settings.clear();
        c.before(settings);
        // The old set has to be built before clear(), as both states are made in the same
        // database.
        Status::Paused old(*settings.pauses(), local, nullptr);
        settings.clear();
        c.after(settings);
        Status::Paused current(*settings.pauses(), local, nullptr);
        Tests::Recorder recorder;
        Status::PauseChanges(old, current).sendto(root, &recorder);
        EXPECT_EQ(recorder.events, c.events) << c.shows;
    }
}

TEST(Paused, ProcessKeepsOnePausePerTagAndKindOfId)
{
    Settings settings;
    Status::Paused paused(*settings.pauses());
    // The arguments are the id, a host name and the cluster flag. Of the four calls for "a", the
    // first with id zero (0s) and the first with a row id (12c) stay.
    paused.process("a", Local::Paused(0, {}, false));
    paused.process("a", Local::Paused(0, {}, true));
    paused.process("a", Local::Paused(12, {}, true));
    // Ignored although it is the server's own and has the lower id: process() goes by order of
    // arrival, and the sorting seen in the other tests happens before rows get here.
    paused.process("a", Local::Paused(11, {}, false));
    // An empty tag files the pause as untagged. The everything flag stays unset, so the text
    // starts with "-".
    paused.process("", Local::Paused(3, {}, false));
    // An id of zero and a row id can stand side by side; a second of either kind is ignored.
    EXPECT_EQ(describe(paused), "- 3s | a:0s a:12c");
}

// Equality looks at the flag, the number of untagged pauses and the tags, not at ids or the
// cluster flag. Pauses 1s and 2c on one tag are therefore equal here, whereas PauseChanges does
// report a tag's move from server to cluster.
TEST(Paused, TheChangeTestComparesTheShapeOnly)
{
    struct Case
    {
        const char *shows;
        std::function<void(Settings &)> before, after;
        bool equal;
    };
    const Case cases[] = {
        {"another id for the same untagged pause", [](Settings &s) { s.pause(1, 7, ""); },
         [](Settings &s) { s.pause(2, 0, ""); }, true},
        {"another pause for the same tag", [](Settings &s) { s.pause(1, 7, "a"); },
         [](Settings &s) { s.pause(2, 0, "a"); }, true},
        {"one more untagged pause", [](Settings &s) { s.pause(1, 7, ""); },
         [](Settings &s)
         {
             s.pause(1, 7, "");
             s.pause(2, 7, "");
         },
         false},
        {"another tag", [](Settings &s) { s.pause(1, 7, "a"); }, [](Settings &s) { s.pause(1, 7, "b"); }, false},
        {"everything paused by a tagless row", [](Settings &s) { s.pause(1, 7, "a"); },
         [](Settings &s)
         {
             s.pause(1, 7, "a");
             s.pause(2, 7, "");
         },
         false},
    };
    Settings settings;
    for (const auto &c : cases)
    {
        settings.clear();
        c.before(settings);
        Status::Paused before(*settings.pauses());
        settings.clear();
        c.after(settings);
        EXPECT_EQ(before == Status::Paused(*settings.pauses()), c.equal) << c.shows;
    }
}

TEST(PauseChanges, TheEventsOfAChange)
{
    struct Case
    {
        const char *shows;
        std::function<void(Settings &)> before, after;
        Strings events;
    };
    const Case cases[] = {
        {"the first untagged pause names the first in order",
         [](Settings &) {},
         [](Settings &s)
         {
             s.pause(2, 0, "");
             s.pause(9, 7, "");
         },
         {R"({"event":"paused","id":9,"cluster":false})"}},
        {"a further untagged pause says nothing",
         [](Settings &s) { s.pause(9, 7, ""); },
         [](Settings &s)
         {
             s.pause(9, 7, "");
             s.pause(2, 0, "");
         },
         {}},
        {"one of two untagged pauses goes: nothing",
         [](Settings &s)
         {
             s.pause(9, 7, "");
             s.pause(2, 0, "");
         },
         [](Settings &s) { s.pause(2, 0, ""); },
         {}},
        {"the last untagged pause goes: resumed names the first of the old list",
         [](Settings &s)
         {
             // Filed with the cluster's row first, yet the event names 9: the old set was sorted
             // when it was built, so its first entry is the server's.
             s.pause(2, 0, "");
             s.pause(9, 7, "");
         },
         [](Settings &) {},
         {R"({"event":"resumed","id":9,"cluster":false})"}},
        {"a tag is paused and another resumed, each for its tag",
         [](Settings &s) { s.pause(4, 0, "old"); },
         [](Settings &s) { s.pause(5, 7, "new"); },
         {R"(new {"event":"paused","tag":"new","id":5,"cluster":false})",
          R"(old {"event":"resumed","tag":"old","id":4,"cluster":true})"}},
        {"a tag's pause moves from this server to the cluster: paused, then resumed",
         [](Settings &s) { s.pause(4, 7, "a"); },
         [](Settings &s) { s.pause(5, 0, "a"); },
         {R"(a {"event":"paused","tag":"a","id":5,"cluster":true})",
          R"(a {"event":"resumed","tag":"a","id":4,"cluster":false})"}},
        {"a tag's pause replaced by another of the same kind: nothing",
         [](Settings &s) { s.pause(4, 7, "a"); },
         [](Settings &s) { s.pause(5, 7, "a"); },
         {}},
    };
    Settings settings;
    for (const auto &c : cases)
    {
        settings.clear();
        c.before(settings);
        Status::Paused old(*settings.pauses());
        settings.clear();
        c.after(settings);
        Status::Paused current(*settings.pauses());
        Tests::Recorder recorder;
        Status::PauseChanges(old, current).sendto(root, &recorder);
        // The events are compared as a vector, so their order counts too: paused comes before
        // resumed, both across tags and when one tag's pause changes its kind.
        EXPECT_EQ(recorder.events, c.events) << c.shows;
    }
}

/// Errors built from the rules of one snapshot, each (position in row order, tag) in the given order.
Status::Errors errors(const Local::Errors &rules, const std::vector<std::pair<int, const char *>> &picks)
{
    // Pointers into the caller's rules give access by position; they are needed only until
    // process() has run for the picks.
    std::vector<const Local::Error *> rows;
    for (const auto &rule : rules.rules())
        rows.push_back(&rule);
    Status::Errors result;
    // at() throws for a position past the last rule, and a negative one turns into a huge size_t
    // and throws as well, so a mistyped pick fails the test at once.
    for (const auto &[position, tag] : picks)
        result.process(tag, *rows.at(static_cast<size_t>(position)));
    return result;
}

TEST(Errors, SetsAreEqualWithTheSameErrorsInAnyOrder)
{
    Settings settings;
    settings.error(1, 7, "", "blocked");
    settings.error(2, 0, "", "blocked too");
    settings.error(3, 7, "", "and this");
    auto a = settings.errors();
    // Snapshot a stays in use after the database is emptied and refilled. Its rules and those of b
    // share their ids, and each pair differs in one thing: the description for 1, the cluster flag
    // for 2, the alias for 3.
    settings.clear();
    settings.error(1, 7, "", "blocked, said otherwise");
    settings.error(2, 7, "", "blocked too");
    settings.error(3, 7, "", "and this", "example.com");
    auto b = settings.errors();

    struct Case
    {
        const char *shows;
        Status::Errors left, right;
        bool equal;
    };
    Case cases[] = {
        {"both empty", errors(*a, {}), errors(*b, {}), true},
        {"the same errors in another order", errors(*a, {{0, ""}, {1, ""}, {2, "t"}}),
         errors(*a, {{2, "t"}, {1, ""}, {0, ""}}), true},
        {"a description changed", errors(*a, {{0, ""}}), errors(*b, {{0, ""}}), false},
        {"the cluster flag changed", errors(*a, {{1, ""}}), errors(*b, {{1, ""}}), false},
        {"the alias changed", errors(*a, {{2, ""}}), errors(*b, {{2, ""}}), false},
        {"another tag", errors(*a, {{0, "t"}}), errors(*a, {{0, "u"}}), false},
        {"tagged on one side only", errors(*a, {{0, "t"}}), errors(*a, {{0, ""}}), false},
        {"one more error", errors(*a, {{0, ""}}), errors(*a, {{0, ""}, {1, ""}}), false},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(c.left == c.right, c.equal) << c.shows;
        // Checked both ways because a test that merely looked for the left errors on the right
        // would accept {0} against {0, 1} and fail only when turned round.
        EXPECT_EQ(c.right == c.left, c.equal) << c.shows << ", the other way round";
    }

    // The indexes point into the moved list.
    auto moved = errors(*a, {{0, ""}, {1, "t"}, {2, "t"}});
    Status::Errors taken = std::move(moved);
    ASSERT_EQ(taken.untagged().size(), 1u);
    // Compares addresses, not contents: after the move the untagged index must refer to the
    // element that the new object owns.
    EXPECT_EQ(taken.untagged()[0], &taken.errors().front());
    // Unlike pauses, several errors under one tag are all kept.
    EXPECT_EQ(taken.tagged().count(tag("t")), 2u);
    EXPECT_TRUE(taken.contains(tag("t"), *std::next(taken.errors().begin())));
    // The same error is found under its tag just above; without a tag the lookup covers untagged
    // errors only.
    EXPECT_FALSE(taken.contains(*std::next(taken.errors().begin())));
}

TEST(Events, TheJsonOfPausesAndForcedErrors)
{
    Settings settings;
    settings.error(7, 0, "", "Blocked \"here\"", "example.com");
    settings.error(8, 7, "", "Also blocked");
    auto rules = settings.errors();
    // Relies on the rules coming in the order filed: the front is 7, with an alias and from the
    // cluster, and the back is 8, with neither.
    Status::Error aliased(rules->rules().front()), plain(rules->rules().back());
    Local::Paused pause(5, Norvander::Dns::Hostname("bücher.example", false), true), bare(6, {}, false);
    auto news = tag("news");

    // Which fields appear depends on the event: resumed leaves out the alias that paused shows,
    // and unblocked leaves out the cluster flag but keeps the alias. In the raw strings the
    // backslashes are literal, so the quotes in the description must come out escaped.
    const std::pair<Events::Message, const char *> cases[] = {
        {Events::Paused(root, bare), R"({"event":"paused","id":6,"cluster":false})"},
        {Events::Paused(root, news, pause),
         R"({"event":"paused","tag":"news","id":5,"cluster":true,"alias":"bücher.example"})"},
        {Events::Resumed(root, news, pause), R"({"event":"resumed","tag":"news","id":5,"cluster":true})"},
        {Events::Resumed(root, bare), R"({"event":"resumed","id":6,"cluster":false})"},
        {Events::Blocked(root, aliased),
         R"({"event":"blocked","id":7,"code":550,"extended":"5.7.1","description":"Blocked \"here\"",)"
         R"("cluster":true,"alias":"example.com"})"},
        {Events::Blocked(root, news, plain),
         R"({"event":"blocked","tag":"news","id":8,"code":550,"extended":"5.7.1","description":"Also blocked",)"
         R"("cluster":false})"},
        {Events::Unblocked(root, aliased),
         R"({"event":"unblocked","id":7,"code":550,"extended":"5.7.1","description":"Blocked \"here\"",)"
         R"("alias":"example.com"})"},
        {Events::Unblocked(root, news, plain),
         R"({"event":"unblocked","tag":"news","id":8,"code":550,"extended":"5.7.1","description":"Also blocked"})"},
    };
    for (const auto &[event, expected] : cases)
        EXPECT_EQ(compact(event.json()), expected);
}

} // namespace
