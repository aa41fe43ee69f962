#include "status/doubles/context.h"

#include "threads/reportable.h"
#include "threads/worker.h"

#include <ev.h>

#include <stdexcept>

namespace Doubles
{

Context::Context(Norvander::Event::Loop *main, Norvander::Responsive::Resources *resources, const Config::SMTP *smtp)
    : _reports(main), _resources(resources), _smtp(smtp), _thread([this] { run(); })
{
}

Context::~Context()
{
    bool started;
    {
        std::lock_guard lock(_mutex);
        _stop = true;
        started = _started;
    }
    if (started) _wakeup.synchronize();
    _thread.join();
}

void Context::transfer(Threads::Worker *worker)
{
    bool started;
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(worker);
        started = _started;
    }
    // Before the worker started its wake-up, the drain right after the start takes the job.
    if (started) _wakeup.synchronize();
}

void Context::report(Status::Reportable *reportable)
{
    _reports.add(reportable);
}

void Context::assign(const std::shared_ptr<Database::Snapshot> &snapshot)
{
    std::lock_guard lock(_mutex);
    _snapshot = snapshot;
    ++_assigned;
}

const Config::SMTP &Context::smtp() const
{
    if (!_smtp) throw std::logic_error("the test gave this context no SMTP section");
    return *_smtp;
}

std::shared_ptr<Database::Snapshot> Context::snapshot() const
{
    std::lock_guard lock(_mutex);
    return _snapshot;
}

size_t Context::assigned() const
{
    std::lock_guard lock(_mutex);
    return _assigned;
}

void Context::run()
{
    _wakeup.start(_loop.loop());
    {
        std::lock_guard lock(_mutex);
        _started = true;
    }
    onSynchronize();
    ev_run(_loop.loop(), 0);
}

void Context::onSynchronize()
{
    std::vector<Threads::Worker *> jobs;
    bool stop;
    {
        std::lock_guard lock(_mutex);
        jobs.swap(_queue);
        stop = _stop;
    }
    for (auto *job : jobs)
        job->process(this);
    // Breaking, not stopping the wake-up: the destructor may still be inside synchronize().
    if (stop) ev_break(_loop.loop(), EVBREAK_ALL);
}

void Context::Reports::add(Status::Reportable *reportable)
{
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(reportable);
    }
    _wakeup.synchronize();
}

void Context::Reports::onSynchronize()
{
    std::vector<Status::Reportable *> reports;
    {
        std::lock_guard lock(_mutex);
        reports.swap(_queue);
    }
    for (auto *reportable : reports)
        reportable->report();
}

} // namespace Doubles
