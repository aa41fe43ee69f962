/*
 * Deletes the object before calling the handler, so the callback comes last and no member is
 * touched after it.
 */
#include "browse/failure.h"

namespace Norvander::Browse
{

void Failure::onIdle()
{
    Browse::Handler *handler = _handler;
    std::string message = std::move(_message);
    delete this;
    if (handler != nullptr) handler->onFailed(message.c_str());
}

void Failure::abort()
{
    Browse::Handler *handler = _handler;
    delete this;
    if (handler != nullptr) handler->onAborted();
}

} // namespace Norvander::Browse
