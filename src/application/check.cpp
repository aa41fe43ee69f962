#include "application/check.h"

#include "application/user.h"
#include "foundation/event/loop.h"
#include "foundation/toolbox/uniquekey.h"
#include "nosql/connection.h"
#include "nosql/reference.h"

#include <ev.h>

#include <stdexcept>
#include <vector>

namespace Storage
{

namespace
{

const char value[] = "my-dummy-value";

/**
 * What a test that ran out of time leaves behind. A thread-backed engine may
 * sit in a blocking call of its client library (a connect to a peer that never
 * answers); tearing the connection down would wait for that call and undo the
 * time limit. The process is about to end with the failure anyway, so the
 * loop, connection and reference are kept, unused, until it does.
 */
struct Abandoned
{
    std::unique_ptr<Norvander::Event::ThreadLoop> loop;
    std::unique_ptr<Norvander::NoSql::Connection> connection;
    std::unique_ptr<Norvander::NoSql::Reference> reference;
};

void abandon(Abandoned &&left)
{
    // never freed: the process ends with what it holds
    static auto *kept = new std::vector<Abandoned>();
    kept->push_back(std::move(left));
}

} // namespace

Check::Check(const char *name, const char *address, const User *user, long seconds)
    : _loop(std::make_unique<Norvander::Event::ThreadLoop>()), _timer(nullptr, 0, 0, this), _seconds(seconds)
{
    if (address == nullptr) return;
    _key = "my-dummy-key" + Norvander::Toolbox::UniqueKey().value();
    Norvander::NoSql::Monitor *monitor = this;
    if (user != nullptr)
        _connection =
            std::make_unique<Norvander::NoSql::Connection>(_loop.get(), address, user->uid(), user->gid(), monitor);
    else
        _connection = std::make_unique<Norvander::NoSql::Connection>(_loop.get(), address, monitor);
    if (seconds > 0)
    {
        _timer.set(static_cast<double>(seconds), 0);
        _timer.start(_loop->loop());
    }
    // ends when the connection is gone (passed or failed) and the timer with it, or at the time limit
    ev_run(_loop->loop(), 0);
    if (_error.empty()) return;
    throw std::runtime_error("Error with \"" + std::string(name) + "\" value \"" +
                             Norvander::NoSql::Connection::safe(address) + "\": " + _error);
}

Check::~Check()
{
    _timer.stop();
    _reference.reset();
    _connection.reset();
}

void Check::finish(const std::string &reason)
{
    _error = reason;
    _timer.stop();
    _reference.reset();
    _connection.reset();
}

void Check::onConnected(Norvander::NoSql::Connection *connection)
{
    _reference = std::make_unique<Norvander::NoSql::Reference>(_loop.get(), connection);
    _reference->set(_key, value, sizeof value - 1, 60, this);
}

void Check::onError(Norvander::NoSql::Connection *, const char *message)
{
    finish(message == nullptr || *message == '\0' ? "connection failed" : message);
}

void Check::onStored(Norvander::NoSql::Reference *reference, const std::string &key)
{
    reference->get(key, this);
}

void Check::onNotStored(Norvander::NoSql::Reference *, const std::string &)
{
    finish("storage is inconsistent: failed to store a test resource");
}

void Check::onFound(Norvander::NoSql::Reference *reference, const std::string &key, std::string &&)
{
    reference->remove(key, this);
}

void Check::onNotFound(Norvander::NoSql::Reference *, const std::string &)
{
    finish("storage is inconsistent: failed to retrieve a test resource that was just stored");
}

void Check::onRemoved(Norvander::NoSql::Reference *, const std::string &)
{
    finish();
}

void Check::onNotRemoved(Norvander::NoSql::Reference *, const std::string &)
{
    finish("storage is inconsistent: failed to remove a test resource that was just stored and retrieved");
}

void Check::onExpired()
{
    _error = "no answer within " + std::to_string(_seconds) + " seconds";
    if (_reference) _reference->cancel(this);
    struct ev_loop *loop = _loop->loop();
    abandon({std::move(_loop), std::move(_connection), std::move(_reference)});
    ev_break(loop, EVBREAK_ALL);
}

} // namespace Storage
