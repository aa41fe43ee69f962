/*
 * Checks how a socket hands received messages to the lookups that wait on it. Messages are
 * injected as if they had arrived, held back, and delivered by process(), which offers each one to
 * the subscribers of its server and identifier until one takes it. Pool and socket count what is
 * reported to them, and two askers stand in for lookups.
 */
#include "dns/resolver/fakeresponse.h"
#include "dns/resolver/message.h"
#include "dns/resolver/processor.h"
#include "dns/resolver/query.h"
#include "dns/resolver/record.h"
#include "dns/resolver/socket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace DNS;

namespace
{

class Pool : public Socket::Handler
{
public:
    void onActive(Socket *) override { ++active; }
    // Counts reports, so several messages before one process() add up.
    int active = 0;
};

class TestSocket : public Socket
{
public:
    using Socket::Socket;
    void reset() override { ++resets; }
    void inject(const Ip &server, const unsigned char *data, size_t size)
    {
        received(server, std::vector<unsigned char>(data, data + size));
    }
    int resets = 0;
};

// Takes an answer when its question is the one it asked, as a lookup does.
class Asker : public Processor
{
public:
    explicit Asker(const char *name) : name(name) {}
    bool onReceived(const Ip &, const Response &response) override
    {
        ++offered;
        // Declining lets the socket offer the message to the next subscriber with the same
        // identifier.
        if (Question(response, 0).name() != name) return false;
        ++taken;
        return true;
    }
    bool onLost(const Ip &) override { return false; }
    std::string name;
    int offered = 0, taken = 0;
};

std::vector<unsigned char> answer(const char *name, uint16_t id)
{
    Query query(0, name, TYPE_A, Bits());
    Request request(query);
    FakeResponse fake(request, Question(request, 0));
    std::vector<unsigned char> bytes(fake.data(), fake.data() + fake.size());
    // Replaces the identifier the query drew, high byte first: 77 becomes 0, 77.
    bytes[0] = static_cast<unsigned char>(id >> 8);
    bytes[1] = static_cast<unsigned char>(id);
    return bytes;
}

} // namespace

TEST(Socket, SharedIdentifierReachesTheLookupWhoseQuestionMatches)
{
    Pool pool;
    TestSocket socket(&pool);
    Ip server("192.0.2.53"), other("192.0.2.54");
    Asker askers[2] = {Asker("first.example"), Asker("second.example")};
    // Subscriptions are ordered by processor address: the answer for the later
    // one must get past the earlier one.
    Asker &early = &askers[0] < &askers[1] ? askers[0] : askers[1];
    Asker &late = &early == &askers[0] ? askers[1] : askers[0];
    // Same server and same identifier for both, so the question is all that tells their answers
    // apart.
    socket.subscribe(&early, server, 77);
    socket.subscribe(&late, server, 77);

    auto forLate = answer(late.name.c_str(), 77);
    auto forEarly = answer(early.name.c_str(), 77);
    auto fromElsewhere = answer(late.name.c_str(), 77);
    auto unknownId = answer(late.name.c_str(), 78);
    const unsigned char garbage[] = {0, 77, 1};
    socket.inject(server, forLate.data(), forLate.size());
    socket.inject(other, fromElsewhere.data(), fromElsewhere.size()); // another server: nobody waits
    socket.inject(server, garbage, sizeof garbage);                   // does not parse: dropped
    socket.inject(server, unknownId.data(), unknownId.size());
    socket.inject(server, forEarly.data(), forEarly.size());
    EXPECT_EQ(pool.active, 5);
    EXPECT_TRUE(socket.active());

    EXPECT_EQ(socket.process(1), 1u) << "stops at the limit";
    EXPECT_EQ(late.taken, 1);
    EXPECT_EQ(early.offered, 1) << "offered first, declined";
    // Passes over the three messages that nobody can take and still returns 1: the result counts
    // deliveries, not messages examined. That empties the queue, so the socket is no longer
    // active.
    EXPECT_EQ(socket.process(10), 1u);
    EXPECT_EQ(early.taken, 1);
    EXPECT_FALSE(socket.active());

    socket.unsubscribe(&early, server, 77);
    EXPECT_EQ(socket.resets, 0);
    socket.unsubscribe(&late, server, 77);
    EXPECT_EQ(socket.resets, 1) << "reset when the last subscription leaves";
}
