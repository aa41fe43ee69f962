/*
 * Opens one key-value connection per configured thread on the owner's loop and passes their errors
 * to the parent. Each opened connection is matched by one `ev_unref`, which `close` reverses
 * before destroying it.
 */
#include "storage/connection.h"

#include "config/storage.h"
#include "foundation/event/loop.h"
#include "nosql/connection.h"
#include "storage/parent.h"

#include <ev.h>

namespace Storage
{

Connection::Connection(Norvander::Event::Loop *loop, const Config::Storage &config, Parent *parent, uid_t uid,
                       gid_t gid)
    : _loop(loop), _parent(parent), _config(config)
{
    if (config.address().empty()) return;
    try
    {
        for (long index = 0; index < config.threads(); ++index)
        {
            Norvander::NoSql::Monitor *monitor = this;
            _connections.push_back(
                std::make_unique<Norvander::NoSql::Connection>(loop, config.address(), uid, gid, monitor));
            // Follows the successful `push_back`, so the number of dropped loop references equals
            // the size of `_connections`, which `close` relies on.
            ev_unref(loop->loop());
        }
    }
    catch (...)
    {
        // The destructor does not run when a constructor throws, so the connections already opened
        // are closed here.
        close();
        throw;
    }
}

Connection::~Connection()
{
    close();
}

void Connection::close()
{
    for (auto &connection : _connections)
    {
        // the library stops its watcher, whose loop reference must be back first
        ev_ref(_loop->loop());
        connection.reset();
    }
    _connections.clear();
}

void Connection::onConnected(Norvander::NoSql::Connection *connection)
{
    (void)connection;
}

void Connection::onError(Norvander::NoSql::Connection *connection, const char *message)
{
    (void)connection;
    _parent->onError(this, message);
}

} // namespace Storage
