#include "auth/resolvedoperation.h"

namespace Norvander::Auth
{

ResolvedOperation::ResolvedOperation(Auth::Handler *handler, const char *user, Event::Loop *loop, bool verdict)
    : Operation(handler, user), _timer(loop, 0.0, 0.0, this), _verdict(verdict)
{
}

void ResolvedOperation::cancel()
{
    if (reported()) return;
    _timer.stop();
    delete this;
}

void ResolvedOperation::onExpired()
{
    verdict(_verdict);
    delete this;
}

} // namespace Norvander::Auth
