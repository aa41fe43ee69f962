/*
 * Hands closures to a worker thread through a mutex-guarded queue and a SyncWatcher wake-up, and
 * checks that none is lost, that order is kept and that they run on the worker. post queues an
 * item and signals; onSynchronize, on the worker, takes the whole queue and runs it without the
 * lock. call builds a blocking round trip on post, and the destructor sends its stop flag through
 * the same wake-up before joining.
 */
#include "foundation/event/watcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace Norvander::Event;

namespace
{

// A worker that follows the hand-over every component uses: its own queue under its
// own mutex, a SyncWatcher wake-up, the whole queue taken per wake-up.
class Worker : private SyncHandler
{
public:
    // _thread is declared last, so the loop, wake-up, mutex, queue and flag are initialised before
    // the thread can touch them.
    Worker() : _thread([this] { ev_run(_loop.loop(), 0); }) {}

    ~Worker()
    {
        {
            // The flag is set before the signal, so the wake-up that follows sees it. Items queued
            // earlier are taken together with the flag and still run before the loop breaks.
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _wakeup.synchronize();
        _thread.join();
        // Only now may the watcher and the loop go.
    }

    void post(std::function<void()> item)
    {
        std::lock_guard lock(_mutex);
        // Queued before signalling, so the resulting wake-up finds the item. Merged signals lose
        // nothing because one wake-up takes the whole queue.
        _queue.push_back(std::move(item));
        _wakeup.synchronize();
    }

    /// Runs `item` on the worker and waits for it.
    void call(const std::function<void()> &item)
    {
        // These locals are captured by reference and stay alive because call blocks until done is
        // set. Calling it from the worker itself would block forever, as the item could not start.
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        post(
            [&]
            {
                item();
                // Held through notify_one, so the caller cannot return and destroy the condition
                // variable while it is still being used.
                std::lock_guard lock(mutex);
                done = true;
                answered.notify_one();
            });
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return done; });
    }

    std::thread::id id() const { return _thread.get_id(); }
    int wakeUps = 0; // worker thread only

private:
    void onSynchronize() override
    {
        ++wakeUps;
        std::vector<std::function<void()>> items;
        bool stop;
        {
            std::lock_guard lock(_mutex);
            // Swapping keeps the lock short and lets an item call post, which would otherwise lock
            // _mutex twice on one thread.
            items.swap(_queue);
            stop = _stop;
        }
        for (auto &item : items)
            item();
        // Breaking, not stopping the watcher: a sender may still be inside synchronize().
        if (stop) ev_break(_loop.loop(), EVBREAK_ONE);
    }

    ThreadLoop _loop;
    SyncWatcher _wakeup{&_loop, this};
    std::mutex _mutex;
    std::vector<std::function<void()>> _queue;
    bool _stop = false;
    std::thread _thread;
};

TEST(HandOver, ManySendersUnderLoadLoseNothing)
{
    constexpr int senders = 4, posts = 20000;
    Worker worker;
    long long sum = 0; // worker thread only
    int count = 0;     // worker thread only
    bool offThread = false;
    std::vector<std::thread> threads;
    threads.reserve(senders);
    for (int s = 0; s < senders; ++s)
        threads.emplace_back(
            [&, s]
            {
                for (int i = 0; i < posts; ++i)
                    worker.post(
                        [&, value = s * posts + i]
                        {
                            sum += value;
                            ++count;
                            offThread |= std::this_thread::get_id() != worker.id();
                        });
            });
    for (auto &thread : threads)
        thread.join();

    int seen = 0, wakeUps = 0;
    // Posted after the senders have been joined, so this item is last in the queue and sees the
    // final totals.
    worker.call(
        [&]
        {
            seen = count;
            wakeUps = worker.wakeUps;
        });
    const long long n = static_cast<long long>(senders) * posts;
    EXPECT_EQ(seen, n);
    // The values s * 20000 + i cover 0 to 79999 once each, giving 3199960000, which is too large
    // for a 32-bit int.
    EXPECT_EQ(sum, n * (n - 1) / 2);
    EXPECT_FALSE(offThread);
    EXPECT_LE(wakeUps, n + 1);
}

TEST(HandOver, WorkPostedFromInsideAnItemRunsOnTheNextWakeUp)
{
    Worker worker;
    std::vector<int> order;
    worker.call(
        [&]
        {
            order.push_back(1);
            worker.post([&] { order.push_back(3); });
            order.push_back(2);
        });
    // An empty item queued behind the one that pushes 3, so its return means that 3 is in place.
    worker.call([] {});
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(HandOver, PingPongBetweenTwoWorkers)
{
    Worker a, b;
    std::mutex mutex;
    std::condition_variable finished;
    int rounds = 0;
    bool done = false;
    std::function<void()> ping, pong;
    ping = [&] { b.post(pong); };
    pong = [&]
    {
        // Only b runs pong, so the counter needs no lock; the test reads it after seeing done
        // under the mutex.
        if (++rounds == 2000)
        {
            std::lock_guard lock(mutex);
            done = true;
            finished.notify_one();
        }
        else
            a.post(ping);
    };
    a.post(ping);
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
    EXPECT_EQ(rounds, 2000);
}

} // namespace
