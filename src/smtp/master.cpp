#include "smtp/master.h"

#include "threads/reportable.h"

namespace Threads
{

Master::Master(Norvander::Event::Loop *loop, const Status::MtaData &mtas, const Config::SMTP &smtp,
               Smtp::Connections *connections, RabbitMQ::Connection *broker)
    : _broker(broker), _mtas(mtas), _smtp(smtp), _watcher(loop, this), _connections(connections)
{
}

Master::~Master()
{
    _watcher.stop();
}

void Master::transfer(Status::Reportable *reportable)
{
    {
        std::lock_guard lock(_mutex);
        _reportables.push_back(reportable);
    }
    // The watcher runs from construction to destruction, and no worker is left by then.
    _watcher.synchronize();
}

void Master::onSynchronize()
{
    {
        std::lock_guard lock(_mutex);
        _reporting.swap(_reportables);
    }
    for (Status::Reportable *reportable : _reporting)
        reportable->report();
    // both vectors keep their capacity, so a busy hand-over allocates nothing
    _reporting.clear();
}

bool Master::drain()
{
    {
        std::lock_guard lock(_mutex);
        if (_reportables.empty()) return false;
    }
    onSynchronize();
    return true;
}

} // namespace Threads
