#include "auth/operation.h"

#include "auth/handler.h"

namespace Norvander::Auth
{

void Operation::verdict(bool success)
{
    if (_reported) return;
    _reported = true;
    Handler *handler = _handler;
    _handler = nullptr;
    if (handler == nullptr) return;
    if (success)
        handler->onSuccess(this);
    else
        handler->onFailed(this);
}

} // namespace Norvander::Auth
