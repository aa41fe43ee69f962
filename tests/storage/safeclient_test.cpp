// The thread-safe client: callers on many threads, every handler on the owning loop's thread.
#include "helpers.h"

#include "storage/connection.h"
#include "storage/safeclient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

using NoSqlTest::run;
using StorageTest::Section;

namespace
{

/// One body's way: stored from a caller thread, then fetched and removed from its handlers.
struct Trip : Storage::StoreHandler, Storage::FetchHandler
{
    // Set, like done, by the caller thread before it stores; the handlers then use both.
    Storage::SafeClient *client = nullptr;
    std::string text;
    std::string key;
    std::string fetched;
    // One entry per callback, so a trip that succeeds leaves exactly two: stored, then fetched.
    std::vector<std::thread::id> threads;
    std::atomic<int> *done = nullptr;

    void onStored(const std::string &stored) override
    {
        threads.push_back(std::this_thread::get_id());
        key = stored;
        // queued from inside a callback
        EXPECT_TRUE(client->fetch(key.c_str(), this));
    }
    // Fetch errors and reschedules end here too, so a failed trip is still counted in done and the
    // loop's wait can finish; the missing text shows up in the final checks.
    void onError() override
    {
        threads.push_back(std::this_thread::get_id());
        ++*done;
    }
    void onFetched(std::string &&data) override
    {
        threads.push_back(std::this_thread::get_id());
        fetched = std::move(data);
        // A removal takes no handler, so its effect is checked at the end by counting the files
        // left in the store.
        EXPECT_TRUE(client->remove(key.c_str()));
        ++*done;
    }
    void onReschedule(long) override { onError(); }
    void onError(const char *) override { onError(); }
};

/// Counts the answers of the fetches the callers make directly, and where they ran.
struct Tally : Storage::FetchHandler
{
    // The handlers are expected on one thread, but that is what is being tested: the lock keeps
    // the appends whole if they ever come from several.
    std::mutex mutex;
    std::vector<std::string> answers;
    std::vector<std::thread::id> threads;

    void add(std::string &&answer)
    {
        std::lock_guard lock(mutex);
        answers.push_back(std::move(answer));
        threads.push_back(std::this_thread::get_id());
    }
    void onFetched(std::string &&data) override { add("fetched " + data); }
    void onReschedule(long) override { add("reschedule"); }
    void onError(const char *message) override { add(message); }
};

// Eight callers make 25 rounds each, and a round queues a store, two fetches and a removal. That
// makes 200 trips, 200 answers for the empty key and 200 for the known one, all of which must
// arrive on the thread that runs the client's loop.
TEST(SafeClient, EightThreadsAtOnceAndEveryHandlerOnTheOwningLoop)
{
    ASSERT_TRUE(StorageTest::failure().empty()) << StorageTest::failure();
    TempDir scratch;
    StorageTest::Parent parent;
    Section section({"storage-address=dir://" + scratch.path("store"), "storage-threads=2"});
    // The connection gets a loop of its own that no step here runs; the answers have to come
    // through the client's loop in loopThread.
    NoSqlTest::Loop main;
    Storage::Connection connection(&main, *section, &parent);

    constexpr int callers = 8, rounds = 25;
    // Sized once and never resized, because the client is handed the addresses of its elements.
    std::vector<Trip> trips(callers * rounds);
    std::atomic<int> done{0}, finished{0};
    Tally empty, known;
    std::string knownKey;
    std::promise<Storage::SafeClient *> ready;
    std::thread::id owner;
    std::thread loopThread(
        [&]
        {
            NoSqlTest::Loop loop;
            Storage::SafeClient safe(&loop, &connection);
            owner = std::this_thread::get_id();
            // one body all callers fetch
            StorageTest::Heard heard;
            StorageTest::Storer first(&heard);
            safe.store("known body", 60, &first);
            run(loop, [&] { return !heard.events.empty(); });
            knownKey = first.key;
            // Comes after owner and knownKey are written: fulfilling the promise is what makes
            // both visible to the callers without a lock.
            ready.set_value(&safe);
            run(
                loop,
                [&]
                {
                    // Waiting for finished as well keeps the client alive until no caller can
                    // still use it.
                    return finished == callers && done == callers * rounds &&
                           empty.answers.size() == callers * rounds && known.answers.size() == callers * rounds;
                },
                60);
            // the last removals may still be queued: a fetch behind them has them issued,
            // and the references wait for what was issued
            StorageTest::Fetcher last(&heard);
            safe.fetch(knownKey.c_str(), &last);
            // The first event was the store of the known body, the second is this fetch.
            run(loop, [&] { return heard.events.size() == 2; });
            // the client goes on its own loop's thread, before the connection
        });
    Storage::SafeClient *safe = ready.get_future().get();
    std::vector<std::thread> threads;
    for (int caller = 0; caller < callers; ++caller)
        threads.emplace_back(
            [&, caller]
            {
                for (int round = 0; round < rounds; ++round)
                {
                    // Caller 3 in round 4 takes element 79 (3 * 25 + 4), so no two threads share a
                    // trip.
                    Trip &trip = trips[caller * rounds + round];
                    trip.client = safe;
                    trip.done = &done;
                    trip.text = "body " + std::to_string(caller) + "." + std::to_string(round);
                    EXPECT_TRUE(safe->store(trip.text.c_str(), 60, &trip));
                    // Even rounds pass null, odd ones an empty string; both are accepted here and
                    // answered later with "key is empty".
                    EXPECT_TRUE(safe->fetch(round % 2 ? "" : nullptr, &empty));
                    EXPECT_TRUE(safe->fetch(knownKey.c_str(), &known));
                    // Removing an unknown key must stay silent: parent.errors is expected to be
                    // empty at the end.
                    EXPECT_TRUE(safe->remove(("never-stored-" + std::to_string(round)).c_str()));
                }
                ++finished;
            });
    for (auto &thread : threads)
        thread.join();
    // After this join no handler can be running, so the results are read without locks.
    loopThread.join();

    ASSERT_EQ(done.load(), callers * rounds);
    for (const Trip &trip : trips)
    {
        EXPECT_EQ(trip.fetched, trip.text);
        EXPECT_EQ(trip.threads, (std::vector<std::thread::id>{owner, owner}));
    }
    EXPECT_EQ(empty.answers, std::vector<std::string>(callers * rounds, "key is empty"));
    EXPECT_EQ(known.answers, std::vector<std::string>(callers * rounds, "fetched known body"));
    // ASSERT stops at the first wrong thread instead of repeating the failure for up to 400
    // entries.
    for (const auto &threadsSeen : {empty.threads, known.threads})
        for (const auto &id : threadsSeen)
            ASSERT_EQ(id, owner);
    // every trip removed its body: only the known one is left
    size_t files = 0;
    // Recursive, as bodies lie in subdirectories named after their hash; directories add nothing
    // to the count.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(scratch.path("store")))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(parent.errors, std::vector<std::string>{});
}

// Operations still queued when the client is destroyed must be dropped: no handler is called and
// nothing is written.
TEST(SafeClient, DestroyedWithOperationsQueuedCallsNone)
{
    TempDir scratch;
    StorageTest::Parent parent;
    Section section({"storage-address=dir://" + scratch.path("store")});
    NoSqlTest::Loop loop;
    Storage::Connection connection(&loop, *section, &parent);
    StorageTest::Heard heard;
    StorageTest::Fetcher fetcher(&heard);
    StorageTest::Storer storer(&heard);
    {
        Storage::SafeClient safe(&loop, &connection);
        // queued from another thread; the owning loop never runs before the client goes
        std::thread(
            [&]
            {
                EXPECT_TRUE(safe.store("never kept", 60, &storer));
                EXPECT_TRUE(safe.fetch("some key", &fetcher));
                // The empty key is queued like the others, so its error must not reach the handler
                // either.
                EXPECT_TRUE(safe.fetch("", &fetcher));
                EXPECT_TRUE(safe.remove("some key"));
            })
            .join();
    }
    // Runs the loop after the client has gone, so that a callback left behind on it would show up
    // in heard.
    NoSqlTest::drain(loop);
    EXPECT_EQ(heard.events, std::vector<std::string>{});
    size_t files = 0;
    // The store's directory may not exist, as nothing was stored; with an error code the iterator
    // is then the end iterator instead of an exception.
    std::error_code missing;
    for (auto entry = std::filesystem::recursive_directory_iterator(scratch.path("store"), missing);
         entry != std::filesystem::recursive_directory_iterator(); ++entry)
        files += entry->is_regular_file();
    EXPECT_EQ(files, 0u);
}

} // namespace
