#pragma once
#include "foundation/event/handler.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "threads/context.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Doubles
{

/**
 * A worker context for tests, until the SMTP layer's own lands: a real thread
 * with its own `ThreadLoop`, on which transferred jobs run in order, and a way
 * back to the given main loop, on which every report is made once. It records
 * the snapshots it is assigned. There is no message store, no document worker
 * and no SMTP section unless a test gives them.
 *
 * Made and destroyed on the main loop's thread. Destroying it ends the worker's
 * loop after the jobs queued so far and joins the thread; reports still waiting
 * for the main loop are dropped, not made.
 */
class Context : public Threads::Context, private Norvander::Event::SyncHandler
{
public:
    explicit Context(Norvander::Event::Loop *main, Norvander::Responsive::Resources *resources = nullptr,
                     const Config::SMTP *smtp = nullptr);
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
    ~Context();

    void transfer(Threads::Worker *worker) override;
    void report(Status::Reportable *reportable) override;
    void assign(const std::shared_ptr<Database::Snapshot> &snapshot) override;
    Norvander::Event::Loop *loop() const override { return &_loop; }
    Storage::Client *storage() const override { return nullptr; }
    Norvander::Responsive::Resources *resources() const override { return _resources; }
    /// Throws std::logic_error when the test gave no section.
    const Config::SMTP &smtp() const override;

    /// The worker's thread, on which every job runs.
    std::thread::id thread() const { return _thread.get_id(); }
    /// The last snapshot assigned, and how many were.
    std::shared_ptr<Database::Snapshot> snapshot() const;
    size_t assigned() const;

private:
    /// The main loop's side: reports queued by the worker, made in arrival order.
    class Reports : private Norvander::Event::SyncHandler
    {
    public:
        explicit Reports(Norvander::Event::Loop *main) : _wakeup(main, this) {}
        void add(Status::Reportable *reportable);

    private:
        void onSynchronize() override;

        std::mutex _mutex;
        std::vector<Status::Reportable *> _queue;
        Norvander::Event::SyncWatcher _wakeup;
    };

    void run();
    void onSynchronize() override;

    Reports _reports;
    Norvander::Responsive::Resources *_resources;
    const Config::SMTP *_smtp;
    mutable Norvander::Event::ThreadLoop _loop;
    /// Started by the worker itself; until then a transfer only queues.
    Norvander::Event::SyncWatcher _wakeup{nullptr, this};
    mutable std::mutex _mutex;
    std::vector<Threads::Worker *> _queue;
    bool _started = false;
    bool _stop = false;
    std::shared_ptr<Database::Snapshot> _snapshot;
    size_t _assigned = 0;
    std::thread _thread;
};

} // namespace Doubles
