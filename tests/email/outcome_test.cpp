#include "../result/connection.h"
#include "database/lines.h"
#include "email/message.h"
#include "email/personalized.h"
#include "message.h"
#include "result/error.h"
#include "result/failure.h"
#include "result/success.h"
#include "threads/worker.h"

#include <gtest/gtest.h>

#include <cstring>

using EmailTest::configuration;
using EmailTest::message;
using EmailTest::now;
using EmailTest::Recorder;
using Norvander::JSON::parse;
using Norvander::JSON::Value;
using Result::Internal;
using Result::State;
using Result::Type;

namespace
{

const std::shared_ptr<Status::MtaInfo> mta;

/// A connection from 192.0.2.1 to 198.51.100.25, five seconds after the consumption.
ResultTest::Connection connection()
{
    ResultTest::Connection made;
    made.time = now + 5;
    made.local = Norvander::Dns::IpAddress("192.0.2.1");
    made.remote = Norvander::Dns::IpAddress("198.51.100.25");
    return made;
}

Result::Failure failure(const ResultTest::Connection &on, unsigned code, const char *reply)
{
    return {State::Rcptto, Type::Error, on, "mx.example.org", code, reply, strlen(reply)};
}

Result::Untried transient(double time)
{
    return {State::Dns, Internal::LookupTimeout, time, false};
}

Value record(const Recorder::Publication &publication)
{
    return parse(publication.record.c_str());
}

/// "results" of a published record as (attempt, state, description) texts.
std::vector<std::string> summary(const Value &published)
{
    std::vector<std::string> result;
    auto array = published["results"];
    for (size_t i = 0; i < array.size(); ++i)
    {
        auto element = array.get(static_cast<int>(i));
        result.push_back(element["attempt"].str() + " " + element["state"].str() + " " + element["description"].str());
    }
    return result;
}

} // namespace

TEST(EmailOutcome, DefaultIntervalsByAttempt)
{
    auto config = configuration();
    const long expected[] = {600, 1800, 1800, 3600, 3600, 7200, 7200, 7200};
    for (int attempt = 1; attempt <= 8; ++attempt)
    {
        SCOPED_TRACE(attempt);
        Recorder recorder;
        std::string text = "{}";
        if (attempt > 1)
            text = R"({"results":[{"attempt":)" + std::to_string(attempt - 1) + R"(,"time":"2024-01-01 00:00:00"}]})";
        auto made = message(recorder, *config, text.c_str());
        ASSERT_EQ(made->results.attempt(), attempt);
        // the later of the consumption time and the error's time is the base
        EXPECT_EQ(made->append(mta, transient(now + 30)), 1U);
        ASSERT_EQ(recorder.publications.size(), 1U);
        const auto &published = recorder.publications[0];
        EXPECT_EQ(published.where, "outbox");
        EXPECT_TRUE(published.retry);
        EXPECT_EQ(published.delay, expected[attempt - 1]);
        EXPECT_DOUBLE_EQ(made->attempt, now + 30 + static_cast<double>(expected[attempt - 1]));
        EXPECT_EQ(record(published)["results"].get(attempt > 1 ? 1 : 0)["attempt"].numeric(), attempt);
        EXPECT_TRUE(made->processed);
    }
}

TEST(EmailOutcome, AttemptLimits)
{
    auto config = configuration();
    auto limited = configuration({"--max-attempts=2"});
    const char *third = R"("results":[{"attempt":2,"time":"2024-01-01 00:00:00"}])";
    const struct
    {
        const Config::File &config;
        std::string record;
        const char *where;
    } cases[] = {
        {*config, std::string("{\"maxattempts\":3,") + third + "}", "failure"},
        {*config, std::string("{\"maxattempts\":\"4 times\",") + third + "}", "outbox"},
        {*limited, std::string("{") + third + "}", "failure"},
        {*limited, std::string("{\"maxattempts\":0,") + third + "}", "outbox"},
        {*limited, std::string("{\"maxattempts\":null,") + third + "}", "failure"},
        // compared unsigned: a negative limit never ends the message
        {*limited, std::string("{\"maxattempts\":-1,") + third + "}", "outbox"},
    };
    for (const auto &row : cases)
    {
        SCOPED_TRACE(row.record);
        Recorder recorder;
        auto made = message(recorder, row.config, row.record.c_str());
        auto on = connection();
        made->append(mta, failure(on, 451, "4.3.0 later"));
        ASSERT_EQ(recorder.publications.size(), 1U);
        EXPECT_EQ(recorder.publications[0].where, row.where);
        if (std::string(row.where) != "failure") continue;
        auto published = record(recorder.publications[0]);
        EXPECT_EQ(summary(published),
                  (std::vector<std::string>{"2 null null", "3 rcptto later",
                                            "3 process Message attempts exhausted before delivery"}));
        EXPECT_FALSE(published.contains("nextattempt"));
    }
}

TEST(EmailOutcome, DeadlineCapsTheDelay)
{
    auto config = configuration();
    Recorder recorder;
    auto made = message(recorder, *config, R"({"maxdelivertime":"2024-01-02 03:05:45"})");
    made->append(mta, transient(now));
    ASSERT_EQ(recorder.publications.size(), 1U);
    EXPECT_EQ(recorder.publications[0].delay, 101);
    EXPECT_EQ(record(recorder.publications[0])["nextattempt"]["time"].str(), "2024-01-02 03:05:46");
}

TEST(EmailOutcome, GreylistingPinsTheAddresses)
{
    auto config = configuration();
    Recorder recorder;
    auto made = message(recorder, *config, R"({"nextattempt":{"from":"192.0.2.99"}})");
    auto on = connection();
    EXPECT_EQ(made->append(mta, failure(on, 451, "4.7.1 greylisted, try again")), 1U);
    ASSERT_EQ(recorder.publications.size(), 1U);
    auto next = record(recorder.publications[0])["nextattempt"];
    EXPECT_EQ(next["to"].str(), "198.51.100.25");
    EXPECT_EQ(next["from"].str(), "192.0.2.1");
    EXPECT_EQ(next["time"].str(), "2024-01-02 03:14:10");
    EXPECT_TRUE(made->results.attempts().contains(on.local, on.remote));
}

TEST(EmailOutcome, FatalFailureEndsTheMessage)
{
    auto config = configuration();
    Recorder recorder;
    auto made = message(recorder, *config,
                        R"({"envelope":"s@example.org","recipient":"r@example.org","dsn":{"notify":"FAILURE"},)"
                        R"("mime":"M","tracing":true})");
    auto on = connection();
    EXPECT_EQ(made->append(mta, failure(on, 550, "5.1.1 no such user")), 1U);
    // the notification comes first: a reporter job, and no failure record yet
    ASSERT_EQ(recorder.jobs, 1);
    EXPECT_EQ(recorder.publications.size(), 0U);
    made->assign(std::make_unique<Email::Personalized>(std::string("From: s@example.org\r\n\r\nM")));
    recorder.work[0]->process(nullptr);
    EXPECT_EQ(recorder.order, (std::vector<std::string>{"dsn", "failure"}));
    ASSERT_EQ(recorder.publications.size(), 1U);
    auto published = record(recorder.publications[0]);
    EXPECT_FALSE(published.contains("nextattempt"));
    EXPECT_FALSE(published.contains("mime"));
    EXPECT_EQ(published["trace"].get(0)["result"].str(), "failure");
}

TEST(EmailOutcome, RewriteDecisionWins)
{
    auto config = configuration();
    Recorder recorder;
    auto made = message(recorder, *config, "{}");
    made->nextattempt.decide(Email::NextAttempt::Rewrite);
    auto on = connection();
    made->append(mta, failure(on, 550, "5.1.1 no such user"));
    made->append(mta, Result::Untried(State::Process, Internal::InvalidMime, now, true));
    ASSERT_EQ(recorder.publications.size(), 1U);
    EXPECT_EQ(recorder.publications[0].where, "outbox");
    EXPECT_TRUE(record(recorder.publications[0]).contains("nextattempt"));
}

TEST(EmailOutcome, FallbackAndRepublish)
{
    auto config = configuration();
    DatabaseTest::Lines lines;
    Recorder recorder;
    {
        auto made = message(recorder, *config, R"({"tracing":1})", now, 21);
        auto on = connection();
        EXPECT_EQ(made->append(mta, Result::Failure(State::Connect, Internal::ConnectRefused, on)), 0U);
        EXPECT_FALSE(made->processed);
        EXPECT_TRUE(recorder.publications.empty());
        EXPECT_EQ(made->record.value()["trace"].get(0)["result"].str(), "transient");
        EXPECT_EQ(made->results.appended(), 1U);

        // refused for now after a result: a retry with the interval
        EXPECT_TRUE(made->republish());
        EXPECT_TRUE(made->republish());
        made->append(mta, transient(now));

        // without a result: 60 seconds, not a retry
        auto fresh = message(recorder, *config, "{}", now, 22);
        EXPECT_TRUE(fresh->republish());

        // one that goes nowhere: rejected
        auto dropped = message(recorder, *config, "{}", now, 23);
    }
    ASSERT_EQ(recorder.publications.size(), 2U);
    EXPECT_TRUE(recorder.publications[0].retry);
    EXPECT_EQ(recorder.publications[0].delay, 600);
    EXPECT_FALSE(recorder.publications[1].retry);
    EXPECT_EQ(recorder.publications[1].delay, 60);
    EXPECT_EQ(record(recorder.publications[1])["nextattempt"]["time"].str(), "2024-01-02 03:05:05");

    auto republished = lines.starting("mail was republished that was already processed", Norvander::Logging::warning);
    auto appended =
        lines.starting("error was appended to a mail that was already processed", Norvander::Logging::warning);
    EXPECT_EQ(republished.size(), 1U);
    EXPECT_EQ(appended.size(), 1U);
    // each followed by the results
    EXPECT_EQ(lines.starting("[ { ", Norvander::Logging::warning).size(), 2U);

    EXPECT_EQ(recorder.rejects, (std::vector<unsigned long>{23}));
    recorder.release();
    EXPECT_EQ(recorder.acks, (std::vector<unsigned long>{21, 22}));
}

TEST(EmailOutcome, KeptBodies)
{
    auto config = configuration();
    const struct
    {
        const char *flags;
        bool kept;
    } cases[] = {
        {"", false},
        {R"("keepbody":true,)", true},
        {R"("keepmime":"no",)", true},
        {R"("keepmime":0,"keepbody":false,)", false},
        {R"("keepmime":0.5,)", false},
        {R"("keepbody":1.5,)", true},
    };
    for (const auto &row : cases)
    {
        SCOPED_TRACE(row.flags);
        Recorder recorder;
        auto text = std::string("{") + row.flags + R"("mime":"M","body":"B","ips":["192.0.2.1"]})";
        auto made = message(recorder, *config, text.c_str());
        auto on = connection();
        EXPECT_EQ(made->append(mta, Result::Success(State::Data, Type::Accepted, on, "mx", false)), 1U);
        ASSERT_EQ(recorder.publications.size(), 1U);
        EXPECT_EQ(recorder.publications[0].where, "success");
        auto published = record(recorder.publications[0]);
        EXPECT_EQ(published.contains("mime"), row.kept);
        EXPECT_EQ(published.contains("body"), row.kept);
        EXPECT_EQ(published["ips"].str(), R"([ "192.0.2.1" ])");
    }
}

TEST(EmailOutcome, FailsComesBackAndIsDelivered)
{
    auto config = configuration();
    Recorder first;
    auto made = message(first, *config, R"({"recipient":"r@example.org","mime":"M"})");
    auto on = connection();
    made->append(mta, failure(on, 451, "4.7.1 greylisted"));
    ASSERT_EQ(first.publications.size(), 1U);

    // consumed again at the scheduled time: the next attempt over the same pair
    Recorder second;
    double again = made->attempt;
    auto back = message(second, *config, first.publications[0].record.c_str(), again);
    EXPECT_EQ(back->results.attempt(), 2);
    EXPECT_EQ(back->preferences.to(), on.remote);
    auto later = connection();
    later.time = again + 2;
    EXPECT_EQ(back->append(mta, Result::Success(State::Data, Type::Accepted, later, "mx", true)), 1U);
    EXPECT_TRUE(back->results.delivered());
    EXPECT_TRUE(back->results.relayed());
    ASSERT_EQ(second.publications.size(), 1U);
    auto published = record(second.publications[0]);
    EXPECT_EQ(summary(published), (std::vector<std::string>{"1 rcptto greylisted", "2 data null"}));
    EXPECT_EQ(published["results"].get(1)["dsn"].str(), "true");
    EXPECT_FALSE(published.contains("nextattempt"));
    EXPECT_FALSE(published.contains("mime"));
}

TEST(EmailOutcome, FinalRecordsHoldNoSecrets)
{
    auto config = configuration();
    const char *secrets =
        R"({"smarthost":{"hostname":"relay.example.org","username":"u","password":"pw"},)"
        R"("dkim":[{"domain":"example.org","selector":"s","key":"PRIVATE"},{"domain":"b.example","key":"OTHER"}]})";
    const char *single = R"({"dkim":{"domain":"example.org","selector":"s","key":"PRIVATE"}})";
    for (const char *text : {secrets, single})
    {
        SCOPED_TRACE(text);
        auto on = connection();
        Recorder recorder;
        // retried: the next attempt still needs them
        auto retried = message(recorder, *config, text);
        retried->append(mta, transient(now));
        auto delivered = message(recorder, *config, text);
        delivered->append(mta, Result::Success(State::Data, Type::Accepted, on, "mx", false));
        auto failed = message(recorder, *config, text);
        failed->append(mta, failure(on, 550, "5.7.1 refused"));
        ASSERT_EQ(recorder.publications.size(), 3U);
        EXPECT_NE(recorder.publications[0].record.find("PRIVATE"), std::string::npos);
        for (size_t i = 1; i < 3; ++i)
        {
            SCOPED_TRACE(recorder.publications[i].where);
            const auto &published = recorder.publications[i].record;
            EXPECT_EQ(published.find("PRIVATE"), std::string::npos);
            EXPECT_EQ(published.find("OTHER"), std::string::npos);
            EXPECT_EQ(published.find("\"pw\""), std::string::npos);
            EXPECT_NE(published.find("example.org"), std::string::npos);
        }
        if (text == secrets)
        {
            EXPECT_NE(recorder.publications[0].record.find("\"pw\""), std::string::npos);
        }
    }
}

TEST(EmailOutcome, SuccessNotifiedOnlyWhenTheNextHopDidNotTakeTheRequest)
{
    auto config = configuration();
    for (bool relayed : {false, true})
    {
        SCOPED_TRACE(relayed);
        Recorder recorder;
        auto made = message(recorder, *config,
                            R"({"envelope":"s@example.org","recipient":"r@example.org","dsn":{"notify":"SUCCESS"},)"
                            R"("mime":"M"})");
        auto on = connection();
        EXPECT_EQ(made->append(mta, Result::Success(State::Data, Type::Accepted, on, "mx", relayed)), 1U);
        if (relayed)
        {
            // the next hop notifies the sender itself
            EXPECT_EQ(recorder.jobs, 0);
            EXPECT_EQ(recorder.order, std::vector<std::string>{"success"});
            continue;
        }
        ASSERT_EQ(recorder.jobs, 1);
        EXPECT_EQ(recorder.order, std::vector<std::string>{});
        made->assign(std::make_unique<Email::Personalized>(std::string("Subject: x\r\n\r\nM")));
        made.reset();
        recorder.work[0]->process(nullptr);
        EXPECT_EQ(recorder.order, (std::vector<std::string>{"dsn", "success"}));
        EXPECT_NE(recorder.notices[0].second.find("Action: relayed"), std::string::npos);
        recorder.release();
        EXPECT_EQ(recorder.acks, std::vector<unsigned long>{7});
    }
}
