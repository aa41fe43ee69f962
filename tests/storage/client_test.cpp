// The per-loop client against the directory engine (thread-backed, no server), the HTTP
// engine over a WebDAV nginx (loop-backed) and the scripted peer that stalls and refuses.
#include "helpers.h"

#include "../global/warnings.h"

#include "nosql/connection.h"
#include "storage/client.h"
#include "storage/connection.h"
#include "storage/safeclient.h"

#include <gtest/gtest.h>

#include <ev.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

using NoSqlTest::run;
using StorageTest::Fetcher;
using StorageTest::Heard;
using StorageTest::Section;
using StorageTest::Storer;

namespace
{

using Strings = std::vector<std::string>;

// The fixture shares its name with the class under test, so the tests have to write
// Storage::Client in full.
class Client : public StorageTest::Test
{
};

/// Runs the loop until `heard` holds `count` events.
bool until(NoSqlTest::Loop &loop, const Heard &heard, size_t count)
{
    // More events than asked for end the wait too, so the tests compare the whole list afterwards
    // to notice a surplus.
    return run(loop, [&] { return heard.events.size() >= count; });
}

TEST_F(Client, WithoutAStoreNothingIsEverCalled)
{
    // No address is configured, so the connection object exists but holds no connections.
    Section section({});
    Storage::Connection connection(&loop, *section, &parent);
    EXPECT_TRUE(connection.connections().empty());
    Heard heard;
    Fetcher fetcher(&heard);
    Storer storer(&heard);
    {
        // The clients end before the final check, so a handler called by their destruction would
        // be noticed as well.
        Storage::Client client(&loop, &connection);
        Storage::SafeClient safe(&loop, &connection);
        Storage::Client none(&loop, nullptr);
        // The list needs a single element type, hence the cast of the derived client's pointer.
        for (Storage::Client *each : {&client, static_cast<Storage::Client *>(&safe), &none})
        {
            EXPECT_FALSE(each->fetch("key", &fetcher));
            // With a store an empty key is accepted and answered with an error on a later pass;
            // here even that is refused, and false is the only answer.
            EXPECT_FALSE(each->fetch("", &fetcher));
            EXPECT_FALSE(each->store("data", 60, &storer));
            EXPECT_FALSE(each->remove("key"));
        }
        for (int pass = 0; pass < 3; ++pass)
            ev_run(loop.loop(), EVRUN_NOWAIT);
    }
    NoSqlTest::drain(loop);
    EXPECT_EQ(heard.events, Strings{});
}

/// Whether a plain ev_run of the loop ends by itself: nothing holds it (guarded by an unreferenced timer).
bool idle(NoSqlTest::Loop &loop)
{
    struct Guard : Norvander::Event::TimerHandler
    {
        bool fired = false;
        struct ev_loop *loop;
        void onExpired() override
        {
            // Reached only if something else kept the loop alive for the full 5 seconds. The break
            // then ends the run, and idle() returns false.
            fired = true;
            ev_break(loop, EVBREAK_ALL);
        }
    } guard;
    guard.loop = loop.loop();
    Norvander::Event::TimerWatcher timer(&loop, 5.0, 0, &guard);
    // A started timer counts as a reason to keep running. Taking its reference away lets ev_run
    // return at once when nothing else is active.
    ev_unref(loop.loop());
    ev_run(loop.loop(), 0);
    // Has to be restored before the timer goes out of scope, as libev drops a reference when a
    // watcher stops; otherwise the loop's count would end up one too low for whatever runs next.
    ev_ref(loop.loop());
    return !guard.fired;
}

TEST_F(Client, ConnectionsAndClientsNeverKeepTheLoopRunning)
{
    Section section({"storage-address=" + directory(), "storage-threads=3"});
    {
        Storage::Connection connection(&loop, *section, &parent);
        EXPECT_EQ(connection.connections().size(), 3u);
        Storage::Client client(&loop, &connection);
        Storage::SafeClient safe(&loop, &connection);
        // Asked while three connections and both clients still exist, so none of them may hold a
        // reference to the loop.
        EXPECT_TRUE(idle(loop));
    }
    // and every reference was given back, none twice
    EXPECT_TRUE(idle(loop));
    EXPECT_EQ(parent.errors, Strings{});
}

struct Engine
{
    const char *name;
    bool directory;
};

// GoogleTest finds this by the argument's type and prints the engine's name instead of the bytes
// of the struct.
void PrintTo(const Engine &engine, std::ostream *out)
{
    *out << engine.name;
}

class Engines : public Client, public ::testing::WithParamInterface<Engine>
{
protected:
    std::string address()
    {
        // The process id gives each run its own place on the shared HTTP server, so that runs side
        // by side do not meet.
        return GetParam().directory ? directory()
                                    : StorageTest::dav(GetParam().name + std::string("-") + std::to_string(getpid()));
    }
};

// The last argument makes the engine's name the test's suffix, in place of an index.
INSTANTIATE_TEST_SUITE_P(Storage, Engines, ::testing::Values(Engine{"directory", true}, Engine{"http", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(Engines, StoreFetchAndRemove)
{
    GlobalTest::Warnings warnings;
    Section section({"storage-address=" + address()});
    Storage::Connection connection(&loop, *section, &parent);
    Heard heard;
    Fetcher fetcher(&heard);
    Storer first(&heard), second(&heard);
    {
        Storage::Client client(&loop, &connection);
        // kept up to the NUL byte
        static const char data[] = "Subject: one\r\n\r\nbody\0after the NUL";
        ASSERT_TRUE(client.store(data, 60, &first));
        ASSERT_TRUE(client.store("second", 0, &second));
        // Storing only starts the work: the handlers are called from the loop, never within store
        // itself.
        EXPECT_EQ(heard.events, Strings{});
        ASSERT_TRUE(until(loop, heard, 2));
        EXPECT_EQ(heard.events, (Strings{"stored", "stored"}));
        EXPECT_NE(first.key, second.key);
        EXPECT_GE(first.key.size(), 32u);

        // All handlers write to the same list, so it is emptied before the next wait counts from
        // zero.
        heard.events.clear();
        ASSERT_TRUE(client.fetch(first.key.c_str(), &fetcher));
        ASSERT_TRUE(until(loop, heard, 1));
        EXPECT_EQ(heard.events, Strings{"fetched Subject: one\r\n\r\nbody"});

        // a missing key is nobody's business but the log's
        ASSERT_TRUE(client.remove("never-stored"));
        ASSERT_TRUE(client.remove(first.key.c_str()));
        // the removal may overtake nothing on the directory engine, but the HTTP
        // engine runs requests side by side: ask until it is gone
        std::string last;
        // Each try makes a fetch of its own and waits for its answer inside the condition.
        // Clearing the list first keeps the answer of the previous try from ending that wait.
        run(loop,
            [&]
            {
                heard.events.clear();
                client.fetch(first.key.c_str(), &fetcher);
                until(loop, heard, 1);
                // An empty text, when no answer came, also ends the tries and then fails the
                // comparison below.
                last = heard.events.empty() ? "" : heard.events[0];
                return last != "fetched Subject: one\r\n\r\nbody";
            });
        EXPECT_EQ(last, "error no mime data available in storage");
    }
    Strings lines = warnings.lines();
    ASSERT_FALSE(lines.empty());
    // How many lines there are depends on how many tries found nothing, so only their text is
    // fixed.
    for (const auto &line : lines)
        EXPECT_EQ(line, "failed to load " + first.key + " from storage");
    EXPECT_EQ(parent.errors, Strings{});
}

TEST_F(Client, EmptyKeysAreAnsweredOnTheNextPassInCallOrder)
{
    Section section({"storage-address=" + directory()});
    Storage::Connection connection(&loop, *section, &parent);
    Storage::Client client(&loop, &connection);
    Heard heard;
    // Puts its own name before each event, so that the order of answers among several handlers can
    // be seen.
    struct Named : Storage::FetchHandler
    {
        Heard *heard;
        std::string name;
        std::function<void()> then;
        void onFetched(std::string &&) override { heard->add(name + " fetched"); }
        void onReschedule(long) override { heard->add(name + " reschedule"); }
        void onError(const char *message) override
        {
            heard->add(name + " " + message);
            // Emptied before it is called, so the answer to the second request does not ask again.
            // Otherwise each pass would start another fetch without end.
            if (then) std::exchange(then, nullptr)();
        }
        Named(Heard *heard, const char *name) : heard(heard), name(name) {}
    } one(&heard, "one"), two(&heard, "two"), three(&heard, "three");
    // asking again from inside the answer waits for a pass of its own
    one.then = [&] { EXPECT_TRUE(client.fetch("", &one)); };
    EXPECT_TRUE(client.fetch("", &one));
    // A null key is treated like an empty one.
    EXPECT_TRUE(client.fetch(nullptr, &two));
    EXPECT_TRUE(client.fetch("", &three));
    EXPECT_EQ(heard.events, Strings{});
    // A single pass has to answer all three; the request made from inside the first answer is left
    // for the next pass.
    ev_run(loop.loop(), EVRUN_ONCE);
    EXPECT_EQ(heard.events, (Strings{"one key is empty", "two key is empty", "three key is empty"}));
    ev_run(loop.loop(), EVRUN_ONCE);
    EXPECT_EQ(heard.events.size(), 4u);
    EXPECT_EQ(heard.events.back(), "one key is empty");
}

TEST_F(Client, SlowAnswersAreRescheduledAndTheirLateAnswerDropped)
{
    struct Case
    {
        const char *what;
        const char *timeout;
        bool safe;
    };
    const Case cases[] = {
        {"timeout 0", "0", false},
        {"timeout 1", "1", false},
        {"thread-safe, counted from the hand-over", "0", true},
    };
    int round = 0;
    for (const Case &c : cases)
    {
        GlobalTest::Warnings warnings;
        Section section({"storage-address=" + StorageTest::scripted("stall/"),
                         std::string("storage-timeout=") + c.timeout, "storage-reschedule=7"});
        Storage::Connection connection(&loop, *section, &parent);
        Heard heard;
        Fetcher fetcher(&heard);
        // Round and process id make the key unique, because the peer is told by key which stalled
        // request to let go.
        std::string key = "late" + std::to_string(round++) + "-" + std::to_string(getpid());
        {
            std::unique_ptr<Storage::Client> client = c.safe ? std::make_unique<Storage::SafeClient>(&loop, &connection)
                                                             : std::make_unique<Storage::Client>(&loop, &connection);
            ASSERT_TRUE(client->fetch(key.c_str(), &fetcher)) << c.what;
            EXPECT_EQ(heard.events, Strings{}) << c.what;
            ASSERT_TRUE(until(loop, heard, 1)) << c.what;
            EXPECT_EQ(heard.events, Strings{"reschedule 7"}) << c.what;
            // The handler has had its answer, but the client keeps the fetch until the store's own
            // answer arrives.
            EXPECT_EQ(client->fetching(), 1u) << c.what;
            // Now the peer answers. The count falls to 0 while the list stays as it was, so the
            // late answer reached nobody.
            StorageTest::release(key);
            EXPECT_TRUE(run(loop, [&] { return client->fetching() == 0; })) << c.what;
            EXPECT_EQ(heard.events, Strings{"reschedule 7"}) << c.what;
        }
        EXPECT_EQ(warnings.lines(), Strings{"timeout loading key " + key + " from storage"}) << c.what;
    }
    EXPECT_EQ(parent.errors, Strings{});
}

// The HTTP engine drops what it has not answered when the reference goes: those
// fetches are freed with the client, and nobody is called.
TEST_F(Client, DestroyingTheClientFreesFetchesTheStoreNeverAnswers)
{
    Section section({"storage-address=" + StorageTest::scripted("stall/"), "storage-timeout=0"});
    Storage::Connection connection(&loop, *section, &parent);
    Heard heard;
    Fetcher fetcher(&heard);
    std::string timedOut = "dropped-" + std::to_string(getpid()), waiting = "waiting-" + std::to_string(getpid());
    {
        Storage::Client client(&loop, &connection);
        ASSERT_TRUE(client.fetch(timedOut.c_str(), &fetcher));
        ASSERT_TRUE(until(loop, heard, 1));
        // No delay is configured here, so 120 is the default that the handler is given.
        EXPECT_EQ(heard.events, Strings{"reschedule 120"});
    }
    // The long timeout keeps the second fetch unanswered and not yet rescheduled when its client
    // is destroyed, the other state that a fetch can be in.
    Section patient({"storage-address=" + StorageTest::scripted("stall/"), "storage-timeout=20"});
    Storage::Connection second(&loop, *patient, &parent);
    {
        Storage::Client client(&loop, &second);
        ASSERT_TRUE(client.fetch(waiting.c_str(), &fetcher));
        ev_run(loop.loop(), EVRUN_NOWAIT);
        EXPECT_EQ(client.fetching(), 1u);
    }
    // Both clients are gone by now. Releasing the peer and draining the loop gives late answers
    // the chance to arrive, and the list must not grow.
    StorageTest::release(timedOut);
    StorageTest::release(waiting);
    NoSqlTest::drain(loop);
    EXPECT_EQ(heard.events, Strings{"reschedule 120"});
}

TEST_F(Client, FailedStoresAreReported)
{
    Heard heard;
    Storer storer(&heard);
    // the directory engine's root replaced by a file once it was made
    Section section({"storage-address=" + directory()});
    Storage::Connection connection(&loop, *section, &parent);
    Section refusing({"storage-address=" + StorageTest::scripted("refuse/")});
    Storage::Connection refused(&loop, *refusing, &parent);
    {
        Storage::Client client(&loop, &connection);
        ASSERT_TRUE(client.store("first", 60, &storer));
        // The first store has to finish before its directory is removed, or its own result would
        // depend on timing.
        ASSERT_TRUE(until(loop, heard, 1));
        std::filesystem::remove_all(scratch.path("store"));
        // A plain file now has the name of the store's root, so nothing can be created below it.
        scratch.write("store", "a file");
        ASSERT_TRUE(client.store("second", 60, &storer));
        ASSERT_TRUE(until(loop, heard, 2));

        Storage::Client peer(&loop, &refused);
        ASSERT_TRUE(peer.store("third", 60, &storer));
        ASSERT_TRUE(until(loop, heard, 3));
    }
    EXPECT_EQ(heard.events, (Strings{"stored", "not stored", "not stored"}));
}

TEST_F(Client, ConnectionErrorsReachTheParent)
{
    scratch.write("file", "not a directory");
    struct Case
    {
        const char *what;
        std::string address;
        std::string error;
    };
    const Case cases[] = {
        {"a directory store below a file", directory("file/store"),
         "cannot make directory " + scratch.path("file/store") + ": Not a directory"},
        {"credentials over plain HTTP", StorageTest::scripted("").replace(7, 0, "user:secret@"),
         "credentials are sent only over https"},
    };
    for (const Case &c : cases)
    {
        // A parent for each case, so that the count starts at zero and the fixture's own parent
        // hears nothing of the expected errors.
        StorageTest::Parent heard;
        Section section({"storage-address=" + c.address, "storage-threads=2"});
        Storage::Connection connection(&loop, *section, &heard);
        // Two threads make two connections, and each reports the error for itself, hence the same
        // text twice.
        EXPECT_TRUE(run(loop, [&] { return heard.errors.size() == 2; })) << c.what;
        EXPECT_EQ(heard.errors, (Strings{c.error, c.error})) << c.what;
    }
    // Unlike the cases above, an unknown scheme is reported by an exception from the constructor
    // and not through the parent.
    Section unknown({"storage-address=gopher://store/"});
    try
    {
        Storage::Connection connection(&loop, *unknown, &parent);
        ADD_FAILURE() << "an unknown address was taken";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_EQ(std::string(error.what()), "invalid nosql address: gopher://store/");
    }
}

} // namespace
