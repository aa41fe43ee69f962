#include "browse/delayed.h"

#include "browse/httpconnection.h"

#include <stdexcept>

namespace Norvander::Browse
{

void Delayed::abort()
{
    if (_connection != nullptr) return _connection->abort();
    Handler *handler = _handler;
    Parent *parent = _parent;
    if (handler != nullptr) handler->onAborted();
    parent->onAborted(this);
}

HttpConnection *Delayed::upgrade(Base *pool, Event::Loop *loop, const FixedHeaders *fixed, const DNS::Ip &local,
                                 const OpenSSL::SslContext *context, double timeout, const Via *via)
{
    try
    {
        if (_connection != nullptr) throw std::runtime_error("double upgrade");
        if (_secure)
            _connection =
                new HttpsConnection(pool, loop, _host, fixed, local, _address, _port, timeout, via, _handler, context);
        else
            _connection = new HttpConnection(pool, loop, _host, fixed, local, _address, _port, timeout, via, _handler);
        return _connection;
    }
    catch (const std::exception &error)
    {
        if (_handler != nullptr) _handler->onFailed(error.what());
        return nullptr;
    }
}

} // namespace Norvander::Browse
