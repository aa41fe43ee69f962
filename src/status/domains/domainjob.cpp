#include "dns/ipaddresses.h"
#include "status/counters/counteddns.h"
#include "status/domains/domain.h"

#include "foundation/event/loop.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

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

namespace
{
/// The exchange of a null MX, as the record gives it.
bool root(const char *host)
{
    return host == nullptr || host[0] == '\0' || strcmp(host, ".") == 0;
}
} // namespace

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
    // Addresses of this host alone refuse the domain, unless a failure that may pass could still give others.
    bool temporary =
        std::any_of(_errors.begin(), _errors.end(),
                    [](const Error &error)
                    {
                        int code = static_cast<int>(error.code);
                        return (code >= 1 && code <= 3) || error.code == Norvander::Dns::Error::SystemError;
                    });
    if (_handler != nullptr && _ips.empty() && _refused > 0 && !temporary)
        _handler->onRefused(Destination::Refusal::itself);
    else if (_handler != nullptr)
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
    // RFC 7505: one record of preference 0 whose exchange is the root says that the domain takes no mail
    if (_records.size() == 1 && _records.begin()->preference() == 0 && root(_records.begin()->hostname()))
    {
        if (_handler != nullptr) _handler->onRefused(Destination::Refusal::nullmx);
        delete this;
        return;
    }
    _mx = Identifier::MX(Identifier::NormalizedMxs(_records));
    // the hosts in preference order, as far as one attempt can reach: each gives it one address at least, or none
    size_t limit = _handler == nullptr ? 0 : _handler->exchangers();
    size_t started = 0;
    for (const Norvander::Dns::MxRecord &record : _records)
    {
        if (root(record.hostname())) continue;
        if (limit != 0 && started >= limit) break;
        try
        {
            uint64_t before = _pending;
            lookup(record.hostname());
            if (_pending > before) ++started;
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
    Norvander::Dns::IpAddresses kept;
    for (size_t index = 0; index < addresses.size(); ++index)
    {
        if (_handler == nullptr || _handler->usable(addresses[index]))
            kept.append(addresses[index], addresses.ttl(index));
        else
            ++_refused;
    }
    try
    {
        if (!kept.empty()) _ips.add(Norvander::Dns::Hostname(name, false), _records, _mx, kept, _loop->now());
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
