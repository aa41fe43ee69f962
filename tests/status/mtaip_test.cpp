// One sending MTA towards one remote IP on a fake clock: the throttle (may a connection open, when the next
// connection and attempt may go, offline), the failures that take it offline and the deliveries that bring it
// back, the close policies of its connections, and what it remembers of the remote IP's TLS, with certificates
// and ciphers from real handshakes on 127.0.57.3.
#include "capacity/setting.h"
#include "config/smtp.h"
#include "email/smarthost.h"
#include "identifier/expirabledomain.h"
#include "identifier/ips.h"
#include "identifier/mx.h"
#include "network/loop.h"
#include "network/recorder.h"
#include "network/tcpsocket.h"
#include "openssl/sslcontext.h"
#include "rabbitmq/hub.h"
#include "result/failure.h"
#include "status/base/deliverable.h"
#include "status/base/tags.h"
#include "status/clock.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/ip.h"
#include "status/doubles/journal.h"
#include "status/doubles/monitor.h"
#include "status/doubles/pipe.h"
#include "status/failure.h"
#include "status/monitors/events.h"
#include "status/mtaipfixture.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaevents.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtaip.h"
#include "status/mtas/sender.h"
#include "status/outcomes.h"
#include "status/pools/pool.h"
#include "status/quiet.h"
#include "status/root/root.h"
#include "status/security/certificate.h"
#include "status/security/cipher.h"
#include "status/settings.h"
#include "threads/connections.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Status::Pipe;
using Tests::local;
using Tests::MtaIpTest;
using Tests::now;
using Tests::remote;
using Tests::Settings;
using Tests::tags;
using State = Status::Pipe::Status;
using Strings = std::vector<std::string>;

/// A domain-group pair as the MTA x IP pair reads it: a setting and the group's timing, set by the test.
class Group : public Status::Sender
{
public:
    const Capacity::Setting &capacity() const override { return setting; }
    double lastConnect() const override { return connect; }
    double lastAttempt() const override { return attempt; }
    // The group always agrees, so what the tests of the timing see comes from the limits and times
    // set below and from the pair itself.
    bool mayConnect() const override { return true; }
    uint64_t bytes() const override { return sent; }

    Capacity::Setting setting;
    // Zero lies so far back that any spacing counted from it has long passed, so a row that leaves
    // a time at 0 is not held back by it.
    double connect = 0.0;
    double attempt = 0.0;
    uint64_t sent = 0;
};

/// A refused connection at `time` from `local` to `remote`.
std::shared_ptr<const Result::Failure> failure(double time, bool strange = false, bool individual = false)
{
    // With both flags false this is an ordinary failure, and one of them takes the pair offline. A
    // strange one is tolerated until the fifth in a row, and an individual one is counted without
    // taking the pair offline, which several tests use to record an attempt.
    return Tests::failure(time, local, remote, strange, individual);
}

/// Two self-signed certificates made once with the openssl tool, and real handshakes with them on 127.0.57.3.
class Handshakes
{
public:
    static Handshakes &get()
    {
        // Made on the first call, so the keys are generated once for the whole process and removed
        // when it ends. If the constructor throws, the object does not count as made and the next
        // call tries again.
        static Handshakes handshakes;
        return handshakes;
    }

    /// The records of one connection to a server presenting certificate `which` (0 or 1) for mx.one.test.
    std::pair<std::shared_ptr<const Status::Certificate>, std::shared_ptr<const Status::Cipher>> records(int which)
    {
        // Each call makes a handshake of its own, so two calls with the same number return equal
        // certificates in different objects. The test of the refreshed entries depends on that.
        Norvander::OpenSSL::SslContext context(certificates[which].c_str(), keys[which].c_str());
        Testing::Loop loop;
        Testing::Recorder server, client;
        std::unique_ptr<Norvander::Network::TcpSocket> accepted;
        // A local class cannot use the variables of the function around it, so it gets pointers to
        // them. They must be set before the socket listens, because the callback uses them for the
        // first connection.
        struct Listener : Norvander::Network::TcpHandler
        {
            void onConnect(Norvander::Network::TcpSocket *listening) override
            {
                // Building a socket from the listening one accepts the connection. It is kept in
                // the outer variable, since it has to live on after this callback while the loop
                // finishes the handshake.
                accepted->reset(new Norvander::Network::TcpSocket(loop, listening, recorder));
                accepted->get()->startTls(*context, 5.0, nullptr);
            }
            Testing::Loop *loop;
            Testing::Recorder *recorder;
            std::unique_ptr<Norvander::Network::TcpSocket> *accepted;
            Norvander::OpenSSL::SslContext *context;
        } listener;
        listener.loop = &loop;
        listener.recorder = &server;
        listener.accepted = &accepted;
        listener.context = &context;
        Norvander::Network::TcpSocket listening(&loop, &listener);
        const DNS::Ip address("127.0.57.3");
        // Port 0 picks a free port, and the client reads the one chosen from the listening socket.
        listening.listen(address, 0, false);
        Norvander::Network::TcpSocket socket(&loop, &client);
        EXPECT_TRUE(socket.connect(address, Norvander::Network::SocketAddress(&listening).port(), 2.0));
        EXPECT_TRUE(loop.runUntil([&] { return client.saw("connected"); }));
        EXPECT_TRUE(socket.startTls(5.0, "mx.one.test"));
        // The records are read from the socket's TLS session, so the handshake must have ended.
        // That the certificate is self-signed does not stop it: the connection is secured, and the
        // trust in it is judged later from the record.
        EXPECT_TRUE(loop.runUntil([&] { return client.saw("secured"); }));
        Norvander::Dns::Hostname name("mx.one.test", false);
        // Both are made while the socket is still open, as it is destroyed when this function
        // returns; the shared records go on without it.
        return {std::make_shared<const Status::Certificate>(name, &socket),
                std::make_shared<const Status::Cipher>(&socket)};
    }

private:
    Handshakes()
    {
        // A writable array and not a literal, because mkdtemp replaces the X's in place with the
        // name it has chosen.
        char dir[] = "/tmp/kestrom-mtaip-tls-XXXXXX";
        if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp failed");
        directory = dir;
        for (int i = 0; i < 2; ++i)
        {
            certificates[i] = directory + "/cert" + std::to_string(i) + ".pem";
            keys[i] = directory + "/key" + std::to_string(i) + ".pem";
            // Without a passphrase (-nodes) the key can be loaded unattended. Both certificates
            // carry the same name and differ by their keys, so a change of certificate can be
            // tested under one host name.
            std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=mx.one.test -days 2 -keyout " +
                                  keys[i] + " -out " + certificates[i] + " >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl req failed");
        }
    }
    ~Handshakes() { std::system(("rm -rf " + directory).c_str()); }

    std::string directory;
    std::string certificates[2], keys[2];
};

struct ConnectCase
{
    const char *what;
    std::vector<std::string> options;
    // Connections counted as open in the process before the call, apart from those of the pair
    // itself.
    int outgoing;
    std::vector<std::pair<State, double>> pipes;
    // For this limit and the next, 0 means no limit.
    int maxconnections;
    int maxconnecting;
    bool expected;
};

// Four things can refuse a connection: the process's total, its outgoing limit, a connection of
// the pair still waiting for its time, and the pair's two limits. Reaching a limit already
// refuses: with --smtp-connections=2 and 2 open the answer is no, with 3 it is yes. A connection
// scheduled for now + 5 refuses even without limits, while one whose time is now does not.
TEST_F(MtaIpTest, MayConnectWithinTheProcessAndThePairLimits)
{
    const std::vector<ConnectCase> cases = {
        {"nothing open", {}, 0, {}, 10, 1, true},
        {"total limit reached", {"--smtp-connections=2"}, 2, {}, 0, 0, false},
        {"below the total limit", {"--smtp-connections=3"}, 2, {}, 0, 0, true},
        {"outgoing limit reached", {"--smtp-connections-out=1"}, 1, {}, 0, 0, false},
        {"a connection waits for its time", {}, 0, {{State::created, now + 5}}, 0, 0, false},
        {"ip_maxconnections reached", {}, 0, {{State::idle, now}, {State::delivering, now}}, 2, 0, false},
        {"below ip_maxconnections", {}, 0, {{State::idle, now}}, 2, 0, true},
        {"ip_maxconnecting 1 with one connecting", {}, 0, {{State::connecting, now}}, 0, 1, false},
        {"ip_maxconnecting 1 with one idle", {}, 0, {{State::idle, now}}, 0, 1, true},
        {"ip_maxconnecting 0 does not limit", {}, 0, {{State::connecting, now}, {State::created, now}}, 0, 0, true},
    };
    for (const auto &row : cases)
    {
        // Builds the pair anew, so that the connections of one row do not count in the next.
        build(row.options);
        connections->outgoing(row.outgoing);
        for (const auto &[state, time] : row.pipes)
            pipe(state, time);
        Capacity::Setting setting;
        setting.ip.maxconnections = row.maxconnections;
        setting.ip.maxconnecting = row.maxconnecting;
        EXPECT_EQ(pair->mayConnect(setting), row.expected) << row.what;
        // The count is changed by a difference, so the row takes back what it added before the
        // next one starts.
        connections->outgoing(-row.outgoing);
    }
}

struct TimeCase
{
    const char *what;
    int domainMessages, domainConnects, domainBytes, ipMessages, ipBytes;
    double groupConnect, groupAttempt;
    uint64_t groupBytes, pairBytes;
    bool offline;
    // An expected attempt of 0 means that nothing holds the next attempt back, while a connection
    // that may open at once is expected at now.
    double connect, attempt;
};

// Limits per minute become a spacing. Six connects give 60 / 6 = 10 s, so after one at now - 2 the
// next is due at now + 8. Thirty messages give 2 s, so after an attempt at now - 0.5 both times
// are now + 1.5, since a connection opened earlier would have to wait for its message. Exceeded
// byte limits move the attempt to now + 1 and leave the connect at now.
TEST_F(MtaIpTest, NextConnectAndAttemptSpaceTheLimits)
{
    // The failure is dated 100 s back and the offline time is 300 s, so the end is now + 200,
    // counted from the failure's own time and not from when the pair is told.
    const double offlineEnd = now - 100 + 300;
    const std::vector<TimeCase> cases = {
        {"no limits", 0, 0, 0, 0, 0, 0, 0, 0, 0, false, now, 0},
        {"6 connects with 60 messages a minute: 10 s", 60, 6, 0, 0, 0, now - 2, now - 30, 0, 0, false, now + 8, 0},
        {"30 a minute, more than a second away", 30, 0, 0, 0, 0, now - 1, now - 0.5, 0, 0, false, now + 1.5, now + 1.5},
        {"30 a minute, within a second", 30, 0, 0, 0, 0, 0, now - 1.5, 0, 0, false, now + 0.5, now + 0.5},
        {"30 a minute, passed", 30, 0, 0, 0, 0, 0, now - 3, 0, 0, false, now, 0},
        {"ip_maxbytes 1000 after 1500", 0, 0, 0, 0, 1000, 0, 0, 0, 1500, false, now, now + 1},
        {"ip_maxbytes 1000 after 900", 0, 0, 0, 0, 1000, 0, 0, 0, 900, false, now, 0},
        {"domain_maxbytes 1000 after 1500", 0, 0, 1000, 0, 0, 0, 0, 1500, 0, false, now, now + 1},
        {"ip_maxmessages 60 after the pair's attempt", 0, 0, 0, 60, 0, 0, 0, 0, 0, false, now + 0.5, now + 0.5},
        {"offline until the failure's time + 300", 60, 0, 0, 0, 1000, 0, now, 0, 1500, true, offlineEnd, offlineEnd},
    };
    for (const auto &row : cases)
    {
        build({});
        Group group;
        group.setting.domain.maxmessages = row.domainMessages;
        group.setting.domain.maxconnects = row.domainConnects;
        group.setting.domain.maxbytes = row.domainBytes;
        group.setting.ip.maxmessages = row.ipMessages;
        group.setting.ip.maxbytes = row.ipBytes;
        group.connect = row.groupConnect;
        group.attempt = row.groupAttempt;
        group.sent = row.groupBytes;
        if (row.pairBytes != 0) pair->bytes().increment(tags("a"), row.pairBytes);
        if (row.ipMessages != 0)
        {
            Pipe *last = pipe(State::idle, now - 0.5);
            // An individual failure records an attempt at now - 0.5 without taking the pair
            // offline. With 60 messages a minute the spacing is 1 s, which gives the expected now
            // + 0.5.
            pair->onError(last, tags("a"), failure(now - 0.5, false, true));
        }
        // This row also has a message limit and too many bytes sent, yet both times must be the
        // end of the offline period, which lies furthest away.
        if (row.offline) pair->onError(pipe(State::idle, now), tags("a"), failure(now - 100));
        EXPECT_DOUBLE_EQ(pair->nextConnect(group), row.connect) << row.what;
        EXPECT_DOUBLE_EQ(pair->nextAttempt(group), row.attempt) << row.what;
    }
}

// The offline state is worked out from the stored failure and the clock at each question. The
// period excludes its end: at now + 299.5 the pair is offline, at now + 300 it is not, and no
// event or timer is needed in between.
TEST_F(MtaIpTest, OfflineEndsByItselfWhileTheErrorStaysStored)
{
    Capacity::Connection connection;
    connection.connection_offlinetime = 300.0;
    EXPECT_FALSE(pair->offline(connection));
    pair->onError(pipe(State::idle, now), tags("a"), failure(now));
    for (const auto &[at, offline] :
         std::vector<std::pair<double, bool>>{{now, true}, {now + 299.5, true}, {now + 300, false}, {now + 900, false}})
    {
        loop.at(at);
        EXPECT_EQ(pair->offline(connection), offline) << at - now;
    }
    // The failure stays stored after the period, so a stored error alone does not mean that the
    // pair is offline.
    EXPECT_NE(pair->offlineError(), nullptr);
    EXPECT_FALSE(pair->offline()) << "without groups no setting holds it offline";
}

// Follows one pair through its changes, checking each time that the monitor hears of a change once
// and that the domain group told about the pair agrees.
TEST_F(MtaIpTest, FailuresTakeThePairOfflineOnceAndDeliveriesOrReviveBringItBack)
{
    Doubles::Monitor monitor;
    monitor.subscribe(pair.get(), false);
    Status::MtaDomainGroup *told = group();
    EXPECT_EQ(monitor.take(), (Strings{"domain", "offlinegroup"}))
        << "a pair with a domain group joins, with the group's state: without remote IPs it is blocked";
    // A pair towards a group without remote IPs is blocked while it is told so, and back when told.
    told->unblocked(pair.get());
    Pipe *connection = pipe(State::idle, now);
    // Due in 5 s and still connecting, so it is the one that must be given up when the pair goes
    // offline, while the idle connection stays.
    Pipe *waiting = pipe(State::connecting, now + 5);
    auto fail = [&](bool strange, bool individual)
    { pair->onError(connection, tags("a"), failure(now, strange, individual)); };

    for (int i = 0; i < 4; ++i)
        fail(true, false);
    EXPECT_EQ(pair->offlineError(), nullptr) << "four strange failures are tolerated";
    // Resets the count of strange failures in a row, so the four that follow start from one again;
    // the total in strange() goes on.
    pair->onDelivered(connection, tags("a"), 1);
    for (int i = 0; i < 4; ++i)
        fail(true, false);
    EXPECT_EQ(pair->offlineError(), nullptr) << "a delivery starts the streak again";
    fail(true, true);
    EXPECT_EQ(pair->offlineError(), nullptr) << "the fifth, but individual";
    // 4 + 4 + 1: the individual failure is in the total although it did not take the pair offline.
    EXPECT_EQ(pair->strange().all().value(), 9u);
    EXPECT_TRUE(monitor.take().empty());

    fail(true, false);
    ASSERT_NE(pair->offlineError(), nullptr);
    EXPECT_EQ(Doubles::facts(waiting).calls, Strings{"close"}) << "connections being set up are given up";
    EXPECT_EQ(pair->pipes().connections(), 1u);
    // Holding the first failure keeps its object alive, so the comparison after the next failure
    // cannot be fooled by a reused address.
    auto first = pair->offlineError();
    fail(false, false);
    EXPECT_NE(pair->offlineError(), first) << "the newer failure restarts the offline period";
    // Two failures but one event: the second came while the pair was already offline and just
    // replaced the stored failure.
    EXPECT_EQ(monitor.take(), Strings{"offline"});
    EXPECT_TRUE(told->offline(false));
    // 4 + 4 strange, 1 individual, then the strange one that took the pair offline and the
    // ordinary one after it.
    EXPECT_EQ(pair->errors().all().value(), 11u);

    pair->onDelivered(connection, tags("a"), 2);
    pair->onDelivered(connection, tags("a"), 1);
    EXPECT_EQ(pair->offlineError(), nullptr);
    EXPECT_EQ(monitor.take(), Strings{"online"});
    EXPECT_FALSE(told->offline(false));
    // 1 + 2 + 1: the last argument is the number of messages delivered, not the number of calls.
    EXPECT_EQ(pair->deliveries().all().value(), 4u);

    fail(false, false);
    pair->revive();
    // The second call finds the pair online already and must not produce another event.
    pair->revive();
    EXPECT_EQ(monitor.take(), (Strings{"offline", "online"}));
    EXPECT_FALSE(told->offline(false));

    // A connection that is ready again proves the server back, before any message went over it.
    fail(false, false);
    Pipe *greeted = pipe(State::connecting, now);
    pair->onConnected(greeted, tags("a"), Norvander::Dns::Hostname("mx.one.test", false), false, nullptr, nullptr, 600);
    EXPECT_EQ(pair->offlineError(), nullptr);
    EXPECT_EQ(monitor.take(), (Strings{"offline", "online"}));
    EXPECT_FALSE(told->offline(false));
    // The monitor is a local of this test while the pair belongs to the fixture, so it leaves
    // before it is destroyed.
    monitor.leave();
}

// The text is compared whole, so the order of the members counts. The sending address appears as
// both "from" and "mta", the remote one as both "to" and "ip", and the failure's own record is set
// in under "error". The online event has the same members without the error.
TEST_F(MtaIpTest, OfflineEventCarriesTheFailureRecord)
{
    auto failed = failure(now);
    Events::Offline offline(pair.get(), *failed);
    auto expected = std::string(R"({ "event": "offline", "from": "192.0.2.10", "mta": "192.0.2.10", "to": )") +
                    R"("198.51.100.25", "ip": "198.51.100.25", "error": )" + failed->str() + " }";
    EXPECT_EQ(offline.json().str(), expected);
    EXPECT_EQ(Events::Online(pair.get()).json().str(),
              R"({ "event": "online", "from": "192.0.2.10", "mta": "192.0.2.10", "to": "198.51.100.25", "ip": )"
              R"("198.51.100.25" })");
}

TEST_F(MtaIpTest, IdleConnectionsOfAPausedOrOfflinePairCloseUnlessDelivering)
{
    // A failed reverse lookup of the MTA (servfail) holds its deliveries.
    build({}, Norvander::Dns::Error(2));
    // Work is waiting on purpose: its presence in the queue afterwards shows that the idle
    // connection was closed without looking for a message.
    group()->queue().append(deliverable());
    Pipe *idle = pipe(State::idle, now);
    Pipe *delivering = pipe(State::delivering, now);
    Pipe *connecting = pipe(State::connecting, now);
    // One connection reporting itself idle makes the pair close the connecting one as well. The
    // one that is delivering is left to finish its message.
    pair->onIdle(idle, tags("a"));
    EXPECT_EQ(Doubles::facts(idle).calls, Strings{"close"});
    EXPECT_EQ(Doubles::facts(connecting).calls, Strings{"close"});
    EXPECT_TRUE(Doubles::facts(delivering).calls.empty());
    EXPECT_EQ(pair->pipes().pipes(), std::vector<Pipe *>{delivering});
    EXPECT_EQ(group()->queue().size(), 1u) << "nothing is searched";
}

TEST_F(MtaIpTest, AConnectionLostInItsHandshakeMarksTheNextOnesForThreeHundredSeconds)
{
    Pipe *lost = pipe(State::connecting, now);
    Doubles::facts(lost).securefailed = true;
    Doubles::facts(lost).sent = 700;
    // The loss does three things: it takes the connection out of the pair, adds its 700 bytes to
    // the pair's counter, and remembers the failed handshake from the current time.
    pair->onLost(lost, tags("a"));
    EXPECT_EQ(pair->pipes().connections(), 0u);
    EXPECT_EQ(pair->bytes().all().value(), 700u);
    EXPECT_TRUE(pair->used()) << "a remembered failure keeps the pair";
    // The memory includes its last moment: at now + 300 TLS still counts as impossible, at now +
    // 300.5 it is possible again.
    EXPECT_FALSE(pair->security().possible(now + 300));

    // The mark is looked at when a connection is made, so each check moves the clock first and
    // then makes a new one.
    EXPECT_TRUE(Doubles::facts(pipe(State::created, now + 1)).nostarttls);
    loop.at(now + 300);
    EXPECT_TRUE(Doubles::facts(pipe(State::created, now + 300)).nostarttls);
    loop.at(now + 300.5);
    EXPECT_FALSE(Doubles::facts(pipe(State::created, now + 301)).nostarttls)
        << "ends with the 300 s, before any housekeeping";
    EXPECT_TRUE(pair->security().possible(now + 300.5));

    // Credentials never travel in the clear, whatever is remembered.
    loop.at(now + 10);
    EXPECT_TRUE(pair->security().nostarttls(smarthost(), now + 10));
    // The same moment and the same memory, but this smarthost has a user name and a password, so
    // the connection is not allowed to go without STARTTLS.
    EXPECT_FALSE(pair->security().nostarttls(
        smarthost(R"({"hostname": "relay.test", "username": "u", "password": "p"})"), now + 10));
}

// One counted attempt keeps the pair in use through now + 59, and at now + 60 it no longer counts.
TEST_F(MtaIpTest, UsedForSixtySecondsAfterTheLastCountedEvent)
{
    EXPECT_FALSE(pair->used());
    pair->attempts().increment(tags("a"), 1);
    for (const auto &[at, used] :
         std::vector<std::pair<double, bool>>{{now, true}, {now + 59, true}, {now + 60, false}})
    {
        loop.at(at);
        EXPECT_EQ(pair->used(), used) << at - now;
    }
}

TEST_F(MtaIpTest, ReuseCountsAttemptsAndReuses)
{
    Pipe *connection = pipe(State::idle, now);
    // The first message over a connection is an attempt but not a reuse, which is why two calls
    // end in two attempts and one reuse.
    pair->reuse(connection, Email::Deliverable(), tags("a"), 0);
    // Handing over a message changes the connection's state, and no worker runs here to finish it,
    // so the test makes the connection idle again.
    Doubles::facts(connection).state = State::idle;
    pair->reuse(connection, Email::Deliverable(), tags("a"), 0);
    EXPECT_EQ(pair->attempts().all().value(), 2u);
    EXPECT_EQ(pair->reuses().all().value(), 1u);
    EXPECT_EQ(pair->abort(), 0u);
}

// The message waits in the connection's own queue here, not in the group's. The same call sends it
// when it may go at once, and closes the connection when the wait would be longer than the
// connection may idle.
TEST_F(MtaIpTest, AnIdleConnectionTakesItsNextMessageOrClosesWhenItWouldWaitTooLong)
{
    Status::MtaDomainGroup *pairGroup = group();
    Pipe *connection = pipe(State::idle, now);
    Doubles::facts(connection).queue.push_back(deliverable());
    join();
    pair->onIdle(connection, tags("a"));
    EXPECT_EQ(Doubles::facts(connection).calls, Strings{"send"});
    EXPECT_TRUE(Doubles::facts(connection).queue.empty());
    EXPECT_EQ(pair->attempts().all().value(), 1u);

    // 1 message a minute from the pair, the last attempt now: 60 s away, beyond the 2 s a connection may idle.
    setting(pairGroup).ip.maxmessages = 1;
    Doubles::facts(connection).time = now;
    // Individual, so the pair stays online and the close that follows comes from the spacing, 60 /
    // 1 = 60 s, and not from an offline pair.
    pair->onError(connection, tags("a"), failure(now, false, true));
    Doubles::facts(connection).state = State::idle;
    Doubles::facts(connection).queue.push_back(deliverable());
    pair->onIdle(connection, tags("a"));
    EXPECT_EQ(Doubles::facts(connection).calls, (Strings{"send", "close"}));
    EXPECT_EQ(Doubles::facts(connection).queue.size(), 1u) << "the message goes back with the connection";
    EXPECT_TRUE(pair->pipes().pipes().empty());
}

TEST_F(MtaIpTest, AHandOverWithoutSpacingLimitsGivesARunOfTheSameTags)
{
    struct Case
    {
        const char *what;
        // Even 100000 messages a minute, a spacing of 0.0006 s, ends the run after the first
        // message: what matters is that a limit is set, not how tight it is.
        int maxmessages;
        const char *tag;
        Strings calls;
    };
    const Case cases[] = {
        {"no limit: the first and three more", 0, "a", {"send", "extend", "extend", "extend"}},
        {"a message limit spaces every attempt", 100000, "a", {"send"}},
        {"other tags wait for a hand-over of their own", 0, "b", {"send"}},
    };
    for (const auto &row : cases)
    {
        build({});
        Status::MtaDomainGroup *pairGroup = group();
        setting(pairGroup).domain.maxmessages = row.maxmessages;
        Pipe *connection = pipe(State::idle, now);
        pairGroup->queue().append(deliverable());
        for (int i = 0; i < 5; ++i)
            pairGroup->queue().append(deliverable("opportunistic", row.tag));
        // Six messages wait, the first with the connection's tag and five with the row's. Without
        // a limit and with equal tags one hand-over takes four of them, the first by send and
        // three by extend.
        pair->onIdle(connection, tags("a"));
        EXPECT_EQ(Doubles::facts(connection).calls, row.calls) << row.what;
        EXPECT_EQ(Doubles::facts(connection).handed, row.calls.size()) << row.what;
        // A hand-over counts one attempt, for the message sent, however many were added to it.
        EXPECT_EQ(pair->attempts().all().value(), 1u) << row.what << ": the others count as the worker starts them";
        if (row.calls.size() > 1)
        {
            // 6 - 4 = 2: the run has an upper bound and leaves the rest for the next hand-over.
            EXPECT_EQ(pairGroup->queue().size(), 2u) << row.what;
        }
    }
}

TEST_F(MtaIpTest, WithoutWorkIdleConnectionsBeyondTheLimitsClose)
{
    Status::MtaDomainGroup *pairGroup = group();
    setting(pairGroup).domain.maxidle = 0;
    // With three idle connections and one allowed, two must go. The time given to each connection
    // below sets its idle deadline, so the order of closing is known.
    setting(pairGroup).ip.maxidle = 1;
    Pipe *first = pipe(State::idle, now);
    Pipe *second = pipe(State::idle, now + 1);
    Pipe *third = pipe(State::idle, now + 2);
    Pipe *busy = pipe(State::delivering, now);
    // The connection that reports itself idle has the latest deadline and stays. The delivering
    // one is not idle, so it is neither counted nor closed.
    pair->onIdle(third, tags("a"));
    EXPECT_EQ(Doubles::facts(first).calls, Strings{"close"}) << "the earliest idle deadlines go first";
    EXPECT_EQ(Doubles::facts(second).calls, Strings{"close"});
    EXPECT_EQ(pair->pipes().pipes(), (std::vector<Pipe *>{third, busy}));

    // A search that finds a message hands it over instead.
    pairGroup->queue().append(deliverable());
    pair->onIdle(third, tags("a"));
    EXPECT_EQ(Doubles::facts(third).calls, Strings{"send"});
}

struct DecisionCase
{
    const char *what;
    /// "failed": a failed handshake; "insecure": an entry under the (unresolved) destination's name; "mx": the
    /// destination resolved to the remote IP as mx.one.test, with the entry under that name; "domain": resolved
    /// so, with the entry under the recipient's domain.
    const char *memory;
    int capacity;
    const char *demand;
    const char *published; // "" when the message went back to its domain
};

// The connection refuses its queued message, and the pair then decides from what it remembers of
// TLS. If the group's setting or the message needs TLS that cannot be had, or a verified
// certificate where the known one is insecure, the message fails with 5.7.4. Otherwise it is
// requeued, since another connection may still carry it.
TEST_F(MtaIpTest, WhatTheIdleConnectionCannotCarryIsFailedOrRequeued)
{
    using C = Capacity::Security;
    const std::vector<DecisionCase> cases = {
        {"TLS possible: requeued", "none", C::always, "required", ""},
        {"failed handshake, opportunistic: requeued", "failed", C::opportunistic, "opportunistic", ""},
        {"failed handshake, required", "failed", C::opportunistic, "required",
         "outbox: STARTTLS not supported (5.7.4)"},
        {"failed handshake, always", "failed", C::always, "optional", "outbox: STARTTLS not supported (5.7.4)"},
        {"insecure entry, verified", "insecure", C::verified, "opportunistic",
         "outbox: STARTTLS supported but with insufficient security (5.7.4)"},
        {"insecure entry, always: requeued", "insecure", C::always, "opportunistic", ""},
        {"insecure entry under the mail exchanger's name", "mx", C::verified, "opportunistic",
         "outbox: STARTTLS supported but with insufficient security (5.7.4)"},
        {"an entry under the recipient's domain is not the exchanger's", "domain", C::verified, "opportunistic", ""},
    };
    for (const auto &row : cases)
    {
        build({});
        outcomes.published.clear();
        // The setting and the message's own demand both count and the stricter one wins:
        // "required" fails a message although the setting is opportunistic.
        setting(group()).connection.security = Capacity::Security(row.capacity);
        if (std::string(row.memory) == "failed") pair->security().failed(now);
        std::string memory = row.memory;
        Email::Deliverable queued = deliverable(row.demand);
        if (memory == "mx" || memory == "domain")
        {
            // The domain's own lookup fails first; then it learns its exchanger as a resolution would tell it.
            settle();
            Identifier::Ips resolved;
            resolved.update(Norvander::Dns::Hostname("mx.one.test", false), remote, 10, 0, 300, now);
            // From here on the destination has an exchanger name, so entries are looked up under
            // mx.one.test and no longer under one.test.
            domain->onResolved(Identifier::MX(), std::move(resolved));
        }
        if (memory != "none" && memory != "failed")
        {
            // A self-signed certificate from a real handshake, which makes the stored entry an
            // insecure one.
            auto [certificate, cipher] = Handshakes::get().records(0);
            const char *name = memory == "mx" ? "mx.one.test" : "one.test";
            pair->security().connected(Norvander::Dns::Hostname(name, false), true, certificate, cipher, now, 600);
        }
        join();
        Pipe *connection = pipe(State::idle, now);
        // Makes the connection turn down any message, which is what leads the pair into the
        // decision.
        Doubles::facts(connection).usable = [](const Email::Deliverable &) { return false; };
        Doubles::facts(connection).queue.push_back(queued);
        // Counted just before the call, so the check below sees the change this one message made.
        size_t waiting = destination->queue().inmemory();
        pair->onIdle(connection, tags("a"));
        EXPECT_TRUE(Doubles::facts(connection).queue.empty()) << row.what;
        bool failed = *row.published != '\0';
        EXPECT_EQ(outcomes.published, failed ? Strings{row.published} : Strings{}) << row.what;
        // a message that allows any sending address goes back to the front of its group's own queue
        EXPECT_EQ(destination->queue().inmemory() - waiting, failed ? 0u : 1u) << row.what;
        // A message failed for lack of security counts as an error of the pair; a requeued one
        // leaves no trace in the counter.
        EXPECT_EQ(pair->errors().all().value(), failed ? 1u : 0u) << row.what;
    }
}

// Asking for a run only notes that one is wanted, and the loop carries it out later, so three
// requests in one turn must leave a single entry in the journal.
TEST_F(MtaIpTest, QueueRunsAskedForInOneTurnRunOnce)
{
    group();
    // the group's identity is empty, so it is made to use the address here
    pair->ip()->add(destination.get());
    // A pair offline under the group's settings runs the queues, so that their messages fail without an attempt.
    Pipe *failed = pipe(State::idle, now);
    pair->onError(failed, tags("a"), failure(now));
    // Removes the pair's last connection. With an idle one the pair would leave the queue to it,
    // as the end of the test shows.
    pair->onLost(failed, tags("a"));
    // the pair's queue and its pool pair's hold nothing, so the run reaches the group's own queue
    destination->queue().append(deliverable());
    // Cleared after the preparations, so the journal holds just what the requested run does.
    Doubles::journal().clear();
    pair->runqueues();
    pair->runqueues();
    pair->runqueues();
    // More turns than one run needs, so that a second run, if one had been scheduled, would show
    // up.
    for (int i = 0; i < 3; ++i)
        loop.spin();
    // one run: one pass of the group's queue, which tries its message once and stops
    const Strings once{"queue.process(0)"};
    EXPECT_EQ(Doubles::journal(), once);
    EXPECT_FALSE(destination->queue().mainQueue().running());

    // With an idle connection the connection fetches its own work.
    pipe(State::idle, now);
    pair->runqueues();
    loop.spin();
    // The journal is unchanged: with an idle connection present the request does not start a run.
    EXPECT_EQ(Doubles::journal(), once);
    pair->ip()->remove(destination.get());
}

// ---- The connections of a pair ----

/// Pipes made without a pair, their settings from `Doubles::connection()`.
class PipesTest : public testing::Test
{
protected:
    // The connections are made with plain new and the collections under test just refer to them,
    // so they are destroyed here.
    void TearDown() override { Doubles::destroyPipes(); }

    // The load of a connection is what it was handed plus what it has queued, and both are set
    // separately here. The facts are filled in before the connection joins the collection, which
    // thus sees it in its final state.
    Pipe *make(Status::Pipes &pipes, State state, double time, uint64_t handed, size_t queued, const char *tag = "a")
    {
        auto *pipe =
            new Pipe(nullptr, nullptr, nullptr, time, Norvander::Dns::Hostname(), *smarthost, nullptr, tags(tag));
        auto &facts = Doubles::facts(pipe);
        facts.state = state;
        facts.handed = handed;
        for (size_t i = 0; i < queued; ++i)
            facts.queue.emplace_back();
        pipes.add(pipe);
        return pipe;
    }

    static void SetUpTestSuite()
    {
        settings = new Settings();
        smarthost = new Email::Smarthost(Norvander::JSON::Value(), settings->config->email());
    }
    static void TearDownTestSuite()
    {
        // The smarthost was made from the configuration in settings, so it goes first.
        delete smarthost;
        delete settings;
    }

    static Settings *settings;
    static Email::Smarthost *smarthost;
};

Settings *PipesTest::settings = nullptr;
Email::Smarthost *PipesTest::smarthost = nullptr;

struct EnqueueCase
{
    const char *what;
    unsigned long minimum;
    std::vector<uint64_t> loads;
    // The index into loads of the one connection whose queue must grow.
    size_t chosen;
};

// While some connections are below the minimum, the fullest of those is chosen, so one is filled
// before the next is started: with minimum 2 and loads 0 and 1 it is the second. Once each has the
// minimum, the least loaded gets the message. Equal loads go to the earlier connection, and a
// minimum of 0 works as 1.
TEST_F(PipesTest, EnqueueFillsToTheMinimumThenSpreads)
{
    const std::vector<EnqueueCase> cases = {
        {"minimum 2, loads 1 1 3: the earlier of the two below", 2, {1, 1, 3}, 0},
        {"minimum 2, loads 0 1: the fuller below the minimum", 2, {0, 1}, 1},
        {"minimum 1, loads 2 5: the least loaded", 1, {2, 5}, 0},
        {"minimum 0 counts as 1", 0, {3, 0, 2}, 1},
        {"minimum 3, loads 4 2 5: the one below", 3, {4, 2, 5}, 1},
        {"equal loads keep the earlier", 1, {2, 2, 2}, 0},
    };
    for (const auto &row : cases)
    {
        Status::Pipes pipes;
        std::vector<Pipe *> made;
        for (uint64_t load : row.loads)
            made.push_back(make(pipes, State::idle, now, load / 2, load - load / 2));
        std::vector<size_t> before;
        for (Pipe *pipe : made)
            before.push_back(pipe->queue());
        ASSERT_TRUE(pipes.enqueue(Email::Deliverable(), row.minimum)) << row.what;
        // Looks at each connection and not just the chosen one, so a message added twice or to the
        // wrong queue is noticed.
        for (size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ(made[i]->queue() - before[i], i == row.chosen ? 1u : 0u) << row.what << ", connection " << i;
        Doubles::destroyPipes();
    }
    Status::Pipes none;
    // Without connections there is nowhere to put the message, and the result tells the caller so.
    EXPECT_FALSE(none.enqueue(Email::Deliverable(), 1));
}

TEST_F(PipesTest, CountsAndClosePolicies)
{
    // This setting is shared by the connections made without a pair and is read when a deadline is
    // checked, so changing it later in the test affects those already made.
    Doubles::connection().connection_maxidletime = 120.0;
    Status::Pipes pipes;
    EXPECT_EQ(pipes.extractidle(), nullptr);
    EXPECT_EQ(pipes.closeidle(3), 0u);

    Pipe *delivering = make(pipes, State::delivering, now + 2, 1, 0, "b");
    Pipe *later = make(pipes, State::idle, now + 10, 1, 1);
    Pipe *earlier = make(pipes, State::idle, now, 1, 0, "b");
    Pipe *created = make(pipes, State::created, now + 30, 0, 2);
    Pipe *connecting = make(pipes, State::connecting, now - 1, 0, 0, "b");
    // Both created and connecting connections count as connecting.
    EXPECT_EQ(pipes.connecting(), 2u);
    EXPECT_EQ(pipes.idle(), 2u);
    EXPECT_EQ(pipes.connections(Status::Tag(Norvander::JSON::Value("b"))), 3u);
    EXPECT_EQ(pipes.idle(Status::Tag(Norvander::JSON::Value("b"))), 1u);
    std::map<std::string, uint64_t> perTag;
    EXPECT_EQ(pipes.connecting([&](const Status::Tag &tag, uint64_t n) { perTag[std::string(tag.bytes())] += n; }), 2u);
    EXPECT_EQ(perTag, (std::map<std::string, uint64_t>{{"a", 1}, {"b", 1}}));
    // Counts connections still to be opened after the given time: the created one at now + 30 is,
    // the connecting one at now - 1 is not.
    EXPECT_EQ(pipes.scheduled(now), 1u);
    EXPECT_DOUBLE_EQ(pipes.lastScheduledConnect(), now + 30);
    // Taken from the delivering connection at now + 2. The idle one at now + 10 does not count,
    // because its time belongs to its idling and not to an attempt.
    EXPECT_DOUBLE_EQ(pipes.lastScheduledAttempt(), now + 2);
    EXPECT_EQ(pipes.queue(), 3u);
    // The idle connection with the earliest time. It stays in the collection, as the check of the
    // expired ones right below still finds it.
    EXPECT_EQ(pipes.extractidle(), earlier);

    // The deadline of `earlier` is exactly now + 120: it stays.
    EXPECT_EQ(pipes.closeexpired(now + 120), 0u);
    // `later` has its deadline at now + 130 and survives this call.
    EXPECT_EQ(pipes.closeexpired(now + 121), 1u);
    EXPECT_EQ(Doubles::facts(earlier).calls, Strings{"close"});
    // The number is an upper bound: three are asked for, but one idle connection is left.
    EXPECT_EQ(pipes.closeidle(3), 1u);
    EXPECT_EQ(Doubles::facts(later).calls, Strings{"close"});
    EXPECT_EQ(pipes.closeconnecting(), 2u);
    EXPECT_EQ(pipes.pipes(), std::vector<Pipe *>{delivering});
    (void)created;
    (void)connecting;

    // What a release leaves still connecting with nothing to carry, and that never carried anything, closes.
    Pipe *emptied = make(pipes, State::created, now + 5, 0, 0);
    Pipe *loaded = make(pipes, State::connecting, now, 0, 1);
    Pipe *done = make(pipes, State::idle, now, 0, 0);
    // `loaded` stays because it has a message queued and `done` because it is no longer
    // connecting; just the empty one that was never used goes.
    EXPECT_EQ(pipes.unneeded(), 1u);
    EXPECT_EQ(Doubles::facts(emptied).calls, Strings{"close"});
    EXPECT_EQ(pipes.pipes(), (std::vector<Pipe *>{delivering, loaded, done}));
    EXPECT_EQ(pipes.closeall(), 2u);

    // With no maximum idle time a connection may idle for an hour.
    Doubles::connection().connection_maxidletime = 0.0;
    Pipe *hour = make(pipes, State::idle, now, 0, 0);
    make(pipes, State::idle, now + 1, 0, 0);
    EXPECT_EQ(pipes.closeexpired(now + 3600), 0u);
    // The second connection idles since now + 1, so its deadline is now + 3601, half a second
    // after this check.
    EXPECT_EQ(pipes.closeexpired(now + 3600.5), 1u);
    EXPECT_EQ(Doubles::facts(hour).calls, Strings{"close"});
    make(pipes, State::idle, now, 0, 0);
    EXPECT_EQ(pipes.closeall(), 2u) << "idle and connecting go, the delivery stays";
    EXPECT_EQ(pipes.pipes(), std::vector<Pipe *>{delivering});
    // The setting outlives the test, so the usual 2 s are put back for the tests that follow.
    Doubles::connection().connection_maxidletime = 2.0;
}

// ---- What the pair remembers of TLS ----

TEST(SecurityTest, ConnectionUpdatesRefreshReplaceAndEraseEntries)
{
    auto [first, cipher] = Handshakes::get().records(0);
    auto [second, cipher2] = Handshakes::get().records(1);
    // The first certificate again, from another handshake: equal in content to `first` but a
    // different object, which lets the test tell a kept entry from a replaced one.
    auto [again, cipher3] = Handshakes::get().records(0);
    Norvander::Dns::Hostname name("mx.one.test", false), upper("MX.One.TEST", false);

    Status::Security security;
    EXPECT_TRUE(security.possible(now));
    security.connected(name, true, nullptr, nullptr, now, 600);
    EXPECT_TRUE(security.hosts.empty()) << "no cipher, no entry";
    // The connection itself is remembered even without an entry. In these tests state is 1 after a
    // connection, 2 after a failed handshake and 0 once forgotten, and starttls is 1 when it was
    // offered and 2 when it was not.
    EXPECT_EQ(security.state, 1);
    EXPECT_EQ(security.starttls, 1);

    security.connected(name, true, first, cipher, now, 600);
    security.connected(upper, true, again, cipher3, now + 10, 600);
    ASSERT_EQ(security.hosts.size(), 1u) << "names differing in case share one entry";
    EXPECT_EQ(security.hosts.begin()->second.certificate, first) << "an equal certificate is kept";
    EXPECT_EQ(security.hosts.begin()->second.cipher, cipher3);
    // Counted from the later connection, now + 10 + 600: the refresh extends the entry although it
    // keeps the certificate.
    EXPECT_DOUBLE_EQ(security.hosts.begin()->second.expires, now + 610);

    security.connected(name, true, second, cipher2, now + 20, 600);
    EXPECT_EQ(security.hosts.begin()->second.certificate, second) << "another certificate replaces it";
    security.connected(name, true, nullptr, cipher2, now + 30, 600);
    // An entry with a cipher but no certificate remains stored and counts as insecure.
    EXPECT_EQ(security.hosts.begin()->second.certificate, nullptr);
    EXPECT_EQ(security.known(name, now + 30), Status::Security::Known::insecure) << "no certificate";

    security.connected(name, false, nullptr, nullptr, now + 40, 600);
    EXPECT_TRUE(security.hosts.empty()) << "a plain connection erases what the name had";
    EXPECT_EQ(security.starttls, 2);
    EXPECT_FALSE(security.possible(now + 40));
    // The plain connection came at now + 40 and holds for its 600 s, so half a second past now +
    // 640 STARTTLS is worth trying again.
    EXPECT_TRUE(security.possible(now + 640.5)) << "the memory expired";
}

TEST(SecurityTest, FailureAndCleanup)
{
    auto [certificate, cipher] = Handshakes::get().records(0);
    Norvander::Dns::Hostname name("mx.one.test", false);
    Status::Security security;
    // This entry runs until now + 100, while the failure below runs for 300 s from now + 50, so
    // one cleanup can drop the first and keep the second.
    security.connected(name, true, certificate, cipher, now, 100);
    security.failed(now + 50);
    EXPECT_EQ(security.state, 2);
    EXPECT_EQ(security.starttls, 1) << "a failure leaves what was offered";
    EXPECT_FALSE(security.possible(now + 350));
    EXPECT_TRUE(security.possible(now + 350.5));

    security.cleanup(now + 200);
    EXPECT_TRUE(security.hosts.empty());
    EXPECT_EQ(security.state, 2) << "still within its 300 s";
    // Just past now + 350: the failure is forgotten and state returns to 0. Answers do not depend
    // on this cleanup, as possible() was already true at now + 350.5 without it.
    security.cleanup(now + 351);
    EXPECT_EQ(security.state, 0);
    EXPECT_EQ(security.starttls, 1) << "kept, it no longer counts";
    EXPECT_TRUE(security.possible(now + 351));
}

struct VerdictCase
{
    const char *what;
    const char *entry; // "insecure", "none"
    // Decides possible() for the row and is independent of the entry, so a stored certificate can
    // be combined with a server that no longer offers TLS.
    bool offered;      // the server offered STARTTLS (else TLS unavailable)
    int capacity;
    int demand;
    Status::Security::Verdict verdict;
};

// The capacity setting and the message's demand are taken together. If TLS is unavailable and
// either needs it, the verdict is unsupported. If it is possible but either asks for a verified
// certificate and the entry is insecure, it is insufficient. The rest is requeued, including a
// verified demand with no entry, because nothing yet speaks against the server.
TEST(SecurityTest, TheTlsDecisionOfAMessageAnIdleConnectionCannotCarry)
{
    using Verdict = Status::Security::Verdict;
    using C = Capacity::Security;
    using E = Email::Security;
    const std::vector<VerdictCase> cases = {
        {"insecure, possible, opportunistic", "insecure", true, C::opportunistic, E::Opportunistic, Verdict::requeue},
        {"insecure, possible, always", "insecure", true, C::always, E::Opportunistic, Verdict::requeue},
        {"insecure, possible, verified", "insecure", true, C::verified, E::Opportunistic, Verdict::insufficient},
        {"insecure, possible, required: TLS whatever the certificate", "insecure", true, C::opportunistic, E::Required,
         Verdict::requeue},
        {"insecure, possible, verified demand", "insecure", true, C::opportunistic, E::Verified, Verdict::insufficient},
        {"insecure, unavailable, opportunistic", "insecure", false, C::opportunistic, E::Opportunistic,
         Verdict::requeue},
        {"insecure, unavailable, always", "insecure", false, C::always, E::Optional, Verdict::unsupported},
        {"none, possible, verified", "none", true, C::verified, E::Verified, Verdict::requeue},
        {"none, unavailable, opportunistic", "none", false, C::opportunistic, E::Opportunistic, Verdict::requeue},
        {"none, unavailable, required", "none", false, C::opportunistic, E::Required, Verdict::unsupported},
        {"none, unavailable, always", "none", false, C::always, E::Opportunistic, Verdict::unsupported},
    };
    auto [certificate, cipher] = Handshakes::get().records(0);
    // The entry is stored under the mail exchanger's name, which is what the decision looks up, never the
    // recipient's domain.
    Norvander::Dns::Hostname mx("mx.one.test", false);
    for (const auto &row : cases)
    {
        Status::Security security;
        // A self-signed certificate never verifies: the entry is insecure.
        if (std::string(row.entry) == "insecure") security.connected(mx, true, certificate, cipher, now, 600);
        // Comes after the entry is stored, because the latest connection decides whether TLS
        // counts as possible. It uses another host name and no cipher, so it adds no entry and
        // leaves the exchanger's in place even when the row says that nothing was offered.
        security.connected(Norvander::Dns::Hostname("other.test", false), row.offered, nullptr, nullptr, now, 600);
        EXPECT_EQ(security.verdict(mx, security.possible(now), row.capacity, row.demand, now), row.verdict) << row.what;
    }
}

} // namespace
