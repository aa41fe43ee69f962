// One suite over every engine that runs here, against real stores: a directory, an
// SQLite file, the private PostgreSQL and MariaDB servers, the WebDAV nginx and s3rver.
#include "environment.h"
#include "helpers.h"

#include "../sql/servers.h"

#include "sql/connection.h"
#include "sql/rows.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <thread>

using namespace Norvander;
using NoSqlTest::Loop;
using NoSqlTest::Recorder;
using NoSqlTest::run;
using NoSqlTest::Watcher;

namespace
{

/**
 * Issues one operation through the reference and runs the loop until it is answered or the seconds have passed; the
 * first answer, its value in `value`. An answer that comes later is cancelled, as its recorder goes with this call:
 * a store slower than the wait fails only the case that waited.
 */
std::optional<std::string> answered(Loop &loop, NoSql::Reference &reference,
                                    const std::function<void(Recorder *)> &issue, std::string &value,
                                    double seconds = 10.0)
{
    // on the heap, so that an answer reaching it after all is a use after free the sanitizer names
    auto recorder = std::make_unique<Recorder>();
    issue(recorder.get());
    run(
        loop, [&] { return !recorder->events.empty(); }, seconds);
    reference.cancel(recorder.get());
    value = recorder->value;
    if (recorder->events.empty()) return std::nullopt;
    return recorder->events.front();
}

/// After a wait that ran out: the operations still owed to these recorders are cancelled and what the test made
/// goes, so that nothing answers the test's locals once it has returned.
void abandon(NoSql::Reference *reference, NoSql::Connection *connection, std::initializer_list<Recorder *> recorders)
{
    if (reference != nullptr)
    {
        for (Recorder *recorder : recorders)
            reference->cancel(recorder);
        delete reference;
    }
    delete connection;
}

struct Engine
{
    const char *name;
    /// Thread-backed: waits for its answers on destruction and reports busy.
    bool threaded;
    /// Removing a missing key is refused (S3 answers a delete of nothing as done).
    bool missingRemoveFails;
};

void PrintTo(const Engine &engine, std::ostream *out)
{
    *out << engine.name;
}

const Engine engines[] = {
    {"directory", true, true}, {"sqlite", true, true}, {"postgresql", true, true},
    {"mysql", true, true},     {"http", false, true},  {"s3", false, false},
};

class Store : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(NoSqlTest::failure().empty()) << NoSqlTest::failure();
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string unique = test.substr(0, test.find('/'));
        std::string name = GetParam().name;
        if (name == "directory")
            address = "dir://" + SqlTest::scratch() + "/" + unique;
        else if (name == "sqlite")
            address = "sqlite://" + SqlTest::scratch() + "/" + unique + ".sqlite";
        else if (name == "postgresql" || name == "mysql")
        {
            const SqlTest::Server &server = name == "mysql" ? SqlTest::mariadb() : SqlTest::postgresql();
            ASSERT_TRUE(server.error.empty()) << server.error;
            address = server.address + "?table=kv_" + unique;
        }
        else if (name == "http")
            address = "http://127.0.0.80:8080/" + unique + "/";
        else
            address = "s3://S3RVER:S3RVER@s3.example.net:4443/kestrom/" + unique;
    }

    void TearDown() override { NoSqlTest::drain(loop); }

    /// A connection on the test's loop, once it reported itself connected.
    std::unique_ptr<NoSql::Connection> connect(uid_t uid = static_cast<uid_t>(-1), gid_t gid = static_cast<gid_t>(-1))
    {
        auto connection = std::make_unique<NoSql::Connection>(&loop, address, uid, gid, &watcher);
        EXPECT_TRUE(run(loop, [&] { return watcher.connected || !watcher.error.empty(); }));
        EXPECT_TRUE(watcher.connected) << watcher.error;
        return connection;
    }

    /// Whether an entry stored with a ttl of 1 when this loop's time was `stored` cannot have expired yet: a
    /// slow store may take that second up.
    static bool fresh(double stored) { return ev_time() < stored + 1.0; }

    /// Issues one operation through the reference and waits for its answer.
    std::string await(NoSql::Reference &reference, const std::function<void(Recorder *)> &issue)
    {
        std::optional<std::string> answer = answered(loop, reference, issue, last);
        EXPECT_TRUE(answer) << "no answer in time";
        return answer.value_or("nothing");
    }

    std::string address;
    Loop loop;
    Watcher watcher;
    std::string last;
};

INSTANTIATE_TEST_SUITE_P(Engines, Store, ::testing::ValuesIn(engines),
                         [](const ::testing::TestParamInfo<Engine> &info) { return info.param.name; });

// What the start-up check does: store, read and remove one entry, then drop reference
// and connection from inside the last answer.
TEST_P(Store, CheckRoundTripDeletesInsideTheAnswer)
{
    auto *connection = new NoSql::Connection(&loop, address, &watcher);
    NoSql::Reference *reference = nullptr;
    Recorder recorder;
    bool done = false;
    recorder.then = [&](const std::string &event)
    {
        if (event == "stored my-dummy-key")
            reference->get("my-dummy-key", &recorder);
        else if (event == "found my-dummy-key")
            reference->remove("my-dummy-key", &recorder);
        else
        {
            delete reference;
            delete connection;
            done = true;
        }
    };
    watcher.then = [&](NoSql::Connection *connected)
    {
        reference = new NoSql::Reference(&loop, connected);
        reference->set("my-dummy-key", "my-dummy-value", 14, 60, &recorder);
    };
    bool finished = run(loop, [&] { return done; });
    if (!finished) abandon(reference, connection, {&recorder});
    ASSERT_TRUE(finished) << watcher.error;
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"stored my-dummy-key", "found my-dummy-key", "removed my-dummy-key"}));
    EXPECT_EQ(recorder.value, "my-dummy-value");
    // nothing of the store is left on the loop
    EXPECT_EQ(ev_run(loop.loop(), EVRUN_NOWAIT), 0);
}

// The "not" answers may end everything too, as the start-up check does on a failure.
TEST_P(Store, DeletesInsideNotFoundAndNotRemoved)
{
    struct Case
    {
        const char *what;
        std::function<void(NoSql::Reference *, Recorder *)> issue;
        std::string answer;
    };
    const Case cases[] = {
        {"get", [](NoSql::Reference *reference, Recorder *recorder) { reference->get("absent", recorder); },
         "not found absent"},
        {"remove", [](NoSql::Reference *reference, Recorder *recorder) { reference->remove("absent", recorder); },
         GetParam().missingRemoveFails ? "not removed absent" : "removed absent"},
    };
    for (const Case &c : cases)
    {
        auto *connection = new NoSql::Connection(&loop, address, &watcher);
        auto *reference = new NoSql::Reference(&loop, connection);
        Recorder recorder;
        // a second operation behind the first: answered all the same by a thread-backed
        // engine; a loop-backed one runs both at once and may have answered it already
        Recorder behind;
        bool done = false;
        recorder.then = [&](const std::string &)
        {
            delete reference;
            delete connection;
            done = true;
        };
        c.issue(reference, &recorder);
        reference->get("absent", &behind);
        bool finished = run(loop, [&] { return done; });
        if (!finished) abandon(reference, connection, {&recorder, &behind});
        ASSERT_TRUE(finished) << c.what;
        EXPECT_EQ(recorder.events, std::vector<std::string>{c.answer}) << c.what;
        if (GetParam().threaded)
            EXPECT_EQ(behind.events, std::vector<std::string>{"not found absent"}) << c.what;
        else
            EXPECT_LE(behind.events.size(), 1u) << c.what;
    }
}

TEST_P(Store, BinaryValuesMissingKeysAndOverwrites)
{
    auto connection = connect();
    NoSql::Reference reference(&loop, connection.get());
    std::string binary("a\0b\0\0c\n\r\n", 9);
    std::string large(1 << 20, '\0');
    std::mt19937 random(7);
    for (char &c : large)
        c = static_cast<char>(random());
    struct Case
    {
        const char *what;
        std::string key;
        const std::string *value;
    };
    for (const Case &c : {Case{"NUL bytes", "binary", &binary}, Case{"1 MB", "large/one", &large},
                          Case{"odd key", "key with blanks, ?&#%+=\xc3\xa9", &binary}})
    {
        EXPECT_EQ(await(reference, [&](Recorder *r) { reference.set(c.key, c.value->data(), c.value->size(), 60, r); }),
                  "stored " + c.key)
            << c.what;
        EXPECT_EQ(await(reference, [&](Recorder *r) { reference.get(c.key, r); }), "found " + c.key) << c.what;
        EXPECT_TRUE(last == *c.value) << c.what << ": " << last.size() << " bytes back";
    }
    // a second set replaces the value
    EXPECT_EQ(await(reference, [&](Recorder *r) { reference.set("binary", "new", 3, 60, r); }), "stored binary");
    EXPECT_EQ(await(reference, [&](Recorder *r) { reference.get("binary", r); }), "found binary");
    EXPECT_EQ(last, "new");

    EXPECT_EQ(await(reference, [&](Recorder *r) { reference.get("missing", r); }), "not found missing");
    EXPECT_EQ(await(reference, [&](Recorder *r) { reference.remove("binary", r); }), "removed binary");
    EXPECT_EQ(await(reference, [&](Recorder *r) { reference.get("binary", r); }), "not found binary");
    EXPECT_EQ(await(reference, [&](Recorder *r) { reference.remove("binary", r); }),
              GetParam().missingRemoveFails ? "not removed binary" : "removed binary");
}

TEST_P(Store, EntriesExpire)
{
    auto connection = connect();
    NoSql::Reference reference(&loop, connection.get());
    double stored = ev_now(loop.loop());
    EXPECT_EQ(await(reference, [&](Recorder *r) { reference.set("short", "lived", 5, 1, r); }), "stored short");
    EXPECT_EQ(await(reference, [&](Recorder *r) { reference.set("lasting", "value", 5, 0, r); }), "stored lasting");
    std::string answer = await(reference, [&](Recorder *r) { reference.get("short", r); });
    if (fresh(stored))
    {
        EXPECT_EQ(answer, "found short");
    }
    // bounded: the entry lives one second (two at most, as expiry counts whole seconds)
    EXPECT_TRUE(run(
        loop, [&] { return await(reference, [&](Recorder *r) { reference.get("short", r); }) == "not found short"; },
        4.0));
    EXPECT_EQ(await(reference, [&](Recorder *r) { reference.get("lasting", r); }), "found lasting");
}

TEST_P(Store, CancelledHandlersHearNothing)
{
    // before the reference: a thread-backed one hands what is still owed to them when it goes
    Recorder cancelled, other;
    auto connection = connect();
    NoSql::Reference reference(&loop, connection.get());
    EXPECT_EQ(await(reference, [&](Recorder *r) { reference.set("k", "v", 1, 60, r); }), "stored k");
    reference.get("k", &cancelled);
    reference.set("k2", "v", 1, 60, &cancelled);
    reference.get("k", &other);
    reference.cancel(&cancelled);
    ASSERT_TRUE(run(loop, [&] { return !other.events.empty(); }));
    // an operation issued afterwards is heard again, and the cancelled ones are done by then
    EXPECT_EQ(await(reference, [&](Recorder *r) { reference.get("k2", r); }), "found k2");
    EXPECT_TRUE(cancelled.events.empty());
    EXPECT_EQ(other.events, std::vector<std::string>{"found k"});
}

TEST_P(Store, ReferenceOnAnotherThreadIsAnsweredThere)
{
    auto connection = connect();
    std::atomic<bool> finished{false};
    std::vector<std::string> events;
    bool elsewhere = true;
    std::thread worker(
        [&]
        {
            Loop own;
            {
                NoSql::Reference reference(&own, connection.get());
                Recorder recorder;
                std::thread::id self = std::this_thread::get_id();
                recorder.then = [&](const std::string &event)
                {
                    elsewhere = elsewhere && std::this_thread::get_id() == self;
                    if (event == "stored remote") reference.get("remote", &recorder);
                };
                reference.set("remote", "value", 5, 60, &recorder);
                run(own, [&] { return recorder.events.size() == 2; });
                // the recorder goes first, and what it is still owed must not reach it
                reference.cancel(&recorder);
                events = recorder.events;
            }
            finished = true;
        });
    // the connection's loop keeps running meanwhile: the loop-backed engines work there
    EXPECT_TRUE(run(loop, [&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(elsewhere);
    EXPECT_EQ(events, (std::vector<std::string>{"stored remote", "found remote"}));
}

TEST_P(Store, DestroyedReferenceAndBusy)
{
    auto connection = connect();
    EXPECT_FALSE(connection->busy());
    Recorder recorder;
    std::string value(100000, 'x');
    {
        NoSql::Reference reference(&loop, connection.get());
        for (int i = 0; i < 5; ++i)
            reference.set("queued" + std::to_string(i), value.data(), value.size(), 60, &recorder);
        reference.get("queued0", &recorder);
        EXPECT_EQ(connection->busy(), GetParam().threaded);
    }
    if (GetParam().threaded)
    {
        // the destructor waited for all six and delivered them
        EXPECT_EQ(recorder.events.size(), 6u);
        EXPECT_EQ(recorder.events.back(), "found queued0");
        EXPECT_FALSE(connection->busy());
    }
    else
    {
        // loop-backed: the answers of a reference that is gone are dropped
        EXPECT_TRUE(recorder.events.empty());
        // though the requests themselves went on
        NoSql::Reference reference(&loop, connection.get());
        EXPECT_TRUE(run(
            loop,
            [&] { return await(reference, [&](Recorder *r) { reference.get("queued4", r); }) == "found queued4"; },
            5.0));
        EXPECT_FALSE(connection->busy());
    }
    // a connection that goes while a reference is left: later operations fail at once
    NoSql::Reference orphan(&loop, connection.get());
    connection.reset();
    EXPECT_EQ(await(orphan, [&](Recorder *r) { orphan.set("late", "v", 1, 60, r); }), "not stored late");
}

// The engines that keep their own files: the owner given to the connection, and the purge.
TEST_P(Store, OwnedFilesAndPurge)
{
    std::string name = GetParam().name;
    if (!GetParam().threaded) GTEST_SKIP() << "the peer owns the files";
    uid_t uid = 65534;
    gid_t gid = 65534;
    auto connection = connect(uid, gid);
    NoSql::Reference reference(&loop, connection.get());
    double stored = ev_now(loop.loop());
    EXPECT_EQ(await(reference, [&](Recorder *r) { reference.set("owned", "v", 1, 1, r); }), "stored owned");
    std::string root = address.substr(address.find("://") + 3);
    root = root.substr(0, root.find('?'));
    if (name == "directory")
    {
        size_t files = 0;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
        {
            struct stat status;
            ASSERT_EQ(stat(entry.path().c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, uid) << entry.path();
            EXPECT_EQ(status.st_gid, gid) << entry.path();
            if (entry.is_regular_file()) ++files;
        }
        // the purge may drop it once it has expired
        if (fresh(stored))
        {
            EXPECT_EQ(files, 1u);
        }
        // the purge thread drops the expired file
        EXPECT_TRUE(run(
            loop,
            [&]
            {
                size_t left = 0;
                for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
                    left += entry.is_regular_file();
                return left == 0;
            },
            5.0));
        return;
    }
    if (name == "sqlite")
    {
        struct stat status;
        ASSERT_EQ(stat(root.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, uid);
        EXPECT_EQ(status.st_gid, gid);
    }
    std::string base = address.substr(0, address.find('?'));
    std::string table = address.find("?table=") == std::string::npos ? "nosql" : address.substr(address.find("=") + 1);
    Sql::Connection sql{Sql::Dsn(base)};
    auto rows = [&] { return Sql::Rows(&sql, "select count(*) from " + table).begin().operator*()[0].str(); };
    std::string count = rows();
    if (fresh(stored))
    {
        EXPECT_EQ(count, "1");
    }
    EXPECT_TRUE(run(
        loop, [&] { return rows() == "0"; }, 5.0));
}

// Stores that cannot work: each reports through onError and answers with "not"; the
// caller may delete reference and connection inside either callback.
TEST(Failing, ErrorsAndNotCallbacksMayDeleteEverything)
{
    struct Case
    {
        const char *address;
        const char *error;
    };
    const Case cases[] = {
        {"dir:///proc/kestrom-nosql", "cannot make directory /proc/kestrom-nosql: "},
        {"sqlite:///nonexistent/kestrom/db.sqlite", ""},
        {"http://alice:open sesame@127.0.0.80:8081/store/", "credentials are sent only over https"},
        {"couchbase://127.0.0.80/bucket", "couchbase library (libcouchbase) could not be loaded"},
    };
    for (const Case &c : cases)
        for (bool insideError : {true, false})
        {
            Loop loop;
            Watcher watcher;
            auto *connection = new NoSql::Connection(&loop, c.address, &watcher);
            NoSql::Reference *reference = nullptr;
            Recorder recorder;
            bool done = false;
            recorder.then = [&](const std::string &)
            {
                delete reference;
                delete connection;
                done = true;
            };
            watcher.then = [&](NoSql::Connection *failed)
            {
                if (insideError)
                {
                    delete failed;
                    done = true;
                    return;
                }
                reference = new NoSql::Reference(&loop, failed);
                reference->set("k", "v", 1, 60, &recorder);
            };
            bool finished = run(loop, [&] { return done; });
            if (!finished) abandon(reference, connection, {&recorder});
            ASSERT_TRUE(finished) << c.address;
            EXPECT_FALSE(watcher.connected) << c.address;
            EXPECT_EQ(watcher.error.rfind(c.error, 0), 0u) << c.address << ": " << watcher.error;
            EXPECT_FALSE(watcher.error.empty()) << c.address;
            if (!insideError)
            {
                EXPECT_EQ(recorder.events, std::vector<std::string>{"not stored k"}) << c.address;
            }
            EXPECT_EQ(ev_run(loop.loop(), EVRUN_NOWAIT), 0) << c.address;
        }
}

// A store slower than the wait: the directory engine's worker held in the open of a FIFO where the entry's file
// was. The wait gives up, and the answer that comes after it reaches nothing of the test.
TEST(SlowStore, AnAnswerAfterTheWaitReachesNothing)
{
    ASSERT_TRUE(NoSqlTest::failure().empty()) << NoSqlTest::failure();
    const std::string root = SqlTest::scratch() + "/slow";
    Loop loop;
    Watcher watcher;
    NoSql::Connection connection(&loop, "dir://" + root, &watcher);
    ASSERT_TRUE(run(loop, [&] { return watcher.connected || !watcher.error.empty(); }));
    ASSERT_TRUE(watcher.connected) << watcher.error;
    NoSql::Reference reference(&loop, &connection);
    auto ask = [&](const std::function<void(Recorder *)> &issue, double seconds)
    {
        std::string value;
        return answered(loop, reference, issue, value, seconds).value_or("nothing");
    };
    ASSERT_EQ(ask([&](Recorder *r) { reference.set("slow", "v", 1, 0, r); }, 10.0), "stored slow");
    std::string file;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file()) file = entry.path();
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    // no writer: the open cannot return
    EXPECT_EQ(ask([&](Recorder *r) { reference.get("slow", r); }, 0.2), "nothing");
    // a writer lets that open through and any later one; one worker answers in order, so once the get behind it is
    // answered, the late answer was handed out too
    int writer = open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(writer, 0) << strerror(errno);
    EXPECT_EQ(ask([&](Recorder *r) { reference.get("after", r); }, 10.0), "not found after");
    // a purge that opened the FIFO meanwhile reads its end once no writer is left
    unlink(file.c_str());
    if (writer >= 0) close(writer);
}

} // namespace
