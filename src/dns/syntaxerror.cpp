/*
 * Reports a refused name from the destructor: the constructor keeps a copy of the name, and
 * whatever the handler throws there is swallowed.
 */
#include "dns/syntaxerror.h"

#include "dns/exception.h"
#include "dns/handler.h"

namespace Norvander::Dns
{

SyntaxError::SyntaxError(Norvander::Event::Loop *loop, const char *name, Dns::Handler *handler)
    : Deferred(loop), _name(name), _handler(handler)
{
}

SyntaxError::~SyntaxError()
{
    try
    {
        _handler->onError(_name.c_str(), Exception("invalid domain name", Error::Unknown));
    }
    catch (...)
    {
        // a destructor: nothing may leave it
    }
}

} // namespace Norvander::Dns
