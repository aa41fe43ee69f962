#pragma once
#include "dns/deferred.h"
#include "dns/resolver/handler.h"

#include <string>

namespace Norvander::Dns
{

class Handler;

/**
 * The DKIM key records at selector._domainkey.domain, reported by domain and
 * selector, both read back from the query name. Deletes itself after its one
 * report.
 */
class DkimJob : public DNS::SelfOwned
{
public:
    explicit DkimJob(Dns::Handler *handler) : _handler(handler) {}
    virtual ~DkimJob() = default;

    void onResolved(const DNS::Operation *operation, const DNS::Response &response) override;
    void onFailure(const DNS::Operation *operation, int rcode) override;
    void onTimeout(const DNS::Operation *operation) override;

private:
    Dns::Handler *_handler;
};

/// "invalid domain name" (kind Unknown) for a DKIM lookup whose name the library refused, at the next idle pass.
class DkimError : public Deferred
{
public:
    DkimError(Norvander::Event::Loop *loop, const char *domain, const char *selector, Dns::Handler *handler);
    ~DkimError() override;

private:
    std::string _domain;
    std::string _selector;
    Dns::Handler *_handler;
};

/// The DMARC policy records at _dmarc.domain, reported by the domain. Deletes itself after its one report.
class DmarcJob : public DNS::SelfOwned
{
public:
    explicit DmarcJob(Dns::Handler *handler) : _handler(handler) {}
    virtual ~DmarcJob() = default;

    void onResolved(const DNS::Operation *operation, const DNS::Response &response) override;
    void onFailure(const DNS::Operation *operation, int rcode) override;
    void onTimeout(const DNS::Operation *operation) override;

private:
    Dns::Handler *_handler;
};

} // namespace Norvander::Dns
