/*
 * Starts real pools with varying options and checks from outside how their workers share jobs,
 * snapshots, ports, certificates and clients, and how they end. A Server holds the configuration
 * and makes the pool; call() runs a function on one worker and waits, settle() does so on the
 * workers in turn, and runUntil() turns the main loop on the test's own thread, the only place
 * where reports and file notices arrive. What belongs to a worker is therefore read inside call(),
 * and effects handed to the pool are looked at after settle(). The main loop is shared by the
 * tests of the process, and those that listen keep apart by using different 127.0.55.x addresses.
 */
#include "smtp/pool.h"

#include "config/directorypool.h"
#include "config/helpers.h"
#include "config/watchedfile.h"
#include "database/snapshot.h"
#include "fixtures/command.h"
#include "fixtures/systemfiles.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "foundation/toolbox/tempdir.h"
#include "openssl/sslcontext.h"
#include "plugin/list.h"
#include "smtp/context.h"
#include "smtp/sockets.h"
#include "spamassassin/client.h"
#include "status/root/mtadata.h"
#include "storage/client.h"
#include "storage/connection.h"
#include "storage/fetchhandler.h"
#include "storage/parent.h"
#include "storage/storehandler.h"
#include "threads/function.h"
#include "threads/reportable.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ev.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// Every worker makes a resolver, which reads the system's resolver setup: the
// binary gets its own, naming a server where nothing listens (no lookup is made).
class SystemFiles : public ::testing::Environment
{
public:
    void SetUp() override { Fixtures::SystemFiles::install("nameserver 127.0.55.250\n", "127.0.0.1 localhost\n"); }
};
// The initializer registers the environment before main() runs, so SetUp() has installed the files
// by the time the first test makes a worker. GoogleTest owns and deletes the object; the pointer
// is only there to have something to initialize.
const auto *const systemFiles = ::testing::AddGlobalTestEnvironment(new SystemFiles);

Norvander::Event::MainLoop *mainLoop()
{
    return Norvander::Event::MainLoop::instance();
}

// No local address is a sending MTA.
const Status::MtaData &noMtas()
{
    // Static, because callers get a reference: the object has to outlive whichever pool was given
    // it.
    static const struct : Status::MtaData
    {
        std::shared_ptr<Status::MtaInfo> info(const Norvander::Dns::IpAddress &ip) const override
        {
            (void)ip;
            return nullptr;
        }
    } mtas;
    return mtas;
}

std::shared_ptr<Database::Snapshot> emptySnapshot()
{
    // Makes a new object per call, so that tests can tell two snapshots apart by address and count
    // the references to one of them.
    return std::make_shared<Database::Snapshot>(Database::Records{});
}

/// A configuration and a pool over it; the options name the addresses and ports.
struct Server
{
    explicit Server(const std::vector<std::string> &options) : config(build(options)) {}

    std::unique_ptr<Smtp::Pool> start()
    {
        // Passes what the members hold at this moment. Tests declare the Server before the pool,
        // so the configuration is destroyed after the pool that was made from it.
        return std::make_unique<Smtp::Pool>(mainLoop(), nullptr, nullptr, storage, nullptr, *config, snapshot,
                                            noMtas());
    }

    // Has to stay above `config`: members are initialized in the order of declaration, and the
    // constructor calls `build` to make the configuration.
    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    std::shared_ptr<Database::Snapshot> snapshot = emptySnapshot();
    // Null means a pool without a message store. A test that wants one sets this before start().
    Storage::Connection *storage = nullptr;
};

/// Runs `work` on the worker and waits for it.
void call(Smtp::Context *context, const std::function<void()> &work)
{
    // The job refers to this promise and to `work` by reference, so the frame must live until the
    // job has run. Waiting on the future also orders the memory: what `work` wrote can be read
    // after call() without a lock. Calling this from the worker itself would block the very thread
    // that has to run the job.
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    context->transfer(new Threads::Function(
        [&]
        {
            work();
            done.set_value();
        }));
    if (finished.wait_for(20s) != std::future_status::ready)
    {
        ADD_FAILURE() << "the worker did not run the job";
        std::abort(); // the job still refers to this frame
    }
}

/// A round trip through every worker, twice: whatever each had pending before has run.
void settle(const Smtp::Pool &pool)
{
    // With four workers this makes eight calls, one after another: 0 to 3, then 0 to 3 again. It
    // doesn't turn the main loop, so reports made meanwhile stay undelivered, which some tests
    // rely on.
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < pool.size(); ++i)
            call(pool.context(i), [] {});
}

/// Runs the main loop until `done` holds; false after 20 seconds.
bool runUntil(const std::function<bool()> &done)
{
    // The handler does nothing; the timer's wake-up is what counts. EVRUN_ONCE blocks until some
    // event comes, so without a tick every 10 ms a quiet loop would neither look at `done` again
    // nor notice the deadline.
    struct Tick : Norvander::Event::TimerHandler
    {
    } tick;
    Norvander::Event::TimerWatcher timer(mainLoop(), 0.01, 0.01, &tick);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ev_run(mainLoop()->loop(), EVRUN_ONCE);
    }
    return true;
}

/// A blocking connection to the address; -1 with errno when refused.
int connectTo(const char *ip, uint16_t port)
{
    // On loopback the connection completes as soon as the kernel has queued it at a listener,
    // before anyone accepts it. Success therefore says that the port is bound, not that a worker
    // has seen the client.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, ip, &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) return fd;
    // close() may overwrite errno, and callers print the reason of the failed connect.
    int error = errno;
    close(fd);
    errno = error;
    return -1;
}

/// Whether the server closed the connection within the time (a client outside "smtp-range" hears only its refusal).
bool closedByServer(int fd, std::chrono::milliseconds within)
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;)
    {
        // Computed anew on each pass, so a server that sends its text in several pieces can't
        // stretch the wait beyond `within`.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) != 1) return false;
        char bytes[256];
        ssize_t got = recv(fd, bytes, sizeof bytes, 0);
        // Bytes received before this are thrown away, since a refusal may come ahead of the close.
        // Only an orderly end of the stream counts; a reset gives -1 and is reported as not
        // closed.
        if (got == 0) return true;
        if (got < 0) return false;
    }
}

uint64_t acceptedBy(const Smtp::Pool &pool, bool secure)
{
    uint64_t all = 0;
    // Which worker accepts a client isn't the test's choice, so most checks can only be made on
    // the sum.
    for (size_t i = 0; i < pool.size(); ++i)
        all += pool.context(i)->accepted(secure);
    return all;
}

/// The threads of this process named "smtp".
int smtpThreads()
{
    int count = 0;
    // The kernel ends the name in "comm" with a newline, hence "smtp\n". The count covers the
    // whole process, so a second pool still alive would be counted too.
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task"))
        if (Fixtures::readFile(task.path() / "comm") == "smtp\n") ++count;
    return count;
}

TEST(Pool, WorkersInTurn)
{
    struct Row
    {
        const char *threads;
        size_t workers;
    } rows[] = {{nullptr, 1}, {"0", 1}, {"4", 4}};
    for (const Row &row : rows)
    {
        std::vector<std::string> options{"--smtp-port="};
        if (row.threads) options.push_back(std::string("--smtp-threads=") + row.threads);
        Server server(options);
        auto pool = server.start();
        ASSERT_EQ(pool->size(), row.workers) << (row.threads ? row.threads : "absent");
        EXPECT_EQ(smtpThreads(), static_cast<int>(row.workers));
        // One call more than there are workers, to see the wrap: with four, calls 0 to 4 must give
        // workers 0, 1, 2, 3 and 0.
        for (size_t i = 0; i <= row.workers; ++i)
            EXPECT_EQ(pool->get(), pool->context(i % row.workers)) << "call " << i;

        // The broker layer's threads pick workers too: no turn is lost or taken twice.
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(
                [&]
                {
                    for (int i = 0; i < 299; ++i)
                        pool->get();
                });
        for (auto &thread : threads)
            thread.join();
        // The turn follows from the number of calls made before. With four workers these are 5 + 4
        // * 299 = 1201, and 1201 % 4 is 1; had one turn been lost, 1200 % 4 would name worker 0
        // instead.
        EXPECT_EQ(pool->get(), pool->context((row.workers + 1 + 4 * 299) % row.workers));
    }
    // Each row's pool went out of scope at the end of its pass, so no worker thread may be left by
    // now.
    EXPECT_EQ(smtpThreads(), 0) << "destroying the pool ends its threads";
}

TEST(Pool, SecondSnapshotWins)
{
    Server server({"--smtp-port="});
    auto pool = server.start();
    Smtp::Context *context = pool->context(0);

    // Two signals park the worker: `holding` tells the test that the worker is inside the job,
    // `released` lets it go on. Without the first, the worker might take the first snapshot before
    // the second is assigned, and the two would not be pending together.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> holding;
    context->transfer(new Threads::Function(
        [&]
        {
            holding.set_value();
            released.wait();
        }));
    holding.get_future().wait();

    auto first = emptySnapshot(), second = emptySnapshot();
    pool->assign(first);
    pool->assign(second);
    release.set_value();
    settle(*pool);
    // Read on the worker, as the snapshot belongs to its context. This copy adds a reference to
    // `second`, whose count is not checked.
    std::shared_ptr<Database::Snapshot> current;
    call(context, [&] { current = context->snapshot(); });
    EXPECT_EQ(current, second);
    // The one reference left is the local variable itself. In the same way the Server's member
    // accounts for the one on the initial snapshot.
    EXPECT_EQ(first.use_count(), 1) << "the worker keeps no reference to the first";
    EXPECT_EQ(server.snapshot.use_count(), 1) << "nor to the initial one";
}

// Jobs handed to the pool from four threads at once, the moment it has started
// (before the workers may have started their wake-ups): each runs once on a
// worker, in order per sender and worker, and is reported once on the main loop.
TEST(Pool, WorkFromFourThreadsRunsAndReportsOnce)
{
    Server server({"--smtp-port=", "--smtp-threads=4"});
    auto pool = server.start();
    const std::thread::id mainThread = std::this_thread::get_id();
    // Filled before the sender threads start and only read from then on, so the workers can look
    // themselves up in it without a lock.
    std::map<Threads::Context *, size_t> index;
    for (size_t i = 0; i < pool->size(); ++i)
        index[pool->context(i)] = i;

    struct Job final : Threads::Worker, Status::Reportable
    {
        // The sender fills these fields before transfer(), the worker writes its own in process(),
        // and the main loop writes in report(). The hand-overs between the threads order the
        // accesses to the plain fields.
        int sender = 0, sequence = 0;
        Threads::Context *target = nullptr;
        std::atomic<int> ran{0};
        bool onWorker = false, onMain = false;
        int reported = 0;
        std::vector<std::vector<Job *>> *arrivals = nullptr;
        const std::map<Threads::Context *, size_t> *index = nullptr;
        std::thread::id mainThread;

        void process(Threads::Context *context) override
        {
            ++ran;
            onWorker = context == target && std::this_thread::get_id() != mainThread;
            (*arrivals)[index->at(context)].push_back(this);
            // Comes last: from here on the main loop may handle the job, so the worker must not
            // touch it any more.
            context->report(this);
        }
        void report() override
        {
            ++reported;
            onMain = std::this_thread::get_id() == mainThread;
        }
    };

    constexpr int senders = 4, perSender = 500;
    std::vector<std::vector<Job>> jobs(senders);
    std::vector<std::vector<Job *>> arrivals(pool->size()); // each written by its own worker only
    // Job contains an atomic and can be neither copied nor moved, so the list is built at its full
    // size and the vector as a whole is moved in. The elements then stay where they are, and the
    // pointers given to transfer() remain valid.
    for (auto &list : jobs)
        list = std::vector<Job>(perSender);
    std::vector<std::thread> threads;
    for (int sender = 0; sender < senders; ++sender)
        threads.emplace_back(
            [&, sender]
            {
                for (int i = 0; i < perSender; ++i)
                {
                    Job &job = jobs[sender][i];
                    job.sender = sender;
                    job.sequence = i;
                    job.arrivals = &arrivals;
                    job.index = &index;
                    job.mainThread = mainThread;
                    job.target = pool->get();
                    job.target->transfer(&job);
                }
            });
    for (auto &thread : threads)
        thread.join();

    ASSERT_TRUE(runUntil(
        [&]
        {
            int count = 0;
            for (auto &list : jobs)
                for (auto &job : list)
                    count += job.reported;
            return count == senders * perSender;
        }));
    // Reaching 2000 reports doesn't show that nothing follows. Another trip through the workers
    // and one turn of the main loop that doesn't block give a job run or reported twice the chance
    // to show in the counts below.
    settle(*pool);
    ev_run(mainLoop()->loop(), EVRUN_NOWAIT);
    for (auto &list : jobs)
        for (auto &job : list)
        {
            EXPECT_EQ(job.ran.load(), 1);
            EXPECT_EQ(job.reported, 1);
            EXPECT_TRUE(job.onWorker && job.onMain) << "job " << job.sender << "/" << job.sequence;
        }
    for (const auto &arrived : arrivals)
    {
        // Starts at -1 so that sequence 0 passes. Gaps are normal, because a sender's jobs are
        // spread over four workers: 0, 3, 9 at one worker is in order, 0, 9, 3 is not.
        std::vector<int> last(senders, -1);
        for (const Job *job : arrived)
        {
            EXPECT_GT(job->sequence, last[job->sender]) << "out of order for sender " << job->sender;
            last[job->sender] = job->sequence;
        }
    }
}

/// The way a pipe lives: queued on its worker again from every report, so one object travels back and forth.
struct Shuttle final : Threads::Worker, Status::Reportable
{
    // Must be set before the first transfer(), since report() queues the object there again.
    // `trips` changes on the main loop and `processed` on the worker, in alternation, so neither
    // needs to be atomic.
    Threads::Context *context = nullptr;
    int trips = 0, processed = 0;

    void process(Threads::Context *worker) override
    {
        ++processed;
        worker->report(this);
    }
    void report() override
    {
        // The test makes the first transfer and trips 1 to 999 make one each, which gives 1000 in
        // all. The last report queues nothing, so the object on the test's stack is free to go.
        if (++trips < 1000) context->transfer(this);
    }
};

TEST(Pool, OneObjectQueuedAgainFromEachReportTravelsEveryTrip)
{
    Server server({"--smtp-port=", "--smtp-threads=2"});
    auto pool = server.start();
    Shuttle shuttle;
    shuttle.context = pool->get();
    shuttle.context->transfer(&shuttle);
    ASSERT_TRUE(runUntil([&] { return shuttle.trips == 1000; })) << shuttle.trips << " trips";
    EXPECT_EQ(shuttle.processed, 1000);
}

TEST(Pool, WhatTheWorkersReportAfterTheMainLoopsLastTurnIsDeliveredWhenThePoolJoins)
{
    Server server({"--smtp-port=", "--smtp-threads=2"});
    auto pool = server.start();
    // as a closing pipe does: its worker reports, the report hands its close back, the close reports its end
    struct Closing final : Threads::Worker, Status::Reportable
    {
        Threads::Context *context = nullptr;
        int processed = 0, reported = 0;
        void process(Threads::Context *worker) override
        {
            ++processed;
            worker->report(this);
        }
        void report() override
        {
            // Reports 1 and 2 send the object back to its worker and report 3 ends it, so a
            // complete exchange has three of each.
            if (++reported < 3) context->transfer(this);
        }
    } closing;
    closing.context = pool->get();
    closing.context->transfer(&closing);
    // Runs the first process() but delivers no report, as the main loop isn't turned. The object
    // is left with one report pending.
    settle(*pool);
    ASSERT_EQ(closing.processed, 1);
    // the main loop never turns again
    pool->join();
    // Delivering the pending report once would stop at 1. To reach 3, join() has to deliver a
    // report, let the worker run what that report transferred, and repeat this until nothing is
    // left.
    EXPECT_EQ(closing.reported, 3);
    EXPECT_EQ(closing.processed, 3);
}

TEST(Pool, WorkersShareAPortThroughReuse)
{
    Server server({"--smtp-threads=4", "--smtp-ip=127.0.55.1", "--smtp-port=2525"});
    auto pool = server.start();
    std::deque<int> open;
    auto finish = [&]
    {
        ASSERT_TRUE(closedByServer(open.front(), 10s)) << "accepted, refused and closed";
        close(open.front());
        open.pop_front();
    };
    // A few at a time, so that no listener's backlog overflows into SYN retries.
    for (int i = 0; i < 400; ++i)
    {
        int fd = connectTo("127.0.55.1", 2525);
        ASSERT_GE(fd, 0) << strerror(errno);
        open.push_back(fd);
        if (open.size() == 4) finish();
    }
    while (!open.empty())
        finish();
    EXPECT_EQ(acceptedBy(*pool, false), 400u);
    // Linux picks among listeners that share a port by a hash of the connection's addresses and
    // ports, and these clients differ in their source port. By chance alone, one of four workers
    // would miss all 400 with a probability of about 4 * 0.75^400, which is practically zero.
    for (size_t i = 0; i < pool->size(); ++i)
        EXPECT_GT(pool->context(i)->accepted(false), 0u) << "worker " << i;
}

TEST(Pool, SecurePortsAreToldApart)
{
    Server server({"--smtp-threads=2", "--smtp-ip=127.0.55.6", "--smtp-port=2525", "--smtp-secure-port=2465,2466"});
    auto pool = server.start();
    for (uint16_t port : {2525, 2465, 2466})
    {
        int fd = connectTo("127.0.55.6", port);
        ASSERT_GE(fd, 0) << port;
        // Waiting for the close also makes the counts below final: a connection the server has
        // closed was accepted before. One client per port gives 1 plain and 2 secure.
        EXPECT_TRUE(closedByServer(fd, 10s)) << port;
        close(fd);
    }
    EXPECT_EQ(acceptedBy(*pool, false), 1u);
    EXPECT_EQ(acceptedBy(*pool, true), 2u);
}

TEST(Pool, PausedConnectionsWaitInTheBacklog)
{
    Server server({"--smtp-threads=2", "--smtp-ip=127.0.55.2", "--smtp-port=2525"});
    auto pool = server.start();
    pool->pause();
    // The workers have to take in the pause before the first client connects, or one of them could
    // still accept it.
    settle(*pool);

    std::vector<int> waiting;
    for (int i = 0; i < 3; ++i)
    {
        int fd = connectTo("127.0.55.2", 2525);
        ASSERT_GE(fd, 0) << "the listeners stay bound";
        waiting.push_back(fd);
    }
    settle(*pool);
    for (int fd : waiting)
        EXPECT_FALSE(closedByServer(fd, 0ms));
    EXPECT_EQ(acceptedBy(*pool, false), 0u);

    // The same three sockets are served now; the clients don't connect again.
    pool->resume();
    for (int fd : waiting)
    {
        EXPECT_TRUE(closedByServer(fd, 10s));
        close(fd);
    }
    EXPECT_EQ(acceptedBy(*pool, false), 3u);
}

// A job that keeps its worker's loop running until a byte comes through its pipe:
// the releasing thread never touches the worker's watcher.
struct Holding final : Threads::Worker, Norvander::Event::IoHandler
{
    Holding()
    {
        // A constructor has no return value to report the failure with, and the job can't hold a
        // worker without its pipe.
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
    }
    ~Holding()
    {
        close(fds[0]);
        close(fds[1]);
    }
    void process(Threads::Context *context) override
    {
        // Made here and not in the constructor, because the watcher has to belong to the loop of
        // the worker that runs the job. process() returns at once; the active watcher does the
        // holding.
        watcher = std::make_unique<Norvander::Event::IoWatcher>(context->loop(), fds[0], EV_READ, this);
    }
    void onReadable(int) override
    {
        watcher->stop();
        // Set on the worker and read on the test's thread, hence atomic.
        done = true;
    }
    // Called from another thread, so it only writes to the pipe and leaves the rest to
    // onReadable(). The odd cast drops write()'s result without a compiler warning.
    void release() { (void)!write(fds[1], "x", 1); }

    int fds[2];
    std::unique_ptr<Norvander::Event::IoWatcher> watcher;
    std::atomic<bool> done{false};
};

TEST(Pool, DestroyingWaitsForAJobHoldingAWorker)
{
    Server server({"--smtp-ip=127.0.55.3", "--smtp-port=2525"});
    auto pool = server.start();
    Holding job;
    pool->get()->transfer(&job);
    // Makes sure that the job has started its watcher before the pool is told to stop.
    settle(*pool);

    pool->stop();
    settle(*pool);
    EXPECT_EQ(connectTo("127.0.55.3", 2525), -1) << "stopped: no listener is left";

    // Lets the byte be written only once the test is about to destroy the pool. The flag is set
    // under the mutex and checked by the wait's predicate, so a notification sent before the
    // releaser waits isn't lost.
    std::mutex mutex;
    std::condition_variable changed;
    bool destroying = false;
    std::thread releaser(
        [&]
        {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return destroying; });
            }
            job.release();
        });
    {
        std::lock_guard lock(mutex);
        destroying = true;
    }
    changed.notify_one();
    // Has to block until the releaser's byte has ended the job; only then can `done` be true on
    // the next line.
    pool.reset();
    EXPECT_TRUE(job.done) << "the pool went while the job still held its worker";
    releaser.join();
}

/// A body stored and fetched back through one worker's message-store client.
struct StoreRound : Storage::StoreHandler, Storage::FetchHandler
{
    // The round goes store(), onStored(), fetch(), onFetched(), and each callback that ends it
    // sets `done`, errors included, so a failure shows as a wrong result and not as a 20-second
    // wait. A promise takes only one value, so a round must end just once.
    Storage::Client *client = nullptr;
    std::string fetched;
    std::vector<std::thread::id> threads;
    std::promise<void> done;

    void onStored(const std::string &key) override
    {
        threads.push_back(std::this_thread::get_id());
        // A refused fetch is taken to bring no callback, so the round is ended here.
        if (!client->fetch(key.c_str(), this)) done.set_value();
    }
    void onError() override { done.set_value(); }
    void onFetched(std::string &&data) override
    {
        threads.push_back(std::this_thread::get_id());
        fetched = std::move(data);
        done.set_value();
    }
    void onReschedule(long) override { done.set_value(); }
    void onError(const char *) override { done.set_value(); }
};

struct StoreParent : Storage::Parent
{
    void onError(Storage::Connection *, const char *message) override { ADD_FAILURE() << message; }
};

TEST(Pool, EveryWorkerHasItsOwnStoreClientOnItsLoop)
{
    TempDir scratch;
    Server server({"--smtp-port=", "--smtp-threads=2", "--storage-address=dir://" + scratch.path("store")});
    StoreParent parent;
    // the store connection outlives the pool
    Storage::Connection connection(mainLoop(), server.config->storage(), &parent);
    // Has to precede start(), which hands over the pointer it finds at that time.
    server.storage = &connection;
    auto pool = server.start();
    ASSERT_NE(pool->context(0)->storage(), pool->context(1)->storage());
    for (size_t i = 0; i < pool->size(); ++i)
    {
        Smtp::Context *context = pool->context(i);
        std::thread::id worker;
        StoreRound round;
        const std::string body = "body of worker " + std::to_string(i);
        call(context,
             [&]
             {
                 worker = std::this_thread::get_id();
                 round.client = context->storage();
                 EXPECT_EQ(round.client->loop(), context->loop());
                 EXPECT_TRUE(round.client->store(body.c_str(), 60, &round));
             });
        // call() returned once the store had been started, not when it was finished, so the rest
        // of the round is awaited here. This thread is blocked meanwhile, which shows that the
        // round needs no turn of the main loop.
        ASSERT_EQ(round.done.get_future().wait_for(20s), std::future_status::ready) << i;
        EXPECT_EQ(round.fetched, body) << i;
        // One entry from onStored() and one from onFetched(): both callbacks must have run on the
        // worker that asked.
        EXPECT_EQ(round.threads, (std::vector<std::thread::id>{worker, worker})) << i;
    }
    pool.reset();

    // without a store the workers' clients refuse at once
    Server none({"--smtp-port="});
    auto refusing = none.start();
    call(refusing->context(0),
         [&]
         {
             StoreRound round;
             EXPECT_FALSE(refusing->context(0)->storage()->fetch("key", &round));
         });
}

/// Makes an EC key and a self-signed certificate for it.
void credentials(const std::string &key, const std::string &certificate)
{
    // "-nodes" leaves the key unencrypted, so it loads without a passphrase. Every call makes a
    // new key, so files from two calls don't match each other.
    Fixtures::run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=mx.test "
                  "-keyout " +
                  key + " -out " + certificate + " 2>&1");
}

TEST(Pool, MismatchedKeyKeepsTheOldCertificate)
{
    Fixtures::TempDir dir("smtp-tls");
    const std::string key = dir / "key.pem", certificate = dir / "cert.pem";
    credentials(key, certificate);
    credentials(dir / "other-key.pem", dir / "other-cert.pem");
    Server server({"--smtp-port=", "--smtp-certificate=" + certificate, "--smtp-privatekey=" + key});
    auto pool = server.start();
    Smtp::Context *context = pool->context(0);
    Norvander::OpenSSL::SslContext *first = nullptr;
    call(context, [&] { first = context->tls(); });
    ASSERT_NE(first, nullptr);

    // Replaces only the key, as happens halfway through a renewal that writes two files. The
    // worker now finds the new key beside the old certificate and has to go on with the context it
    // has.
    std::filesystem::copy_file(dir / "other-key.pem", key, std::filesystem::copy_options::overwrite_existing);
    pool->onModified(key);
    Norvander::OpenSSL::SslContext *kept = nullptr;
    settle(*pool);
    call(context, [&] { kept = context->tls(); });
    EXPECT_EQ(kept, first) << "a key that does not match the certificate is not taken";

    // Completes the pair: both files now come from the second credentials() call.
    std::filesystem::copy_file(dir / "other-cert.pem", certificate, std::filesystem::copy_options::overwrite_existing);
    pool->onModified(certificate);
    Norvander::OpenSSL::SslContext *replaced = nullptr;
    bool matching = false;
    settle(*pool);
    call(context,
         [&]
         {
             replaced = context->tls();
             matching = replaced->check_private_key();
         });
    EXPECT_NE(replaced, first) << "a matching pair replaces the context";
    EXPECT_TRUE(matching);
}

TEST(Pool, ARenewedCertificateInALiveDirectoryOfLinksIsTaken)
{
    // the layout renewal tools keep, watched as the server watches its certificate and key
    Fixtures::TempDir dir("smtp-renewal");
    const std::string archive = dir / "archive", live = dir / "live";
    std::filesystem::create_directories(archive);
    std::filesystem::create_directories(live);
    credentials(archive + "/privkey1.pem", archive + "/cert1.pem");
    // A relative target is resolved from the directory that holds the link, so "../archive" leads
    // from `live` to its neighbour. The archive's files need not change in a renewal; only the
    // links do.
    std::filesystem::create_symlink("../archive/privkey1.pem", live + "/privkey.pem");
    std::filesystem::create_symlink("../archive/cert1.pem", live + "/cert.pem");
    Server server(
        {"--smtp-port=", "--smtp-certificate=" + live + "/cert.pem", "--smtp-privatekey=" + live + "/privkey.pem"});
    auto pool = server.start();
    // what the watches tell, passed on to the workers
    struct Forward : Config::FileHandler
    {
        Smtp::Pool *pool;
        // A set, because one renewal may bring several notices for the same path; the test waits
        // until both paths have been named at least once.
        std::set<std::string> told;
        void onModified(const std::string &path) override
        {
            told.insert(path);
            pool->onModified(path);
        }
    } forward;
    forward.pool = pool.get();
    // Works on the main loop, so notices come in, and are passed on to the pool, only while
    // runUntil() turns it.
    Config::DirectoryPool directories(mainLoop());
    std::vector<std::unique_ptr<Config::WatchedFile>> watched;
    for (const char *name : {"/cert.pem", "/privkey.pem"})
        watched.push_back(std::make_unique<Config::WatchedFile>(&directories, live + name, &forward));
    Smtp::Context *context = pool->context(0);
    const std::set<std::string> both = {live + "/cert.pem", live + "/privkey.pem"};

    struct Renewal
    {
        const char *how;
        std::function<void(int)> renew;
    } renewals[] = {
        {"the live directory made again with links to the new pair",
         [&](int n)
         {
             // The directory goes away together with its links, and the same paths then lead into
             // a new one. The second renewal happens in that new directory, so the order of the
             // rows matters.
             std::filesystem::remove_all(live);
             std::filesystem::create_directories(live);
             std::filesystem::create_symlink("../archive/privkey" + std::to_string(n) + ".pem", live + "/privkey.pem");
             std::filesystem::create_symlink("../archive/cert" + std::to_string(n) + ".pem", live + "/cert.pem");
         }},
        {"new links renamed over the old ones, in the new directory",
         [&](int n)
         {
             std::filesystem::create_symlink("../archive/privkey" + std::to_string(n) + ".pem",
                                             live + "/privkey.pem.new");
             std::filesystem::create_symlink("../archive/cert" + std::to_string(n) + ".pem", live + "/cert.pem.new");
             // rename() replaces the old link in one step, so the path is never absent. Between
             // the two renames the key and the certificate don't match.
             std::filesystem::rename(live + "/privkey.pem.new", live + "/privkey.pem");
             std::filesystem::rename(live + "/cert.pem.new", live + "/cert.pem");
         }},
    };
    // Pair 1 was made above; the renewals use pairs 2 and 3.
    int n = 1;
    for (const auto &renewal : renewals)
    {
        SCOPED_TRACE(renewal.how);
        ++n;
        credentials(archive + "/privkey" + std::to_string(n) + ".pem", archive + "/cert" + std::to_string(n) + ".pem");
        // Forgets the paths named during the previous renewal, which would otherwise satisfy the
        // wait at once.
        forward.told.clear();
        renewal.renew(n);
        EXPECT_TRUE(runUntil([&] { return forward.told == both; })) << forward.told.size();
        settle(*pool);
        bool matching = false;
        call(context, [&] { matching = context->tls() != nullptr && context->tls()->check_private_key(); });
        EXPECT_TRUE(matching) << "the workers serve the renewed pair";
    }
    // Ends the watches while the handler and the pool it passes notices to still exist.
    watched.clear();
}

TEST(Pool, PortHeldWithoutReuseCannotBeListenedOn)
{
    // Bound without SO_REUSEPORT. Linux shares a port among listeners only if each of them set
    // that option before binding, so the workers' listeners are turned away although they do set
    // it.
    int held = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(2525);
    inet_pton(AF_INET, "127.0.55.4", &address.sin_addr);
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(held, 1), 0);

    Server server({"--smtp-threads=2", "--smtp-ip=127.0.55.4", "--smtp-port=2525"});
    try
    {
        server.start();
        ADD_FAILURE() << "listened on a port held by another socket";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "Could not listen on port 2525");
    }
    close(held);
}

TEST(Pool, PrivilegedPortNeedsRoot)
{
    // Giving up root can't be taken back, so it is done inside isolated() and only a text comes
    // out.
    std::string text = ConfigTest::isolated(
        []
        {
            const passwd *nobody = getpwnam("nobody");
            if (nobody == nullptr) return std::string("no user nobody");
            // The group goes first: after setuid() the process would no longer have the right to
            // change it.
            if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) return std::string("cannot become nobody");
            struct Quiet : Norvander::Network::TcpHandler
            {
            } handler;
            Norvander::Event::ThreadLoop loop;
            try
            {
                Smtp::Sockets sockets(&loop, IpAddresses("127.0.55.5"), Config::PortRange("25"), &handler, true);
                return std::string("listened");
            }
            catch (const std::runtime_error &error)
            {
                return std::string(error.what());
            }
        });
    // The texts for a failed preparation don't match either, so the test passes only where it is
    // started as root and a user "nobody" exists.
    EXPECT_EQ(text, "Could not listen on port 25, Kestrom must be started as root");
}

TEST(Pool, WorkersGetASpamdClientWhenAHostIsSet)
{
    // a listening socket is enough for the client's probe: the connection completes in the backlog
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the kernel choose a free one; getsockname() below reads it back
    // for the option.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    {
        Server server(
            {"--smtp-port=", "--smtp-threads=2", "--spamassassin-host=127.0.0.1", "--spamassassin-port=" + port});
        auto pool = server.start();
        for (size_t i = 0; i < pool->size(); ++i)
        {
            ASSERT_NE(pool->context(i)->spamassassin(), nullptr) << "worker " << i;
            EXPECT_EQ(pool->context(i)->spamassassin()->port(), ntohs(address.sin_port));
            EXPECT_EQ(pool->context(i)->spamassassin()->loop(), pool->context(i)->loop());
        }
    }
    {
        Server server({"--smtp-port="});
        // The pool is a temporary that lives to the end of this statement, long enough to look at
        // its worker.
        EXPECT_EQ(server.start()->context(0)->spamassassin(), nullptr);
    }
    close(listener);
    // The listener was closed just above, so this port now refuses connections and the probe made
    // during the start must fail.
    Server server({"--smtp-port=", "--spamassassin-host=127.0.0.1", "--spamassassin-port=" + port});
    try
    {
        server.start();
        ADD_FAILURE() << "a pool without its spamd";
    }
    catch (const std::runtime_error &failure)
    {
        EXPECT_STREQ(failure.what(), "failed to initialize spamassassin: could not connect to spamassassin daemon");
    }
}

TEST(Pool, APluginThatCannotBeLoadedStopsTheStart)
{
    Server server({"--smtp-port=", "--plugin-directory=/nonexistent-kestrom-plugins"});
    try
    {
        server.start();
        ADD_FAILURE() << "a pool without its plugins";
    }
    catch (const std::runtime_error &failure)
    {
        EXPECT_STREQ(failure.what(), "Error reading plugin directory (/nonexistent-kestrom-plugins). The following "
                                     "error occurred: No such file or directory");
    }
    // Without the option the pool starts with an empty plugin list.
    Server none({"--smtp-port="});
    EXPECT_EQ(none.start()->plugins().size(), 0u);
}

} // namespace
