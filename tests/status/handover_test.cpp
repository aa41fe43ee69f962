/*
 * Drives jobs through a worker context and back to the main loop, checking order, counts and
 * threads on the way. A sender calls transfer(), the worker runs process(), and the report() that
 * process() asks for arrives on the main loop, where it either counts towards the end or queues
 * the object again. Bounded keeps that loop running and turns a lost report into a failed
 * assertion instead of a hang. The last test needs no loop: it checks the rotation of a pool of
 * contexts, first from one thread, then from four.
 */
#include "status/doubles/context.h"
#include "status/doubles/pool.h"
#include "threads/reportable.h"
#include "threads/worker.h"

#include <gtest/gtest.h>

#include <ev.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{

using Norvander::Event::MainLoop;

/// Runs the main loop until `done` breaks it, for at most ten seconds.
class Bounded : private Norvander::Event::TimerHandler
{
public:
    explicit Bounded(MainLoop *main) : _main(main), _timer(main, 10.0, 0.0, this) {}
    /// False when the time ran out.
    bool run()
    {
        // ev_run clears an earlier break as it starts, so done() has to come from a callback
        // inside this call, as it does from report() and onExpired().
        ev_run(_main->loop(), 0);
        return !_expired;
    }
    void done() { ev_break(_main->loop(), EVBREAK_ALL); }

private:
    void onExpired() override
    {
        _expired = true;
        done();
    }

    MainLoop *_main;
    Norvander::Event::TimerWatcher _timer;
    // Never set back to false, so one object serves one run.
    bool _expired = false;
};

/// One job of one sender: runs on the worker, then comes back to the main loop.
struct Job : Threads::Worker, Status::Reportable
{
    int sender = 0, sequence = 0;
    int processed = 0, reported = 0;
    std::thread::id ranOn, reportedOn;
    std::vector<std::vector<int>> *order = nullptr; // per sender, worker thread only
    std::function<void()> last;

    void process(Threads::Context *context) override
    {
        ++processed;
        ranOn = std::this_thread::get_id();
        (*order)[sender].push_back(sequence);
        // Comes last: once reported, the job belongs to the main loop, and the plain fields
        // written above must be complete by then.
        context->report(this);
    }
    void report() override
    {
        ++reported;
        reportedOn = std::this_thread::get_id();
        last();
    }
};

TEST(HandOver, JobsOfFourThreadsRunOnceInOrderAndReportOnceOnTheMainLoop)
{
    constexpr int senders = 4, jobs = 2000;
    auto *main = MainLoop::instance();
    Bounded bounded(main);
    Doubles::Context context(main);
    // Sized up front, so the worker appends to an existing inner vector and the outer one never
    // moves.
    std::vector<std::vector<int>> order(senders);
    std::vector<std::unique_ptr<Job>> all;
    int reports = 0;
    for (int s = 0; s < senders; ++s)
        for (int i = 0; i < jobs; ++i)
        {
            auto job = std::make_unique<Job>();
            job->sender = s;
            job->sequence = i;
            job->order = &order;
            job->last = [&]
            {
                // Runs on the main loop for every report, so a plain int suffices; the 8000th (4 *
                // 2000) ends the run.
                if (++reports == senders * jobs) bounded.done();
            };
            all.push_back(std::move(job));
        }

    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
        threads.emplace_back(
            [&, s]
            {
                // Sender 2 with i = 5 queues all[4005]; the vector was filled before the threads
                // started and is only read here.
                for (int i = 0; i < jobs; ++i)
                    context.transfer(all[s * jobs + i].get());
            });
    ASSERT_TRUE(bounded.run()) << reports << " reports";
    for (auto &thread : threads)
        thread.join();

    // The total of 8000 could hide one job reported twice and another lost; the counts of each job
    // can't.
    for (const auto &job : all)
    {
        ASSERT_EQ(job->processed, 1);
        ASSERT_EQ(job->reported, 1);
        ASSERT_EQ(job->ranOn, context.thread());
        ASSERT_EQ(job->reportedOn, std::this_thread::get_id());
    }
    for (int s = 0; s < senders; ++s)
    {
        ASSERT_EQ(order[s].size(), size_t(jobs)) << "sender " << s;
        for (int i = 0; i < jobs; ++i)
            ASSERT_EQ(order[s][i], i) << "sender " << s;
    }
}

/// The way a pipe lives: queued on its worker again from every report, so one object travels back and forth.
struct Shuttle : Threads::Worker, Status::Reportable
{
    Threads::Context *context = nullptr;
    int trips = 0, processed = 0;
    std::function<void()> arrived;

    void process(Threads::Context *worker) override
    {
        ++processed;
        worker->report(this);
    }
    void report() override
    {
        // The thousandth report returns without queueing again, so the first transfer and 999 from
        // here make 1000 process() calls.
        if (++trips == 1000) return arrived();
        context->transfer(this);
    }
};

TEST(HandOver, OneObjectQueuedAgainFromEachReportTravelsEveryTrip)
{
    auto *main = MainLoop::instance();
    Bounded bounded(main);
    Doubles::Context context(main);
    Shuttle shuttle;
    shuttle.context = &context;
    shuttle.arrived = [&] { bounded.done(); };
    context.transfer(&shuttle);
    ASSERT_TRUE(bounded.run()) << shuttle.trips << " trips";
    EXPECT_EQ(shuttle.trips, 1000);
    EXPECT_EQ(shuttle.processed, 1000);
}

TEST(HandOver, ThePoolHandsOutItsContextsInTurnFromAnyThread)
{
    auto *main = MainLoop::instance();
    Doubles::Context a(main), b(main), c(main);
    Doubles::Pool pool({&a, &b, &c});
    std::vector<Threads::Context *> first;
    for (int i = 0; i < 7; ++i)
        first.push_back(pool.get());
    EXPECT_EQ(first, (std::vector<Threads::Context *>{&a, &b, &c, &a, &b, &c, &a}));

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 299; ++i)
                    pool.get();
            });
    for (auto &thread : threads)
        thread.join();
    // Read after the joins, when no thread is still taking contexts.
    auto handed = pool.handed();
    // 7 + 4 * 299 = 1203 calls; index 7, the first from the threads, must be b, since the seventh
    // call gave a.
    ASSERT_EQ(handed.size(), 7u + 4 * 299);
    // Still in turn across the threads: every run of three is a, b, c again.
    for (size_t i = 0; i < handed.size(); ++i)
        ASSERT_EQ(handed[i], first[i % 3]) << "call " << i;
}

} // namespace
