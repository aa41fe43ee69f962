// The outgoing SMTP client against scripted raw peers and smtp-sink, driven through a recording sender.
#include "fixtures/smtpsinks.h"
#include "smtp/clientharness.h"
#include "smtp/clientpeer.h"
#include "sql/resultimpl.h"
#include "sql/row.h"

#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{

using SmtpTest::joined;
using SmtpTest::lastText;
using SmtpTest::SmtpClient;
using SmtpTest::Then;

// Sets up a server conversation for each case, lets the harness run a client session against it,
// and compares the calls the client made to its sender with the expected text, often together with
// the lines the peer received. A raw peer follows a script in which an entry starting with "<" is
// sent and ">" reads a line, so a script has to match the client's commands one by one. Settings
// such as connection and then stay in force for later runs of the same test, so a case that
// depends on one sets it first. Raw peers share this port and run one after another.
constexpr uint16_t rawPort = 2525;

// The rows belong to AgainstSmtpSink, which finds each by its port and says what its options bring
// about; 2608, for one, delays the reply to RCPT by 3 seconds. gtest owns the environment, and the
// pointer is kept for the dump directory.
const auto *const sinks = static_cast<Fixtures::SmtpSinks *>(
    ::testing::AddGlobalTestEnvironment(new Fixtures::SmtpSinks("127.0.56.1", {{2601, {}},
                                                                               {2602, {"-e"}},
                                                                               {2603, {"-p"}},
                                                                               {2604, {"-f", "RCPT"}},
                                                                               {2605, {"-r", "MAIL"}},
                                                                               {2606, {"-Q", "."}},
                                                                               {2607, {"-q", "DATA"}},
                                                                               {2608, {"-p", "-W", "RCPT:3"}},
                                                                               {2609, {"-f", "."}},
                                                                               {2610, {"-q", "."}}})));

// The leading "<" is the script's mark and not part of the text; substr(1) takes it off where the
// greeting follows a proxy's reply in one entry.
const std::string greeting = "<220 mx.example.org ESMTP ready\r\n";
// A hyphen after the code announces a further line and a space marks the last. Because 8BITMIME is
// offered here, MAIL FROM carries BODY=8BITMIME.
const std::string ehlo = "<250-mx.example.org\r\n250 8BITMIME\r\n";
// With PIPELINING the client writes MAIL, RCPT and DATA without waiting, so scripts read three
// lines in a row after this reply.
const std::string ehloPipelining = "<250-mx.example.org\r\n250 PIPELINING\r\n";

struct RawCase
{
    const char *what;
    std::vector<std::string> script;
    // The sender's calls in order, joined by " | "; an error names the stage, a number and the
    // text, as in "error rcptto 3 550 no user".
    const char *calls;
    const char *lastReceived; // the last line the peer got, "" for none
    // What the sender does once the session is ready: hand over a message, close, or leave it
    // idle.
    Then then = Then::Send;
    /// The channel that gave the message out is gone.
    bool gone = false;
};

TEST_F(SmtpClient, FailureTableAgainstRawPeers)
{
    // The last calls of a row show what is left of the connection. When commands go one by one, a
    // refused MAIL FROM leaves it "reusable", since no transaction was opened; a refused RCPT TO
    // gives "invalid", because the accepted MAIL FROM has to be reset; after "lost" there is no
    // connection to use. A reply that arrives before its command was sent cannot be the answer to
    // it, so the rows with surplus lines end in "lost", except where the final 250 had already
    // settled the delivery.
    const RawCase cases[] = {
        {"delivery, one command per reply without PIPELINING",
         {greeting,      ">", ehlo, ">", "!", "<250 ok\r\n", ">", "!", "<250 ok\r\n",           ">",
          "<354 go\r\n", ">", ">",  ">", ">", ">",           ">", ">", "<250 2.0.0 queued\r\n", ">"},
         "connected | delivered 250 | reusable | closed",
         "QUIT"},
        {"a multi-line greeting, then HELO after 502",
         {"<220-mx.example.org first\r\n220 second\r\n", ">", "<502 no\r\n", ">", "<250 hi\r\n", "."},
         "connected | closed",
         "QUIT",
         Then::Close},
        {"greeting not 220", {"<554 go away\r\n", "."}, "patterns | error intro 3 554 go away | lost", "", Then::Close},
        {"EHLO 421",
         {greeting, ">", "<421 busy\r\n", "."},
         "patterns | error ehlo 3 421 busy | lost",
         "QUIT",
         Then::Close},
        {"HELO not 250",
         {greeting, ">", "<500 what\r\n", ">", "<550 no\r\n", "."},
         "patterns | error helo 3 550 no | lost",
         "QUIT",
         Then::Close},
        {"MAIL FROM refused keeps the connection",
         {greeting, ">", ehlo, ">", "<550 5.7.1 sender\r\n", ">", "."},
         "connected | patterns | error mailfrom 3 550 5.7.1 sender | reusable | closed",
         "QUIT"},
        {"RCPT TO refused",
         {greeting, ">", ehlo, ">", "<250 ok\r\n", ">", "<550 no user\r\n", ">", "."},
         "connected | patterns | error rcptto 3 550 no user | invalid | closed",
         "QUIT"},
        {"DATA not 354",
         {greeting, ">", ehlo, ">", "<250 ok\r\n", ">", "<250 ok\r\n", ">", "<554 no\r\n", "."},
         "connected | patterns | error data 3 554 no | lost",
         "QUIT"},
        {"final reply not 250",
         {greeting, ">", ehlo, ">", "<250 ok\r\n", ">", "<250 ok\r\n", ">", "<354 go\r\n", ">", ">", ">", ">", ">", ">",
          ">", "<552 too big\r\n", "."},
         "connected | patterns | error message 3 552 too big | invalid | closed",
         "."},
        {"lost at the final reply, lost_means_delivered off",
         {greeting, ">", ehlo, ">", "<250 ok\r\n", ">", "<250 ok\r\n", ">", "<354 go\r\n", ">", ">", ">", ">", ">", ">",
          ">", "|"},
         "connected | error message 23 | lost",
         "body"},
        {"connection lost while waiting for EHLO",
         {greeting, ">", "|"},
         "error ehlo 23 | lost",
         "EHLO mta.example.net",
         Then::Close},
        {"extra lines behind the EHLO reply answer nothing: the session ends at once, without QUIT",
         {greeting, ">", "<250-mx.example.org\r\n250 8BITMIME\r\n250 ok\r\n250 ok\r\n250 ok\r\n", "."},
         "error ehlo 27 | lost",
         "EHLO mta.example.net",
         Then::Hold},
        {"extra lines behind the greeting: no EHLO is written",
         {"<220 mx ESMTP\r\n220-canned\r\n220 more\r\n", "."},
         "error intro 27 | lost",
         "",
         Then::Close},
        {"a 4xx or 5xx out of turn decides the failure",
         {greeting, ">", "<250-mx.example.org\r\n250 8BITMIME\r\n554 5.7.1 go away\r\n", "."},
         "patterns | error ehlo 3 554 5.7.1 go away | lost",
         "EHLO mta.example.net",
         Then::Hold},
        {"354 and 250 in one packet: the 250 came before the data",
         {greeting, ">", ehlo, ">", "<250 ok\r\n", ">", "<250 ok\r\n", ">", "<354 go\r\n250 2.0.0 queued\r\n", "."},
         "connected | error data 27 | lost",
         "DATA"},
        {"without PIPELINING, MAIL answered for the whole transaction at once",
         {greeting, ">", ehlo, ">", "<250 ok\r\n250 ok\r\n354 go\r\n250 2.0.0 queued\r\n", "."},
         "connected | error mailfrom 27 | lost",
         "MAIL FROM:<s@example.org> BODY=8BITMIME"},
        {"pipelining: a reply beyond the three the block expects",
         {greeting, ">", ehloPipelining, ">", ">", ">", "<250 ok\r\n250 ok\r\n354 go\r\n250 2.0.0 queued\r\n", "."},
         "connected | error data 27 | lost",
         "DATA"},
        {"a line behind the final 250: the delivery stands, the session ends",
         {greeting, ">", ehlo, ">", "<250 ok\r\n", ">", "<250 ok\r\n", ">", "<354 go\r\n", ">", ">", ">", ">", ">", ">",
          ">", "<250 2.0.0 queued\r\n250 extra\r\n", "."},
         "connected | delivered 250 | reusable | closed",
         "QUIT"},
        {"a reply line over 10240 bytes is invalid, with a line end too",
         {greeting, ">", "<250 " + std::string(20000, 'y') + "\r\n", "."},
         "error ehlo 4 250 yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy | lost",
         "EHLO mta.example.net",
         Then::Close},
        {"lost while idle gives no error",
         {greeting, ">", ehlo, "|"},
         "connected | lost",
         "EHLO mta.example.net",
         Then::Hold},
        {"a three-digit line is a final reply",
         {greeting, ">", "<250\r\n", "."},
         "connected | closed",
         "QUIT",
         Then::Close},
        {"an invalid line",
         {greeting, ">", "<2x0 hello\r\n", "."},
         "error ehlo 4 2x0 hello | lost",
         "EHLO mta.example.net",
         Then::Close},
        {"a code mismatch",
         {greeting, ">", "<250-a\r\n251 b\r\n", "."},
         "error ehlo 4 251 b | lost",
         "EHLO mta.example.net",
         Then::Close},
        {"a line of 10241 bytes",
         {greeting, ">", "<" + std::string(10241, 'x'), "."},
         "error ehlo 4 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx | lost",
         "EHLO mta.example.net",
         Then::Close},
        {"STARTTLS 454: on without TLS and AUTH",
         {greeting, ">", "<250-mx\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n", ">", "<454 not now\r\n", "."},
         "connected | closed",
         "QUIT",
         Then::Close},
        {"text pushed after the 220 to STARTTLS is never the EHLO reply",
         {greeting, ">", "<250-mx\r\n250 STARTTLS\r\n", ">", "<220 go ahead\r\n250 injected\r\n", "~"},
         "securefailed | lost",
         "STARTTLS",
         Then::Close},
        {"pipelining: a refused MAIL FROM gives one result, the refused DATA ends the transaction",
         {greeting, ">", ehloPipelining, ">", ">", ">", "<550 sender\r\n554 no rcpt\r\n554 no data\r\n", ">", "."},
         "connected | patterns | error mailfrom 3 550 sender | patterns | patterns | invalid | closed",
         "QUIT"},
        {"pipelining: a refused RCPT TO and a 354 anyway: the final dot alone ends the transaction",
         {greeting, ">", ehloPipelining, ">", ">", ">", "<250 ok\r\n550 no user\r\n354 go\r\n", ">",
          "<554 no valid recipients\r\n", ">", "."},
         "connected | patterns | error rcptto 3 550 no user | patterns | invalid | closed",
         "QUIT"},
        {"a channel gone by the 354: the connection dropped before the data, without a result",
         {greeting, ">", ehlo, ">", "<250 ok\r\n", ">", "<250 ok\r\n", ">", "<354 go\r\n", "."},
         "connected | lost",
         "DATA",
         Then::Send,
         true},
        {"pipelining: a channel gone by the 354 as well",
         {greeting, ">", ehloPipelining, ">", ">", ">", "<250 ok\r\n250 ok\r\n354 go\r\n", "."},
         "connected | lost",
         "DATA",
         Then::Send,
         true},
    };
    for (const auto &c : cases)
    {
        // The peer is made before run() connects and destroyed at the end of the pass, which
        // leaves the port to the next row.
        SmtpTest::RawPeer peer("127.0.56.1", rawPort, c.script);
        then = c.then;
        channelGone = c.gone;
        EXPECT_EQ(run(sink(rawPort)), c.calls) << c.what;
        const auto &received = peer.received();
        EXPECT_EQ(lastText(received), c.lastReceived) << c.what << ": " << joined(received);
    }
}

struct UnicodeCase
{
    const char *what;
    const char *record;
    bool offered;
    /// Every line the peer received after EHLO.
    const char *received;
    const char *calls;
};

// A mailbox whose local part is not ASCII is never written in another form: without SMTPUTF8 it is refused before
// any command goes out, with it MAIL FROM declares SMTPUTF8.
TEST_F(SmtpClient, InternationalMailboxesAgainstRawPeers)
{
    const std::string utf8Ehlo = "<250-mx.example.org\r\n250-8BITMIME\r\n250 SMTPUTF8\r\n";
    const std::string accept = "<250 ok\r\n";
    // Continues a script after the EHLO reply: one read per command, then seven lines of the
    // message before the final reply.
    const std::vector<std::string> delivery = {">", accept, ">", accept, ">", "<354 go\r\n",           ">", ">",
                                               ">", ">",    ">", ">",    ">", "<250 2.0.0 queued\r\n", ">"};
    // An international domain has an ASCII form, its A-label, that a server without SMTPUTF8 can
    // take; a local part has none. So josé and jörg are refused there, while müller.example goes
    // out as xn--mller-kva.example.
    const UnicodeCase cases[] = {
        {"a UTF-8 recipient where SMTPUTF8 is offered",
         R"({"envelope":"s@example.org","recipient":"jos\u00e9@m\u00fcller.example"})", true,
         "MAIL FROM:<s@example.org> BODY=8BITMIME SMTPUTF8 | RCPT TO:<jos\u00e9@m\u00fcller.example> | DATA",
         "connected | delivered 250 | reusable | closed"},
        {"a UTF-8 recipient where it is not: refused for good before RCPT",
         R"({"envelope":"s@example.org","recipient":"jos\u00e9@m\u00fcller.example"})", false, "QUIT",
         "connected | error rcptto 3 5.6.7 SMTPUTF8 required but not offered | reusable | closed"},
        {"a UTF-8 sender where it is not: refused before MAIL",
         R"({"envelope":"j\u00f6rg@example.org","recipient":"r@example.org"})", false, "QUIT",
         "connected | error mailfrom 3 5.6.7 SMTPUTF8 required but not offered | reusable | closed"},
        {"an international domain where it is not: its A-label",
         R"({"envelope":"s@example.org","recipient":"r@m\u00fcller.example"})", false,
         "MAIL FROM:<s@example.org> BODY=8BITMIME | RCPT TO:<r@xn--mller-kva.example> | DATA",
         "connected | delivered 250 | reusable | closed"},
    };
    for (const auto &c : cases)
    {
        std::vector<std::string> script = {greeting, ">", c.offered ? utf8Ehlo : ehlo};
        // Derived from the expectation: a client that refuses by itself sends nothing but QUIT
        // after EHLO, so the script needs no replies for a delivery.
        bool refused = std::string(c.received) == "QUIT";
        if (refused)
            script.insert(script.end(), {">", "."});
        else
            script.insert(script.end(), delivery.begin(), delivery.end());
        SmtpTest::RawPeer peer("127.0.56.1", rawPort, script);
        EXPECT_EQ(run(sink(rawPort), c.record), c.calls) << c.what;
        auto received = peer.received();
        std::vector<std::string> commands;
        // Starts at 1 to skip EHLO. A delivery is compared by three lines, MAIL, RCPT and DATA,
        // and the message text after them is left out; a refusal by the single QUIT. A peer that
        // got fewer lines ends the loop early and fails the comparison.
        for (size_t i = 1; i < received.size() && commands.size() < (refused ? 1 : 3); ++i)
            commands.push_back(received[i]);
        EXPECT_EQ(joined(commands), c.received) << c.what << ": " << joined(received);
    }
}

struct DeadlineCase
{
    const char *what;
    double now, seconds, fires; // a wait of `seconds` at `now`, the running timer firing at `fires` (0: none)
    double armed;               // the delay armed, negative: the running timer kept
};

TEST(SmtpDeadline, NeverArmsMoreThanSixtySeconds)
{
    // A wait of 90 at time 100 ends at 190. A timer due at 130 comes first and is kept, the rest
    // being armed when it fires; a wait of 5 ends at 105, before that timer, so a new one is
    // needed. With no timer running the 90 are cut to 60.
    const DeadlineCase cases[] = {
        {"short", 100, 10, 0, 10},
        {"90 s arm 60 first", 100, 90, 0, 60},
        {"0 ends at the next iteration", 100, 0, 0, 0},
        {"a running timer that fires first is kept", 100, 90, 130, -1},
        {"one that fires later is replaced", 100, 5, 130, 5},
    };
    for (const auto &c : cases)
    {
        // A fresh one for each row, since a deadline remembers its end.
        Smtp::Deadline deadline;
        EXPECT_EQ(deadline.wait(c.now, c.seconds, c.fires), c.armed) << c.what;
    }
    // Armed at 0 for 60 of the 90 seconds, it fires at 60 with 90 - 60 = 30 left. At 90 nothing is
    // left, and a negative result from fired() means the wait is over, where from wait() it means
    // that the running timer is kept.
    Smtp::Deadline ninety;
    EXPECT_EQ(ninety.wait(0, 90, 0), 60);
    EXPECT_EQ(ninety.fired(60), 30) << "re-armed for the rest";
    EXPECT_LT(ninety.fired(90), 0) << "over at the deadline";
    EXPECT_LT(ninety.fired(91), 0);
}

struct FlagCase
{
    const char *what;
    Capacity::Flags::Bit flag;
    short value; // -1: not set
    std::vector<std::string> script;
    const char *calls;
};

TEST_F(SmtpClient, TimeoutsAndTheMeansDeliveredFlags)
{
    // Goes on to the point where the message text has been read and the final reply is due: from
    // here a failure leaves it open whether the server took the message. The two copies below
    // differ only in staying silent or hanging up.
    const std::vector<std::string> toFinal = {greeting,      ">", ehlo, ">", "<250 ok\r\n", ">", "<250 ok\r\n", ">",
                                              "<354 go\r\n", ">", ">",  ">", ">",           ">", ">",           ">"};
    auto silent = toFinal;
    silent.push_back(".");
    auto closing = toFinal;
    closing.push_back("|");
    const FlagCase cases[] = {
        {"time-out at the final reply, flag on", Capacity::Flags::TIMEOUT_MEANS_DELIVERED, 1, silent,
         "connected | unconfirmed | lost"},
        {"time-out at the final reply, flag off", Capacity::Flags::TIMEOUT_MEANS_DELIVERED, 0, silent,
         "connected | error message 22 | lost"},
        {"loss at the final reply, flag on", Capacity::Flags::LOST_MEANS_DELIVERED, 1, closing,
         "connected | unconfirmed | lost"},
        {"loss at the final reply, flag not set", Capacity::Flags::LOST_MEANS_DELIVERED, -1, closing,
         "connected | unconfirmed | lost"},
    };
    for (const auto &c : cases)
    {
        // A default connection also clears the flags of the row before. Its unset
        // LOST_MEANS_DELIVERED counts as on, whereas the failure table, which uses the harness's
        // own settings, expects an error for the same loss.
        connection = Capacity::Connection();
        connection.timeout_message = 0.2;
        connection.flags.set({c.flag}, c.value);
        SmtpTest::RawPeer peer("127.0.56.1", rawPort, c.script);
        EXPECT_EQ(run(sink(rawPort)), c.calls) << c.what;
    }

    // A time-out of 0 ends the wait at once, without QUIT.
    connection = Capacity::Connection();
    connection.timeout_ehlo = 0;
    SmtpTest::RawPeer peer("127.0.56.1", rawPort, {greeting, ">", "."});
    EXPECT_EQ(run(sink(rawPort)), "error ehlo 22 | lost");
    EXPECT_EQ(lastText(peer.received()), "EHLO mta.example.net");
}

TEST_F(SmtpClient, ConnectFailures)
{
    // Nothing listens on the port after the raw peer's, so the kernel refuses the connect at once.
    EXPECT_EQ(run(sink(rawPort + 1)), "error connect 21 | lost") << "refused";
    // An IPv6 server from an IPv4 sending address: the connect cannot even start, and is reported from the timer.
    EXPECT_EQ(run(sink(rawPort, "::1")), "error connect 21 | lost") << "not started";
    // Closed by the pipe before that report: the socket never opened, and the close still completes.
    closeAtOnce = true;
    EXPECT_EQ(run(sink(rawPort, "::1")), "closed") << "closed before the report";
    closeAtOnce = false;

    // A listener whose backlog is full drops the SYN, so the connect hangs until its time-out.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(rawPort + 2);
    inet_pton(AF_INET, "127.0.56.1", &where.sin_addr);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&where), sizeof(where)), 0);
    // Linux still queues one connection at a backlog of 0. Nobody accepts here, so the queue stays
    // full once the four fillers below have tried.
    ASSERT_EQ(listen(listener, 0), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i)
    {
        // Non-blocking, since the fillers that find the queue full would otherwise hang in connect
        // themselves; its result is ignored because a pending connect is as expected as a finished
        // one.
        int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(filler, reinterpret_cast<sockaddr *>(&where), sizeof(where));
        fillers.push_back(filler);
    }
    connection.timeout_connect = 0.3;
    EXPECT_EQ(run(sink(rawPort + 2)), "error connect 20 | lost") << "time-out";
    for (int filler : fillers)
        ::close(filler);
    ::close(listener);
}

/// One flood response of the given type and pattern.
std::unique_ptr<Capacity::Reduced> flood(const char *type, const char *pattern)
{
    // Capacity::Reduced is built from a database row, so a result with a single row is put
    // together in memory. Names and fields are matched by position, and numbers are given as text.
    std::vector<std::string> names = {"id", "type", "pattern", "pause", "duration", "name"};
    std::vector<std::string> fields = {"1", type, pattern, "60", "600", "flood"};
    auto result = std::make_shared<Norvander::Sql::CopiedResult>(names);
    result->append(fields, std::vector<bool>(fields.size(), false));
    return std::make_unique<Capacity::Reduced>(Norvander::Sql::Row(result, 0));
}

TEST_F(SmtpClient, FloodRulesThenResponseRulesThenTheError)
{
    // The first pattern does not occur in the reply and the second differs from it in case, so the
    // search must pass over one rule and then find "TRY AGAIN" in "try again later".
    floods.responses.push_back(flood("substr", "no match here"));
    floods.responses.push_back(flood("substr", "TRY AGAIN"));
    SmtpTest::RawPeer peer("127.0.56.1", rawPort, {greeting, ">", ehlo, ">", "<451 4.7.1 try again later\r\n", "."});
    // The flood rule is reported before the patterns are tried, and both come before the error.
    // The refused MAIL FROM still leaves the connection reusable.
    EXPECT_EQ(run(sink(rawPort)),
              "connected | capacity TRY AGAIN | patterns | error mailfrom 3 451 4.7.1 try again later | reusable | "
              "closed");
}

TEST_F(SmtpClient, ResetAfterARefusedRecipient)
{
    // Makes the sender answer "invalid" with a reset instead of a close.
    resetAfterInvalid = true;
    {
        SmtpTest::RawPeer peer(
            "127.0.56.1", rawPort,
            {greeting, ">", ehlo, ">", "<250 ok\r\n", ">", "<550 no\r\n", ">", "<250 reset\r\n", "."});
        EXPECT_EQ(run(sink(rawPort)), "connected | patterns | error rcptto 3 550 no | invalid | reset | closed");
        // RSET follows because the accepted MAIL FROM left a transaction open on the server; the
        // connection can then take another message.
        EXPECT_EQ(joined(peer.received()), "EHLO mta.example.net | MAIL FROM:<s@example.org> BODY=8BITMIME | "
                                           "RCPT TO:<r@example.org> | RSET | QUIT");
    }

    // RSET not answered with 250: the session ends with QUIT and no further result.
    SmtpTest::RawPeer refusing("127.0.56.1", rawPort,
                               {greeting, ">", ehlo, ">", "<250 ok\r\n", ">", "<550 no\r\n", ">", "<500 no\r\n", "."});
    // The missing "reset" is the point: a connection whose RSET failed is not offered for another
    // message.
    EXPECT_EQ(run(sink(rawPort)), "connected | patterns | error rcptto 3 550 no | invalid | lost");
    EXPECT_EQ(lastText(refusing.received()), "QUIT");
}

struct PipelinedCase
{
    const char *what;
    /// What the server answers after the pipelined block, and then.
    std::vector<std::string> script;
    const char *calls;
    /// Every line the server got after the block.
    const char *after;
};

// A refusal in a pipelined transaction costs the transaction, never the connection: the pipe's RSET follows and the
// server is ready for the next message. Only a 421 (or a wait that ends) gives the connection up.
TEST_F(SmtpClient, PipelinedRefusalsEndTheTransactionNotTheConnection)
{
    resetAfterInvalid = true;
    // Bounds the wait in the row where the server gives no reply to the lone dot.
    connection.timeout_message = 0.3;
    // The replies are matched to MAIL, RCPT and DATA by position, so in the first row 451 belongs
    // to RCPT and 554 to DATA. When DATA gets a 354 although the only recipient was refused, the
    // server waits for text, and the client has to send the single dot before RSET can be read as
    // a command. Whatever the dot is answered with, the message keeps the result it got from RCPT.
    const PipelinedCase cases[] = {
        {"451 to RCPT, 554 to DATA, as Postfix answers",
         {"<250 2.1.0 ok\r\n451 4.2.0 later\r\n554 5.5.1 no valid recipients\r\n", ">", "<250 2.0.0 reset\r\n", "."},
         "connected | patterns | error rcptto 3 451 4.2.0 later | patterns | invalid | reset | closed",
         "RSET | QUIT"},
        {"a 250 to the lone dot delivers nothing",
         {"<250 ok\r\n451 later\r\n354 go\r\n", ">", "<250 2.0.0 queued\r\n", ">", "<250 reset\r\n", "."},
         "connected | patterns | error rcptto 3 451 later | invalid | reset | closed",
         ". | RSET | QUIT"},
        {"no reply to the lone dot: no second result",
         {"<250 ok\r\n451 later\r\n354 go\r\n", ">", "."},
         "connected | patterns | error rcptto 3 451 later | lost",
         "."},
        {"421 to RCPT: the server closes, so does the client",
         {"<250 ok\r\n421 4.3.2 closing\r\n", "."},
         "connected | patterns | error rcptto 3 421 4.3.2 closing | lost",
         "QUIT"},
        {"421 to DATA after a refused RCPT: one result, and the end",
         {"<250 ok\r\n451 later\r\n421 4.3.2 closing\r\n", "."},
         "connected | patterns | error rcptto 3 451 later | patterns | lost",
         "QUIT"},
    };
    for (const auto &c : cases)
    {
        std::vector<std::string> script = {greeting, ">", ehloPipelining, ">", ">", ">"};
        script.insert(script.end(), c.script.begin(), c.script.end());
        SmtpTest::RawPeer peer("127.0.56.1", rawPort, script);
        EXPECT_EQ(run(sink(rawPort)), c.calls) << c.what;
        const auto &received = peer.received();
        // The first four lines are EHLO and the block of MAIL, RCPT and DATA; of six lines the
        // last two remain, as in "RSET | QUIT". min() keeps the iterator within the vector if the
        // session broke off earlier.
        std::vector<std::string> after(received.begin() + std::min<size_t>(received.size(), 4), received.end());
        EXPECT_EQ(joined(after), c.after) << c.what << ": " << joined(received);
    }

    // Without PIPELINING a 421 to MAIL FROM ends the connection too, rather than leave the next message a closed one.
    SmtpTest::RawPeer peer("127.0.56.1", rawPort, {greeting, ">", ehlo, ">", "<421 4.3.2 closing\r\n", "."});
    EXPECT_EQ(run(sink(rawPort)), "connected | patterns | error mailfrom 3 421 4.3.2 closing | lost");
    EXPECT_EQ(lastText(peer.received()), "QUIT");
}

TEST_F(SmtpClient, LineBreaksInTheEnvelopeFailTheMessageBeforeAnythingIsWritten)
{
    SmtpTest::RawPeer peer("127.0.56.1", rawPort, {greeting, ">", ehlo, "."});
    // The JSON parser turns the escapes into a real CR and LF; written out, the address would put
    // RSET on a line of its own as a second command. The recipient is at fault, yet the error is
    // for mailfrom, since both addresses are checked before the first command. With nothing
    // written the connection stays reusable.
    EXPECT_EQ(run(sink(rawPort), R"({"envelope":"s@example.org","recipient":"r@example.org\r\nRSET"})"),
              "connected | error mailfrom 4 Envelope address contains CR, LF or NUL | reusable | closed");
    EXPECT_EQ(joined(peer.received()), "EHLO mta.example.net | QUIT");
}

/// A sending MTA behind a SOCKS5 (or HTTP CONNECT) proxy: the handshake runs on the connected socket.
class ProxiedMta : public Status::MtaInfo
{
public:
    explicit ProxiedMta(bool http = false)
        : MtaInfo(Norvander::Dns::IpAddress("127.0.0.1", false), Norvander::Dns::Hostname("mta.example.net"), true),
          _http(http)
    {
    }
    bool handshake(Norvander::Network::TcpSocket *socket, const Norvander::Dns::IpAddress &,
                   const Norvander::Dns::IpAddress &remote, unsigned short port,
                   Net::HandshakeHandler *handler) const override
    {
        if (_http)
            handler->http(socket, remote, port);
        else
            handler->socks(socket, remote, port);
        return true;
    }

private:
    bool _http = false;
};

TEST_F(SmtpClient, ThroughSocksAndHttpProxies)
{
    // These replies contain zero bytes, so the length is given; without it the string would end at
    // the first of them. The two longer ones differ in the second byte only.
    const std::string hello("\x05\x00", 2);
    const std::string granted("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    const std::string refused("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    const char *relay = R"({"hostname":"relay.example.org","port":2525})";
    {
        // The SOCKS handshake has no lines, so the script reads by byte count, 3 and then 10. The
        // granted reply and the SMTP greeting form one entry, so the client must keep what follows
        // the tenth byte for the SMTP session and not drop it.
        SmtpTest::RawPeer proxy("127.0.56.1", rawPort,
                                {"#3", "<" + hello, "#10", "<" + granted + greeting.substr(1), ">", ehlo, "."});
        then = Then::Close;
        EXPECT_EQ(run({}, R"({"recipient":"r@example.org"})", std::make_shared<ProxiedMta>(), relay),
                  "connected | closed");
        const auto &received = proxy.received();
        ASSERT_GE(received.size(), 3u);
        // The request names the remote IP and the destination port, 2525 = 0x09dd.
        EXPECT_EQ(received[1], std::string("\x05\x01\x00\x01\x7f\x00\x38\x01\x09\xdd", 10));
        EXPECT_EQ(received[2], "EHLO mta.example.net");
    }
    {
        SmtpTest::RawPeer proxy("127.0.56.1", rawPort, {"#3", "<" + hello, "#10", "<" + refused, "."});
        EXPECT_EQ(run({}, R"({"recipient":"r@example.org"})", std::make_shared<ProxiedMta>(), relay),
                  "error handshake 21 | lost");
    }
    {
        // The proxy hangs up in the middle of the handshake.
        SmtpTest::RawPeer proxy("127.0.56.1", rawPort, {"#3", "|"});
        EXPECT_EQ(run({}, R"({"recipient":"r@example.org"})", std::make_shared<ProxiedMta>(), relay),
                  "error handshake 21 | lost");
    }
    {
        // The CONNECT request takes three lines, the last of them empty, so EHLO is the fourth
        // entry received. Here too the greeting comes in the same entry as the end of the proxy's
        // reply.
        SmtpTest::RawPeer proxy(
            "127.0.56.1", rawPort,
            {">", ">", ">", "<HTTP/1.1 200 Connection established\r\n\r\n" + greeting.substr(1), ">", ehlo, "."});
        EXPECT_EQ(run({}, R"({"recipient":"r@example.org"})", std::make_shared<ProxiedMta>(true), relay),
                  "connected | closed");
        const auto &received = proxy.received();
        ASSERT_GE(received.size(), 4u);
        EXPECT_EQ(received[0], "CONNECT 127.0.56.1:2525 HTTP/1.1");
        EXPECT_EQ(received[3], "EHLO mta.example.net");
    }
    {
        SmtpTest::RawPeer proxy("127.0.56.1", rawPort, {">", ">", ">", "<HTTP/1.1 403 Forbidden\r\n\r\n", "."});
        EXPECT_EQ(run({}, R"({"recipient":"r@example.org"})", std::make_shared<ProxiedMta>(true), relay),
                  "error handshake 21 | lost");
    }
}

struct SinkCase
{
    const char *what;
    uint16_t port;
    const char *calls;
};

TEST_F(SmtpClient, AgainstSmtpSink)
{
    // A tenth of the 3 seconds by which the sink on port 2608 delays its reply to RCPT.
    connection.timeout_rcptto = 0.3;
    const SinkCase cases[] = {
        {"delivered with PIPELINING", 2601, "connected | delivered 250 | reusable | closed"},
        {"no ESMTP: HELO", 2602, "connected | delivered 250 | reusable | closed"},
        {"no PIPELINING", 2603, "connected | delivered 250 | reusable | closed"},
        {"RCPT refused for good", 2604,
         "connected | patterns | error rcptto 3 500 5.3.0 Error: command failed | invalid | closed"},
        {"MAIL refused for now", 2605,
         "connected | patterns | error mailfrom 3 450 4.3.0 Error: command failed | reusable | closed"},
        {"421 at the final dot", 2606,
         "connected | patterns | error message 3 421 4.0.0 Server closing connection | invalid | closed"},
        {"silently dropped at DATA", 2607, "connected | error data 23 | lost"},
        {"RCPT answered too late", 2608, "connected | error rcptto 22 | lost"},
        {"final dot refused", 2609,
         "connected | patterns | error message 3 500 5.3.0 Error: command failed | invalid | closed"},
        {"silently dropped at the final dot", 2610, "connected | error message 23 | lost"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(sink(c.port)), c.calls) << c.what;

    // What the sink took is the message, dot-stuffing undone (it writes lines with LF). The sink closes its dump
    // after the session, so the file is read again until complete, within a bound.
    std::string dumped;
    // Up to 199 pauses of 10 ms, about 2 seconds in all; the first attempt does not pause.
    for (int attempt = 0; attempt < 200 && dumped.find("\nbody\n") == std::string::npos; ++attempt)
    {
        if (attempt > 0) usleep(10000);
        for (const auto &entry : std::filesystem::directory_iterator(sinks->dumpDirectory(2601)))
        {
            std::ifstream file(entry.path(), std::ios::binary);
            // assign replaces the text of the attempt before, so a half-written file is not joined
            // to the complete one.
            dumped.assign(std::istreambuf_iterator<char>(file), {});
        }
    }
    EXPECT_NE(dumped.find("\nSubject: t\n"), std::string::npos) << dumped;
    // The line goes over the wire as "..dot" and the sink takes one dot away. Had the client sent
    // ".dot", the dump would read "dot".
    EXPECT_NE(dumped.find("\n\n.dot\nbody\n"), std::string::npos) << dumped;
}

} // namespace
