#pragma once
#include "dns/deferred.h"
#include "dns/resolver/handler.h"

#include <cstdint>
#include <string>

namespace Norvander::Dns
{

class Handler;

/**
 * The TLSA records of _port._protocol.name, reported with the caller's name,
 * port and protocol. Deletes itself after its one report.
 *
 * The records are NOT DNSSEC-validated: the job neither asks for nor checks
 * the AD flag, and delivers whatever the name server answered. Whether the
 * server validates depends only on the bits the caller passes; DANE on top of
 * these records is only as trustworthy as the path to a validating resolver.
 */
class TlsaJob : public DNS::SelfOwned
{
public:
    TlsaJob(Dns::Handler *handler, const char *name, uint16_t port, const char *protocol)
        : _handler(handler), _name(name), _port(port), _protocol(protocol)
    {
    }
    virtual ~TlsaJob() = default;

    /// "_25._tcp.mail.test" for port 25, protocol tcp and host mail.test.
    static std::string queryname(const char *name, uint16_t port, const char *protocol);

    void onResolved(const DNS::Operation *operation, const DNS::Response &response) override;
    void onFailure(const DNS::Operation *operation, int rcode) override;
    void onTimeout(const DNS::Operation *operation) override;

private:
    Dns::Handler *_handler;
    // copies, so the caller's texts need not outlive the lookup
    std::string _name;
    uint16_t _port;
    std::string _protocol;
};

/// "invalid domain name" (kind Unknown) for a TLSA lookup whose name the library refused, at the next idle pass.
class TlsaSyntaxError : public Deferred
{
public:
    TlsaSyntaxError(Norvander::Event::Loop *loop, const char *name, uint16_t port, const char *protocol,
                    Dns::Handler *handler);
    ~TlsaSyntaxError() override;

private:
    std::string _name;
    uint16_t _port;
    std::string _protocol;
    Dns::Handler *_handler;
};

} // namespace Norvander::Dns
