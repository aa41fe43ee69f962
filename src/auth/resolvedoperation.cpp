#include "auth/resolvedoperation.h"

#include "auth/handler.h"

namespace Norvander::Auth
{

ResolvedOperation::ResolvedOperation(Auth::Handler *handler, const char *user, Event::Loop *loop, bool verdict)
    : Operation(handler, user), _timer(loop, 0.0, 0.0, this), _verdict(verdict)
{
}

void ResolvedOperation::cancel()
{
    _timer.stop();
    delete this;
}

void ResolvedOperation::onExpired()
{
    if (_handler)
    {
        if (_verdict)
            _handler->onSuccess(this);
        else
            _handler->onFailed(this);
    }
    delete this;
}

} // namespace Norvander::Auth
