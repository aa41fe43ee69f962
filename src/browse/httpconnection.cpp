/*
 * Ties a connection's end to its pool, which is told on destruction unless orphan() cleared it.
 */
#include "browse/httpconnection.h"

#include "browse/base.h"

namespace Norvander::Browse
{

HttpConnection::~HttpConnection()
{
    if (_pool != nullptr) _pool->remove(this);
}

void HttpConnection::abort()
{
    if (_handler != nullptr) _handler->onAborted();
    _handler = nullptr;
    destroy();
}

} // namespace Norvander::Browse
