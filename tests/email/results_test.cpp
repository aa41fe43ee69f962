// The results, tried pairs and trace of a record across consumptions: attempt numbers, the window of the current
// attempt, trace delays and totals.
#include "email/results.h"
#include "email/trace.h"
#include "foundation/json/value.h"
#include "foundation/toolbox/datetime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Norvander::Dns::IpAddress;
using Norvander::JSON::parse;
using Norvander::JSON::Value;

namespace
{
const double at = 1780000000; // 2026-05-28 20:26:40 UTC

std::string sql(double time)
{
    Norvander::Toolbox::DateTime date(time);
    return date.sql();
}

std::string pairs(const Email::Attempts &attempts)
{
    std::string text;
    for (const auto &[local, remote] : attempts.list())
        text += std::string(DNS::Printable(local).data()) + ">" + DNS::Printable(remote).data() + " ";
    return text;
}
} // namespace

TEST(Results, AttemptNumbersAcrossConsumptions)
{
    // a record without results gets its array, and the first consumption is attempt 1
    Value record = parse(R"({"recipient":"a@example.org"})");
    {
        Email::Results results(record, "results");
        EXPECT_EQ(record["results"].type(), fjson_type_array);
        results.update(at);
        EXPECT_EQ(results.attempt(), 1);
        results.add(parse(R"({"state":"connect","result":"error"})"));
    }
    EXPECT_EQ(record["results"].get(0)["attempt"].numeric(), 1);

    // the last result says 3 (other elements say otherwise): a new consumption makes attempt 4
    record = parse(R"({"results":[{"attempt":7},{"attempt":3,"time":"2020-01-01 00:00:00"}]})");
    Email::Results results(record, "results");
    EXPECT_EQ(results.attempt(), 3);
    results.update(at);
    EXPECT_EQ(results.attempt(), 4);
    Value result = parse(R"({"state":"data","result":"success"})");
    results.add(result);
    results.add(result);
    result.set("changed", Value(true));
    EXPECT_EQ(results.appended(), 2u);
    EXPECT_FALSE(results.delivered());
    ASSERT_EQ(record["results"].size(), 4u);
    EXPECT_EQ(record["results"].get(3).str(), R"({ "state": "data", "result": "success", "attempt": 4 })")
        << "a copy: the caller's later change does not show";

    // odd kinds of stored attempt numbers, and a "results" that is no array
    const std::pair<const char *, int64_t> stored[] = {
        {R"({"results":[{"attempt":2.9}]})", 2},
        {R"({"results":[{"attempt":"5"}]})", 5},
        {R"({"results":[{}]})", 0},
        {R"({"results":{"attempt":3}})", 0},
        {R"({"results":"many"})", 0},
    };
    for (const auto &[text, expected] : stored)
    {
        Value other = parse(text);
        Email::Results read(other, "results");
        EXPECT_EQ(read.attempt(), expected) << text;
        EXPECT_EQ(other["results"].type(), fjson_type_array) << text;
    }
}

TEST(Results, UpdateCollectsThePairsOfTheCurrentAttemptSinceItsStart)
{
    std::string before = sql(at - 1), start = sql(at), later = sql(at + 60);
    std::string text = R"({"results":[)"
                       // an earlier attempt, after the time: not this attempt
                       R"({"attempt":2,"time":")" +
                       later +
                       R"(","from":"192.0.2.9","to":"198.51.100.9"},)"
                       // this attempt, but before it was scheduled
                       R"({"attempt":3,"time":")" +
                       before +
                       R"(","from":"192.0.2.8","to":"198.51.100.8"},)"
                       // missing, null and unparsable addresses
                       R"({"attempt":3,"time":")" +
                       later +
                       R"(","from":"192.0.2.7"},)"
                       R"({"attempt":3,"time":")" +
                       later +
                       R"(","from":null,"to":"198.51.100.7"},)"
                       R"({"attempt":3,"time":")" +
                       later +
                       R"(","from":"mx.example.org","to":"198.51.100.6"},)"
                       // no attempt number at all, and a null one
                       R"({"time":")" +
                       later +
                       R"(","from":"192.0.2.5","to":"198.51.100.5"},)"
                       R"({"attempt":null,"time":")" +
                       later +
                       R"(","from":"192.0.2.5","to":"198.51.100.5"},)"
                       // at the very start, later, and with a time nobody can read (now): these count
                       R"({"attempt":3,"time":")" +
                       start +
                       R"(","from":"2001:db8::1","to":"2001:db8::2"},)"
                       R"({"attempt":3,"time":")" +
                       later +
                       R"(","from":"192.0.2.1","to":"198.51.100.2"},)"
                       R"({"attempt":3,"time":"soon","from":"192.0.2.1","to":"198.51.100.1"}]})";
    Value record = parse(text.c_str());
    ASSERT_EQ(record.type(), fjson_type_object);
    Email::Results results(record, "results");
    results.update(at);
    EXPECT_EQ(results.attempt(), 3) << "pairs were tried: the attempt goes on";
    EXPECT_EQ(pairs(results.attempts()), "192.0.2.1>198.51.100.1 192.0.2.1>198.51.100.2 2001:db8::1>2001:db8::2 ");
    EXPECT_TRUE(results.attempts().contains(IpAddress("192.0.2.1"), IpAddress("198.51.100.2")));
    EXPECT_FALSE(results.attempts().contains(IpAddress("192.0.2.9"), IpAddress("198.51.100.9")));

    // a time after every result: nothing of this attempt, so a new one
    Email::Results again(record, "results");
    again.update(at + 100000000); // after now, so even the unreadable time is before it
    EXPECT_EQ(again.attempt(), 4);
    EXPECT_TRUE(again.attempts().empty());
}

TEST(Results, PairHashesAreEqualAcrossOrders)
{
    const std::vector<std::pair<const char *, const char *>> list = {
        {"192.0.2.1", "198.51.100.1"},
        {"2001:db8::1", "198.51.100.1"},
        {"192.0.2.1", "2001:db8::9"},
        {"192.0.2.1", "198.51.100.1"}, // duplicates are kept
    };
    Email::Attempts forward, backward;
    for (size_t i = 0; i < list.size(); ++i)
    {
        forward.add(IpAddress(list[i].first), IpAddress(list[i].second));
        backward.add(IpAddress(list[list.size() - 1 - i].first), IpAddress(list[list.size() - 1 - i].second));
    }
    EXPECT_EQ(forward.hash(), backward.hash());
    EXPECT_EQ(forward.size(), 4u);
    EXPECT_EQ(pairs(forward), pairs(backward));

    // the hash of the sorted list, mixed in pair by pair, local then remote
    Email::Hash expected;
    for (const char *address : {"192.0.2.1", "198.51.100.1", "192.0.2.1", "198.51.100.1", "192.0.2.1", "2001:db8::9",
                                "2001:db8::1", "198.51.100.1"})
        expected.add(IpAddress(address));
    EXPECT_EQ(forward.hash(), expected);

    Email::Attempts fewer;
    fewer.add(IpAddress("192.0.2.1"), IpAddress("198.51.100.1"));
    EXPECT_NE(fewer.hash(), forward.hash());
}

TEST(Trace, DelaysAndTotalsWithMilliseconds)
{
    Value record = parse(R"({"trace":"none"})");
    {
        Email::Trace trace(record, "trace");
        EXPECT_EQ(record["trace"].type(), fjson_type_array);
        trace.add(Email::Trace::Consumed(at + 0.25, "outbox"));
        trace.add(Email::Trace::Transient(at + 2.75));
        EXPECT_DOUBLE_EQ(trace.total(), 2.5);
    }
    Value first = record["trace"].get(0), second = record["trace"].get(1);
    EXPECT_EQ(first.str(), R"({ "time": "2026-05-28 20:26:40.250", "type": "consumed", "queue": "outbox", )"
                           R"("delay": 0.0, "total": 0.0 })");
    EXPECT_EQ(second.str(), R"({ "time": "2026-05-28 20:26:42.750", "type": "result", "result": "transient", )"
                            R"("delay": 2.5, "total": 2.5 })");

    // the next consumption reads the last time and a total of 7.9 as 7
    record = parse(R"({"trace":[{"time":"2026-05-28 20:26:40.500","type":"result","total":7.9}]})");
    Email::Trace trace(record, "trace");
    EXPECT_DOUBLE_EQ(trace.last(), at + 0.5);
    EXPECT_DOUBLE_EQ(trace.total(), 7);
    trace.add(Email::Trace::Success(at + 10.5));
    trace.add(Email::Trace::Failure(at + 11));
    Value last = record["trace"].get(2);
    EXPECT_EQ(record["trace"].get(1)["result"].str(), "success");
    EXPECT_DOUBLE_EQ(record["trace"].get(1)["delay"].decimal(), 10);
    EXPECT_EQ(last["result"].str(), "failure");
    EXPECT_DOUBLE_EQ(last["delay"].decimal(), 0.5);
    EXPECT_DOUBLE_EQ(last["total"].decimal(), 17.5);

    // an event made for a result carries its time in whole seconds until the trace stamps it
    Email::Trace::Result made(at + 0.5, "success");
    EXPECT_EQ(made.object().str(), R"({ "time": "2026-05-28 20:26:40", "type": "result", "result": "success" })");
}
