/*
 * Refused mail on pipelined connections, through the program against Debian's Postfix (tests/fixtures/
 * postfix-receiver) in place of the sinks of d1.test and d2.test. Both defer: MAIL FROM from a "defer..." sender and
 * RCPT TO for a "later..." recipient get 451, and DATA then 503 or 554. A refusal costs its record one result and its
 * transaction, never the connection: d1.test's server lets no number of refusals end a session, so its sessions last
 * as long as the capacity lets them (messages per connection, idle time) and end with the program's QUIT; d2.test's
 * keeps Postfix's own limits and ends a session with 421 after ten refused messages, which ends the connection
 * without a result for anyone. What each session carried is Postfix's count at its end.
 */
#include "e2e/harness.h"
#include "e2e/programsuite.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>

namespace
{

using E2e::Harness;
using E2e::text;
using Norvander::JSON::Value;

/// d1.test's connections: at most two at once, and their messages each.
constexpr int connections = 2;
constexpr int messagesPerConnection = 25;
/// The records of each domain.
constexpr int d1Records = 100;
constexpr int d2Records = 40;
/// Postfix's limit of 20 errors: two per refused message.
constexpr int postfixMessages = 10;

E2e::Postfix postfix;

/// One attempt only.
std::string record(const std::string &sender, const std::string &recipient, const std::string &source)
{
    const std::string mime = "From: " + sender + "\r\nTo: " + recipient + "\r\nSubject: pipelined\r\n\r\nbody\r\n";
    return R"({"envelope":")" + sender + R"(","recipient":")" + recipient + R"(","mime":")" + E2e::escaped(mime) +
           R"(","maxattempts":1,"ips":[")" + source + "\"]}";
}

/// One session as Postfix counted it at its end.
struct Session
{
    /// RCPT TO commands, answered or not.
    int rcpts = 0;
    /// Ended by the client's QUIT, not by the server.
    bool quit = false;
};

/// The sessions from a client that have ended, and whether every session it opened has.
std::vector<Session> sessions(const std::string &client, bool &ended)
{
    std::vector<Session> result;
    size_t opened = 0;
    std::istringstream log(Fixtures::readFile(postfix.log()));
    const std::string peer = "unknown[" + client + "]";
    for (std::string line; std::getline(log, line);)
    {
        // "... postfix/smtpd[PID]: disconnect from unknown[ADDRESS] ehlo=1 mail=10 rcpt=0/10 ... quit=1 commands=..."
        if (line.find("]: connect from " + peer) != std::string::npos) ++opened;
        size_t at = line.find("]: disconnect from " + peer + " ");
        if (at == std::string::npos) continue;
        std::istringstream counts(line.substr(at + peer.size() + 19));
        Session session;
        for (std::string count; counts >> count;)
        {
            size_t slash = count.find('/');
            if (count.rfind("rcpt=", 0) == 0)
                session.rcpts = std::stoi(slash != std::string::npos ? count.substr(slash + 1) : count.substr(5));
            if (count == "quit=1") session.quit = true;
        }
        result.push_back(session);
    }
    ended = opened == result.size();
    return result;
}

class Pipelining : public E2e::ProgramSuite<Pipelining>
{
protected:
    static void SetUpTestSuite()
    {
        Harness &harness = Harness::instance();
        if (!harness.error.empty()) return;
        harness.sink(0).stop();
        harness.sink(1).stop();
        try
        {
            postfix.start(
                {harness.sink(0).address() + ":no:deferring", harness.sink(1).address() + ":no:deferring-limited"});
        }
        catch (const std::exception &failure)
        {
            FAIL() << failure.what();
        }
        std::vector<std::string> rows = E2e::capacity(
            1, "d1.test", {{"ip_maxconnections", connections}, {"connection_maxmessages", messagesPerConnection}});
        for (const std::string &row : E2e::capacity(2, "d2.test", {{"ip_maxconnections", 1}}))
            rows.push_back(row);
        startProgram(rows, {});
    }
    static void TearDownTestSuite()
    {
        ProgramSuite::TearDownTestSuite();
        postfix.stop();
    }
};

TEST_F(Pipelining, RefusedMessagesShareTheirConnection)
{
    Harness &harness = Harness::instance();
    std::vector<std::string> records;
    std::map<std::string, std::string> expected;
    for (int index = 0; index < d1Records; ++index)
    {
        const std::string number = std::to_string(index);
        if (index % 10 == 3)
        {
            records.push_back(record("s@d1.test", "ok" + number + "@d1.test", E2e::sources[0]));
            expected["ok" + number + "@d1.test"] = "success";
        }
        else if (index % 10 == 7)
        {
            records.push_back(record("defer" + number + "@d1.test", "r" + number + "@d1.test", E2e::sources[0]));
            expected["r" + number + "@d1.test"] = "mailfrom 451 4.7.1";
        }
        else
        {
            records.push_back(record("s@d1.test", "later" + number + "@d1.test", E2e::sources[0]));
            expected["later" + number + "@d1.test"] = "rcptto 451 4.2.0";
        }
    }
    for (int index = 0; index < d2Records; ++index)
    {
        const std::string recipient = "later" + std::to_string(index) + "@d2.test";
        records.push_back(record("s@d2.test", recipient, E2e::sources[1]));
        expected[recipient] = "rcptto 451 4.2.0";
    }
    harness.publish("outbox", records);

    // every record's attempt
    std::map<std::string, std::string> outcomes;
    auto describe = [](bool success, const Value &record)
    {
        // the attempt; the end of the attempts follows it
        Value first = record["results"].get(0);
        return success
                   ? std::string("success")
                   : text(first["state"]) + " " + std::to_string(first["code"].numeric()) + " " + text(first["status"]);
    };
    ASSERT_TRUE(E2e::waitFor([&] { return E2e::takeOutcomes(outcomes, describe) >= expected.size(); }, 180))
        << outcomes.size() << " outcomes\n"
        << harness.queues() << E2e::Program::output();
    EXPECT_EQ(outcomes, expected);

    // every session over, by the program's QUIT at its limit or idle time, or by Postfix's 421
    std::vector<Session> d1, d2;
    ASSERT_TRUE(E2e::waitFor(
        [&]
        {
            bool d1Ended = false, d2Ended = false;
            d1 = sessions(E2e::sources[0], d1Ended);
            d2 = sessions(E2e::sources[1], d2Ended);
            return d1Ended && d2Ended;
        },
        60))
        << Fixtures::readFile(postfix.log()).size() << " bytes of Postfix's log";

    auto attempts = [](const std::vector<Session> &all)
    {
        int sum = 0;
        for (const Session &session : all)
            sum += session.rcpts;
        return sum;
    };
    std::cout << "d1.test: " << attempts(d1) << " attempts on " << d1.size()
              << " connections; d2.test: " << attempts(d2) << " on " << d2.size() << "\n";

    // one attempt per record, at least ten of them per connection, none beyond the capacity's limit
    EXPECT_EQ(attempts(d1), d1Records);
    EXPECT_LE(d1.size() * 10, static_cast<size_t>(d1Records));
    for (const Session &session : d1)
    {
        EXPECT_LE(session.rcpts, messagesPerConnection);
        EXPECT_TRUE(session.quit) << session.rcpts << " attempts, ended by the server";
    }

    // Postfix's 421 ends a session, not the record after it
    EXPECT_EQ(attempts(d2), d2Records);
    size_t cut = 0;
    for (const Session &session : d2)
    {
        EXPECT_LE(session.rcpts, postfixMessages);
        if (session.rcpts == postfixMessages && !session.quit) ++cut;
    }
    EXPECT_GE(cut, 1u);
}

} // namespace
