/*
 * Delivers the outcome of one TLSA lookup to a handler, with the caller's own name, port and
 * protocol rather than the composed query name. A response is parsed into TlsaRecords, and an
 * exception on the way becomes an onError() call; failure codes and timeouts arrive through their
 * own callbacks. TlsaSyntaxError makes the same kind of report for a refused name, from its
 * destructor.
 */
#include "dns/tlsajob.h"

#include "dns/exception.h"
#include "dns/handler.h"
#include "dns/resolver/message.h"
#include "dns/tlsarecord.h"

#include <memory>

namespace Norvander::Dns
{

std::string TlsaJob::queryname(const char *name, uint16_t port, const char *protocol)
{
    // appended one after the other: GCC 12 warns wrongly on a chain of operator+ here
    std::string result = "_";
    result.append(std::to_string(port)).append("._").append(protocol).append(".").append(name);
    return result;
}

void TlsaJob::onResolved(const DNS::Operation *, const DNS::Response &response)
{
    // Deletes the job on every way out, also when onError() throws inside a catch block.
    std::unique_ptr<TlsaJob> self(this);
    const char *name = _name.c_str(), *protocol = _protocol.c_str();
    try
    {
        TlsaRecords records(response.handle());
        // An answer without one usable TLSA record reaches the handler as a NoData error, not as
        // an empty set.
        if (records.empty()) throw Exception(Error::NoData);
        _handler->onResolved(name, _port, protocol, std::move(records));
    }
    catch (const Exception &error)
    {
        _handler->onError(name, _port, protocol, error);
    }
    catch (...)
    {
        _handler->onError(name, _port, protocol, Exception(Error::Unknown));
    }
}

void TlsaJob::onFailure(const DNS::Operation *, int rcode)
{
    std::unique_ptr<TlsaJob> self(this);
    _handler->onError(_name.c_str(), _port, _protocol.c_str(), RcodeException(rcode));
}

void TlsaJob::onTimeout(const DNS::Operation *)
{
    std::unique_ptr<TlsaJob> self(this);
    _handler->onError(_name.c_str(), _port, _protocol.c_str(), TimeoutException());
}

TlsaSyntaxError::TlsaSyntaxError(Norvander::Event::Loop *loop, const char *name, uint16_t port, const char *protocol,
                                 Dns::Handler *handler)
    : Deferred(loop), _name(name), _port(port), _protocol(protocol), _handler(handler)
{
}

TlsaSyntaxError::~TlsaSyntaxError()
{
    try
    {
        _handler->onError(_name.c_str(), _port, _protocol.c_str(), Exception("invalid domain name", Error::Unknown));
    }
    catch (...)
    {
        // a destructor: nothing may leave it
    }
}

} // namespace Norvander::Dns
