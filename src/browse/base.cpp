#include "browse/base.h"

#include "browse/httpconnection.h"
#include "browse/proxy.h"
#include "foundation/event/loop.h"

#include <algorithm>

namespace Norvander::Browse
{

Base::Base(Event::Loop *loop, const DNS::Ip &local)
    : _loop(loop), _local(local), _tls(std::make_shared<OpenSSL::SslContext>(true)),
      _fixed(std::make_shared<FixedHeaders>()), _proceeding(nullptr, 0.0, 0.0, &_proceed)
{
}

Base::~Base()
{
    // waiting requests are told, so that nothing waits forever for a pool that is gone
    auto waiting = std::move(_waiting);
    _waiting.clear();
    for (auto &delayed : waiting)
        if (delayed->handler() != nullptr) delayed->handler()->onFailed("operation cancelled");
    for (HttpConnection *connection : _connections)
        connection->orphan();
    _connections.clear();
    _upgraded.clear();
}

HttpConnection *Base::make(const Dns::Hostname *host, const DNS::Ip &address, uint16_t port, bool secure,
                           Handler *handler)
{
    HttpConnection *connection = secure ? new HttpsConnection(this, _loop, host, _fixed.get(), _local, address, port,
                                                              timeout, _via.get(), handler, _tls.get())
                                        : new HttpConnection(this, _loop, host, _fixed.get(), _local, address, port,
                                                             timeout, _via.get(), handler);
    connection->keep(_tls, _fixed);
    return connection;
}

void Base::proceed()
{
    while (!_waiting.empty() && _connections.size() < limit)
    {
        std::unique_ptr<Delayed> delayed = std::move(_waiting.front());
        _waiting.pop_front();
        HttpConnection *connection =
            delayed->upgrade(this, _loop, _fixed.get(), _local, _tls.get(), timeout, _via.get());
        if (connection == nullptr) continue;
        connection->keep(_tls, _fixed);
        _connections.push_back(connection);
        _upgraded.push_back(std::move(delayed));
    }
}

void Base::remove(HttpConnection *connection)
{
    auto found = std::find(_connections.begin(), _connections.end(), connection);
    if (found != _connections.end()) _connections.erase(found);
    _upgraded.remove_if([connection](const std::unique_ptr<Delayed> &d) { return d->connection() == connection; });
    // not from here: a pass that aborts many requests would start a connection for each next one it then aborts
    if (!_waiting.empty()) schedule();
}

void Base::schedule()
{
    if (_proceeding.loop() == nullptr) _proceeding.start(_loop->loop());
}

void Base::onAborted(Delayed *delayed)
{
    _waiting.remove_if([delayed](const std::unique_ptr<Delayed> &d) { return d.get() == delayed; });
}

} // namespace Norvander::Browse
