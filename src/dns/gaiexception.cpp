/*
 * Wraps a getaddrinfo or getnameinfo error code as an exception and derives text, kind and the
 * temporary and nxdomain answers from it.
 */
#include "dns/gaiexception.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>

namespace Norvander::Dns
{

namespace
{
const char *text(int code)
{
    // EAI_SYSTEM leaves the real cause in errno, so nothing may overwrite that between the failed
    // call and this one.
    return code == EAI_SYSTEM ? strerror(errno) : gai_strerror(code);
}
} // namespace

GaiException::GaiException(int code, addrinfo *list) : Exception(text(code), Error::Unknown), _code(code)
{
    // The base has already copied the text, so freeing cannot disturb errno too early.
    if (list != nullptr) freeaddrinfo(list);
}

Error GaiException::type() const
{
    switch (_code)
    {
    case EAI_SYSTEM:
        return Error::SystemError;
    case EAI_NODATA:
        return Error::NoData;
    case EAI_AGAIN:
        return Error::ServerFailure;
    case EAI_NONAME:
        return Error::NxDomain;
    default:
        return Error::Unknown;
    }
}

bool GaiException::temporary() const
{
    return _code == EAI_AGAIN;
}

bool GaiException::nxdomain() const
{
    return _code == EAI_NONAME;
}

} // namespace Norvander::Dns
