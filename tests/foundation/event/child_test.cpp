/*
 * Exercises child-exit reporting with real forked processes, first on the main loop alone and then
 * relayed to a ChildLoop. In the relay tests that use reap, a child is forked, the main loop runs
 * until a recording handler has seen the exit, and only then does the ChildLoop run and deliver
 * what was queued for it. The Worker test instead runs each ChildLoop on a thread of its own while
 * the test thread keeps the main loop going. The main loop is one instance shared by the tests, so
 * watchers on it are scoped objects that stop when a helper or test ends.
 */
#include "foundation/event/childloop.h"
#include "foundation/event/watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Norvander::Event;

namespace
{

// One non-blocking pass, whose return value is libev's count of active watchers that hold a
// reference on the loop. The pass also dispatches whatever is already pending, so asking for the
// count can itself run handlers.
int activeCount(struct ev_loop *loop)
{
    return ev_run(loop, EVRUN_NOWAIT);
}

pid_t spawn(const char *script)
{
    pid_t pid = fork();
    // Between fork and exec the child may call only async-signal-safe functions, because a worker
    // thread of an earlier spawn can already be running and might hold a lock at the moment of the
    // fork.
    if (pid == 0)
    {
        execl("/bin/sh", "sh", "-c", script, static_cast<char *>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process, which exit would run and flush a second time.
        _exit(127);
    }
    return pid;
}

// Runs the main loop (which reaps children) until `done` holds; a short repeating
// timer lets it look at `done` even when no child event arrives.
bool runMainUntil(const std::function<bool()> &done, double seconds = 10)
{
    // An empty handler is enough, as the expiry only has to make the blocking EVRUN_ONCE return.
    struct Tick : TimerHandler
    {
    } tick;
    MainLoop *main = MainLoop::instance();
    TimerWatcher timer(main, 0.002, 0.002, &tick);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so one that already holds returns true without
    // running the loop.
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ev_run(main->loop(), EVRUN_ONCE);
    }
    return true;
}

struct Status
{
    // The raw wait status, to be read through WIFEXITED, WEXITSTATUS and their kin, not the exit
    // code itself.
    int pid = 0, status = -1;
};

struct Collect final : ChildHandler
{
    std::vector<Status> seen;
    void onChildStatusChange(int pid, int status) override { seen.push_back({pid, status}); }
    bool has(int pid) const
    {
        for (const Status &s : seen)
            if (s.pid == pid) return true;
        return false;
    }
};

TEST(ChildWatcher, MainLoopReportsExitCodesAndSignals)
{
    MainLoop *main = MainLoop::instance();
    Collect any;
    // Pid 0 registers for the exit of any child, so this handler should see both processes below.
    ChildWatcher all(main, 0, &any);

    pid_t exits = spawn("exit 3");
    // With exec, sleep takes over the shell's pid, so SIGTERM ends the very process being watched
    // and no sleep is left behind.
    pid_t sleeps = spawn("exec sleep 30");
    Collect one, two;
    // A child that has already exited by now is not lost, since libev reaps only while the main
    // loop runs, and that first happens below.
    ChildWatcher exitWatcher(main, exits, &one);
    ChildWatcher sleepWatcher(main, sleeps, &two);
    ASSERT_TRUE(runMainUntil([&] { return !one.seen.empty(); }));
    kill(sleeps, SIGTERM);
    ASSERT_TRUE(runMainUntil([&] { return !two.seen.empty() && any.has(sleeps); }));

    ASSERT_EQ(one.seen.size(), 1u);
    EXPECT_EQ(one.seen[0].pid, exits);
    EXPECT_TRUE(WIFEXITED(one.seen[0].status));
    EXPECT_EQ(WEXITSTATUS(one.seen[0].status), 3);
    ASSERT_EQ(two.seen.size(), 1u);
    EXPECT_TRUE(WIFSIGNALED(two.seen[0].status));
    EXPECT_EQ(WTERMSIG(two.seen[0].status), SIGTERM);
    EXPECT_TRUE(any.has(exits));
}

// A worker thread that registers a watcher for its own child, runs its ChildLoop
// until that watcher deletes itself, and records where the callback ran.
struct Worker : ChildHandler
{
    ChildLoop loop{MainLoop::instance(), 0};
    pid_t pid;
    std::unique_ptr<ChildWatcher> watcher;
    Status status;
    std::thread::id callbackThread, workerThread;
    // Polled by the test thread while the worker is still running, hence atomic. The status and
    // thread ids need no lock because they are read after join.
    std::atomic<bool> finished{false};
    std::thread thread;

    explicit Worker(pid_t pid) : pid(pid)
    {
        // Started in the constructor body, when the other members already exist for the thread to
        // use.
        thread = std::thread(
            [this]
            {
                workerThread = std::this_thread::get_id();
                // Written this->pid because plain pid would name the constructor's parameter,
                // which the lambda does not capture.
                watcher = std::make_unique<ChildWatcher>(&loop, this->pid, this);
                ev_run(loop.loop(), 0); // returns once the watcher is gone
                finished = true;
            });
    }
    void onChildStatusChange(int pid, int status) override
    {
        this->status = {pid, status};
        callbackThread = std::this_thread::get_id();
        // Destroys the watcher from inside its own callback. It was the last one holding the loop,
        // so ev_run returns on the worker.
        watcher.reset();
    }
};

TEST(ChildLoop, RelaysExitsToWorkerThreads)
{
    Worker exits(spawn("exit 3"));
    Worker killed(spawn("exec sleep 30"));
    kill(killed.pid, SIGTERM);
    ASSERT_TRUE(runMainUntil([&] { return exits.finished && killed.finished; }));
    exits.thread.join();
    killed.thread.join();

    EXPECT_EQ(exits.status.pid, exits.pid);
    EXPECT_EQ(WEXITSTATUS(exits.status.status), 3);
    EXPECT_EQ(exits.callbackThread, exits.workerThread);
    EXPECT_EQ(killed.status.pid, killed.pid);
    EXPECT_TRUE(WIFSIGNALED(killed.status.status));
    EXPECT_EQ(WTERMSIG(killed.status.status), SIGTERM);
    EXPECT_EQ(killed.callbackThread, killed.workerThread);
    EXPECT_NE(killed.workerThread, exits.workerThread);
}

// The test thread plays the worker here, so the order of one dispatch can be seen.
struct Named : ChildHandler
{
    std::string name;
    std::string *log;
    // Optional hook, run after the entry is logged, through which a test can destroy watchers in
    // the middle of a dispatch.
    std::function<void()> action;
    Named(std::string name, std::string *log) : name(std::move(name)), log(log) {}
    // Exit code 3 of pid 123 seen by "first" is logged as "first:123/3 ", trailing space included,
    // so expected logs can be built by plain concatenation.
    void onChildStatusChange(int pid, int status) override
    {
        *log += name + ":" + std::to_string(pid) + "/" + std::to_string(WEXITSTATUS(status)) + " ";
        if (action) action();
    }
};

// Reaps the children on the main loop, so the ChildLoop has them all queued. All
// watchers start before the loop runs: libev drops the exit of a pid nobody watches.
void reap(std::initializer_list<pid_t> pids)
{
    // Held by pointer so that a handler's address survives growth of the vector, and declared
    // before the watchers so that the watchers are destroyed first.
    std::vector<std::unique_ptr<Collect>> collected;
    std::vector<std::unique_ptr<ChildWatcher>> watchers;
    for (pid_t pid : pids)
    {
        collected.push_back(std::make_unique<Collect>());
        watchers.push_back(std::make_unique<ChildWatcher>(MainLoop::instance(), pid, collected.back().get()));
    }
    // A failing ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(runMainUntil(
        [&]
        {
            for (auto &collect : collected)
                if (collect->seen.empty()) return false;
            return true;
        }));
}

TEST(ChildLoop, DispatchesQueuedChangesByPidThenToAnyChild)
{
    ChildLoop loop(MainLoop::instance(), 0);
    std::string log;
    Named first("first", &log), second("second", &log), any("any", &log);
    pid_t watched = spawn("exit 3");
    auto a = std::make_unique<ChildWatcher>(&loop, watched, &first);
    auto b = std::make_unique<ChildWatcher>(&loop, watched, &second);
    // The expected log has watchers of one pid served in address order, so the names are swapped
    // when b lies lower in memory. std::less orders unrelated pointers reliably, which the plain
    // operator does not promise.
    if (std::less<ChildWatcher *>()(b.get(), a.get())) std::swap(first.name, second.name);
    ChildWatcher anyWatcher(&loop, 0, &any);
    // It shares the handler of the any-child watcher, so a wrong match would show up as an extra
    // "any:" entry in the log.
    ChildWatcher other(&loop, 999999, &any); // registered, never matched
    reap({watched});                         // one at a time, so the arrival order is known
    pid_t unwatched = spawn("exit 4");
    reap({unwatched});

    ev_run(loop.loop(), EVRUN_NOWAIT);
    std::string w = std::to_string(watched), u = std::to_string(unwatched);
    // With pids 100 and 101 this reads "first:100/3 second:100/3 any:100/3 any:101/4 ": changes
    // keep their arrival order, and within one change the watchers of that pid come before those
    // for any child.
    EXPECT_EQ(log, "first:" + w + "/3 second:" + w + "/3 any:" + w + "/3 any:" + u + "/4 ");
}

TEST(ChildLoop, HandlerMayDeleteItsOwnOrTheNextWatcher)
{
    for (bool deleteNext : {false, true})
    {
        ChildLoop loop(MainLoop::instance(), 0);
        std::string log;
        pid_t pid = spawn("exit 0");
        Named one("", &log), two("", &log), any("any", &log);
        auto w1 = std::make_unique<ChildWatcher>(&loop, pid, &one);
        auto w2 = std::make_unique<ChildWatcher>(&loop, pid, &two);
        bool oneFirst = std::less<ChildWatcher *>()(w1.get(), w2.get());
        // References to the owning pointers, so a reset in the action below really empties w1 or
        // w2.
        std::unique_ptr<ChildWatcher> &first = oneFirst ? w1 : w2, &second = oneFirst ? w2 : w1;
        Named &firstHandler = oneFirst ? one : two;
        firstHandler.name = "first";
        (oneFirst ? two : one).name = "second";
        firstHandler.action = [&]
        {
            // Deleting the next watcher must remove it from the dispatch under way; deleting its
            // own must not stop the rest from being served.
            if (deleteNext)
                second.reset();
            else
                first.reset();
        };
        ChildWatcher anyWatcher(&loop, 0, &any);
        reap({pid});

        ev_run(loop.loop(), EVRUN_NOWAIT);
        std::string p = ":" + std::to_string(pid) + "/0 ";
        EXPECT_EQ(log, deleteNext ? "first" + p + "any" + p : "first" + p + "second" + p + "any" + p)
            << (deleteNext ? "deleting the next watcher" : "deleting its own watcher");
        // Three watchers were registered and one was deleted in either case, so the survivor of
        // the pair and the any-child watcher remain.
        EXPECT_EQ(activeCount(loop.loop()), 2);
    }
}

TEST(ChildLoop, ReferenceCounts)
{
    MainLoop *main = MainLoop::instance();
    // The main loop is shared with other tests, so its count is compared with this starting value
    // and not with zero.
    int before = activeCount(main->loop());
    {
        auto loop = std::make_unique<ChildLoop>(main, 0);
        EXPECT_EQ(activeCount(main->loop()), before) << "the relay must not keep the main loop running";
        EXPECT_EQ(activeCount(loop->loop()), 0) << "the wake-up alone must not keep the worker running";
        Collect collect;
        {
            ChildWatcher watcher(loop.get(), 12345, &collect);
            EXPECT_EQ(activeCount(loop->loop()), 1);
            // A second watcher for the same pid counts separately, taking the loop from 1 to 2.
            ChildWatcher again(loop.get(), 12345, &collect);
            EXPECT_EQ(activeCount(loop->loop()), 2);
        }
        EXPECT_EQ(activeCount(loop->loop()), 0);
    }
    EXPECT_EQ(activeCount(main->loop()), before);
}

TEST(ChildLoop, AddingARegisteredWatcherAgainKeepsOneRegistration)
{
    ChildLoop loop(MainLoop::instance(), 0);
    Collect collect;
    ChildWatcher watcher(&loop, 0, &collect);
    // The constructor has already registered the watcher. A second registration would show as a
    // count of 2 or as two callbacks for one exit.
    loop.add(&watcher);
    EXPECT_EQ(activeCount(loop.loop()), 1);
    pid_t pid = spawn("exit 0");
    reap({pid});
    ev_run(loop.loop(), EVRUN_NOWAIT);
    ASSERT_EQ(collect.seen.size(), 1u);
    EXPECT_EQ(collect.seen[0].pid, pid);
}

TEST(ChildLoop, WatcherMayOutliveItsLoop)
{
    Collect collect;
    auto loop = std::make_unique<ChildLoop>(MainLoop::instance(), 0);
    auto watcher = std::make_unique<ChildWatcher>(loop.get(), 0, &collect);
    loop.reset();
    watcher.reset(); // under ASan: must not reach the freed loop
    SUCCEED();
}

} // namespace
