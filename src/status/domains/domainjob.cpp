#include "dns/ipaddresses.h"
#include "status/counters/counteddns.h"
#include "status/domains/domain.h"

#include "foundation/event/loop.h"

#include <strings.h>

namespace Status
{

DomainJob::DomainJob(Norvander::Event::Loop *loop, CountedDns *dns, const char *name, bool smarthost, Handler *handler)
    : _loop(loop), _handler(handler), _dns(dns)
{
    if (smarthost)
        lookup(name);
    else
        _tracked.emplace(name, _dns->mxrecords(name, this));
}

DomainJob::~DomainJob() = default;

bool DomainJob::Less::operator()(const std::string &a, const std::string &b) const
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

void DomainJob::forget()
{
    for (auto &[name, tracked] : _tracked)
        tracked->forget();
    delete this;
}

void DomainJob::answered(const char *name)
{
    _tracked.erase(name == nullptr ? "" : name);
}

void DomainJob::lookup(const char *host)
{
    // mail hosts named twice are asked once: the second answer could only repeat the first
    if (_tracked.count(host) > 0) return;
    ++_pending;
    try
    {
        _tracked.emplace(host, _dns->ips(host, 0, this));
    }
    catch (...)
    {
        --_pending;
        throw;
    }
}

void DomainJob::finalize()
{
    if (_pending > 0) return;
    if (_handler != nullptr)
    {
        // an answer without a single exchange and no failure is a domain without mail servers
        if (_ips.empty() && _errors.empty())
            _errors.emplace_back("", Norvander::Dns::Error::NoData,
                                 Norvander::Dns::describe(Norvander::Dns::Error::NoData));
        if (_ips.empty())
            _handler->onError(std::move(_errors));
        else
            _handler->onResolved(std::move(_mx), std::move(_ips));
    }
    delete this;
}

void DomainJob::onResolved(const char *name, Norvander::Dns::MxRecords &&records)
{
    answered(name);
    _records = std::move(records);
    _mx = Identifier::MX(Identifier::NormalizedMxs(_records));
    for (const Norvander::Dns::MxRecord &record : _records)
    {
        try
        {
            lookup(record.hostname());
        }
        catch (const std::exception &error)
        {
            _errors.emplace_back(record.hostname(), Norvander::Dns::Error::Unknown, error.what());
        }
    }
    finalize();
}

void DomainJob::onResolved(const char *name, Norvander::Dns::IpAddresses &&addresses)
{
    answered(name);
    --_pending;
    try
    {
        _ips.add(Norvander::Dns::Hostname(name, false), _records, _mx, addresses, _loop->now());
    }
    catch (const std::exception &error)
    {
        _errors.emplace_back(name, Norvander::Dns::Error::Unknown, error.what());
    }
    finalize();
}

void DomainJob::onError(const char *name, Norvander::Dns::Error error, const char *message)
{
    answered(name);
    if (_pending > 0 || !_records.empty())
    {
        _errors.emplace_back(name, error, message == nullptr ? "" : message);
        --_pending;
        return finalize();
    }
    if (error == Norvander::Dns::Error::NoData)
    {
        try
        {
            lookup(name);
            return;
        }
        catch (const std::exception &failure)
        {
            _errors.emplace_back(name, Norvander::Dns::Error::Unknown, failure.what());
            return finalize();
        }
    }
    if (_handler != nullptr) _handler->onError(name, error, message);
    delete this;
}

} // namespace Status
