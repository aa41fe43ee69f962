#include "browse/queue.h"

#include "browse/connection.h"
#include "browse/context.h"
#include "dns/resolver/context.h"
#include "dns/resolver/message.h"
#include "dns/resolver/record.h"
#include "foundation/event/loop.h"

#include <algorithm>

namespace Norvander::Browse
{

Queue::Queue(Context *parent, const Dns::Hostname &host, DNS::Context &resolver, double idleKeep, double timeout)
    : _parent(parent), _host(host), _idle(this), _idleKeep(idleKeep), _timeout(timeout),
      _starting(nullptr, 0.0, 0.0, this)
{
    const char *text = host.ascii() == nullptr ? "" : host.ascii();
    try
    {
        _addresses.emplace_back(text);
        return;
    }
    catch (const std::exception &)
    {
        // a name: looked up
    }
    for (int type : {1, 28})
        if (resolver.query(text, type, resolver.bits(), this) != nullptr) ++_lookups;
}

Queue::~Queue()
{
    if (_parent != nullptr) _parent->remove(this);
}

Operation *Queue::add(uint16_t port, bool secure, size_t limit, Browse::Handler *handler, bool verified)
{
    if (_parent == nullptr || (_lookups == 0 && _addresses.empty())) return nullptr;
    auto *task = new Task(this, port, secure, limit, handler, verified);
    if (_lookups > 0)
    {
        _waiting.push_back(task);
        return task;
    }
    for (size_t i = 0; i < _idle.connections().size();)
    {
        Connection *connection = _idle.connections()[i];
        if (!task->matches(connection))
        {
            ++i;
            continue;
        }
        _idle.take(connection);
        ++_inUse;
        connection->expire(_timeout);
        if (task->assign(connection, true)) return task;
        connection->detach();
        connection->close();
        --_inUse;
        i = 0;
    }
    // behind the tasks that already wait, in their order
    if (_waiting.empty() && _inUse < limit)
    {
        ++_inUse;
        task->assign(_parent->connect(&_host, _addresses.front(), port, secure, task), 0);
    }
    else
    {
        _waiting.push_back(task);
        proceed();
    }
    return task;
}

void Queue::onResolved(const DNS::Operation *operation, const DNS::Response &response)
{
    size_t count = response.records(ns_s_an);
    try
    {
        for (size_t i = 0; i < count; ++i)
        {
            DNS::Record record(response, ns_s_an, static_cast<int>(i));
            if ((record.type() == 1 && record.size() >= 4) || (record.type() == 28 && record.size() >= 16))
                _addresses.emplace_back(record);
        }
    }
    catch (const std::exception &)
    {
        // the addresses before the bad record are kept
    }
    onFailure(operation, 0);
}

void Queue::onFailure(const DNS::Operation *operation, int rcode)
{
    (void)operation;
    (void)rcode;
    if (_lookups > 0) --_lookups;
    if (_lookups > 0) return;
    if (_addresses.empty())
    {
        failAll("IP lookup error");
        check();
        return;
    }
    if (!start()) check();
}

void Queue::failAll(const char *message)
{
    std::deque<Task *> waiting = std::move(_waiting);
    _waiting.clear();
    // the extra count keeps a callback from destroying the queue under this loop
    ++_inUse;
    for (Task *task : waiting)
        task->fail(message);
    --_inUse;
}

bool Queue::startable() const
{
    return _parent != nullptr && !_addresses.empty() && !_waiting.empty() && _inUse < _waiting.front()->limit();
}

bool Queue::start()
{
    bool started = false;
    while (startable())
    {
        Task *task = _waiting.front();
        _waiting.pop_front();
        ++_inUse;
        started = true;
        task->assign(_parent->connect(&_host, _addresses.front(), task->port(), task->secure(), task), 0);
    }
    return started;
}

void Queue::proceed()
{
    // not at once: a pass that aborts many tasks would start a connection for each next one it then aborts
    if (_lookups == 0 && startable())
    {
        if (_starting.loop() == nullptr) _starting.start(_parent->loop()->loop());
        return;
    }
    check();
}

void Queue::onExpired()
{
    if (!start()) check();
}

bool Queue::check()
{
    if (_inUse > 0 || !_idle.empty() || !_waiting.empty() || _lookups > 0) return false;
    delete this;
    return true;
}

void Queue::onEmpty(Idle *idle)
{
    (void)idle;
    check();
}

void Queue::onAborted(Task *task, size_t index)
{
    (void)index;
    auto found = std::find(_waiting.begin(), _waiting.end(), task);
    if (found != _waiting.end()) _waiting.erase(found);
    proceed();
}

void Queue::onFailed(Task *task, size_t index, const char *message)
{
    if (_inUse > 0) --_inUse;
    if (_parent != nullptr && index + 1 < _addresses.size() && _inUse < task->limit())
    {
        ++_inUse;
        task->assign(_parent->connect(&_host, _addresses[index + 1], task->port(), task->secure(), task), index + 1);
        return;
    }
    task->fail(message);
    proceed();
}

bool Queue::onReusable(Task *task, Connection *connection)
{
    (void)task;
    for (auto it = _waiting.begin(); it != _waiting.end(); ++it)
    {
        if (!(*it)->matches(connection)) continue;
        connection->expire(_timeout);
        Task *next = *it;
        if (!next->assign(connection, false)) continue;
        _waiting.erase(it);
        return true;
    }
    if (_idleKeep == 0.0) return false;
    if (!connection->replace(&_idle)) return false;
    _idle.add(connection);
    connection->expire(_idleKeep);
    if (_inUse > 0) --_inUse;
    return true;
}

void Queue::onDisconnected(Task *task)
{
    (void)task;
    if (_inUse > 0) --_inUse;
    proceed();
}

void Queue::orphan()
{
    _parent = nullptr;
    failAll("operation cancelled");
    _idle.close();
    check();
}

} // namespace Norvander::Browse
