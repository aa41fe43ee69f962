#include "status/mtas/mta.h"

#include "capacity/settings.h"
#include "config/localips.h"
#include "database/saver.h"
#include "database/snapshot.h"
#include "dns/resolver/ip.h"
#include "email/message.h"
#include "foundation/event/loop.h"
#include "foundation/logging/log.h"
#include "foundation/toolbox/random.h"
#include "global/log.h"
#include "local/errors.h"
#include "local/externalmta.h"
#include "local/externalmtas.h"
#include "local/names.h"
#include "local/pauses.h"
#include "status/base/deliverable.h"
#include "status/base/tags.h"
#include "status/counters/context.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domaingroups.h"
#include "status/domains/ips.h"
#include "status/domains/pairs.h"
#include "status/monitors/events.h"
#include "status/mtas/mtaevents.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtas.h"
#include "status/mtas/mtawatchers.h"

#include <strings.h>

#include <string>

namespace Status
{

namespace
{

/// A lookup that may well answer on the next try.
bool temporary(Norvander::Dns::Error error)
{
    auto code = static_cast<int>(error);
    return code >= 1 && code <= 3;
}

bool same(const Norvander::Dns::Hostname &a, const Norvander::Dns::Hostname &b)
{
    return strcasecmp(a.ascii() == nullptr ? "" : a.ascii(), b.ascii() == nullptr ? "" : b.ascii()) == 0;
}

Errors extracted(const Local::Errors &errors, const Norvander::Dns::IpAddress &address)
{
    Errors result;
    errors.extract(address, &result);
    return result;
}

/// Spreads the first lookups of MTAs made together over an hour; a temporary failure is tried again soon.
double first(const MtaInfo &facts)
{
    return temporary(facts.state()) ? 60.0 : double(Norvander::Toolbox::Random::rand() % 3600);
}

void warn(const char *what, const Norvander::Dns::IpAddress &address)
{
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
        << what << " to find hostname for MTA with IP " << DNS::Printable(address) << ", retrying later" << std::endl;
}

} // namespace

Mta::Mta(MtaRoot *root, const Norvander::Dns::IpAddress &address, const std::shared_ptr<MtaInfo> &facts,
         const std::shared_ptr<Local::ExternalMta> &record)
    : Watchable(root->context()->loop()), _root(root), _context(root->context()), _pool(root->pool(address)),
      _address(address), _external(record), _info(facts), _paused(*_context->snapshot()->pauses(), address, nullptr),
      _errors(extracted(*_context->snapshot()->errors(), address)),
      _parking(_context->connection(), root->handler(), "from:" + std::string(DNS::Printable(address)), 0),
      _timer(nullptr, first(*facts), 0.0, this), _counter(_context->loop())
{
    _pool->add(this);
    _timer.start(_context->loop()->loop());
    if (temporary(facts->state())) warn("Temporary failure", address);
}

Mta::~Mta()
{
    _pool->remove(this);
    _timer.stop();
    // The answer of a lookup still running is counted and dropped.
    if (_lookup != nullptr) _lookup->forget();
}

std::shared_ptr<MtaInfo> Mta::named(const Norvander::Dns::IpAddress &address, const Local::Names &names,
                                    const std::shared_ptr<Local::ExternalMta> &record)
{
    auto found = names.names().find(address);
    if (found == names.names().end()) return nullptr;
    const char *name = found->second.text.c_str();
    try
    {
        if (record != nullptr) return std::make_shared<ExternalMtaInfo>(address, name, true, *record);
        return std::make_shared<MtaInfo>(address, name, true);
    }
    catch (const std::exception &error)
    {
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
            << "MTA name " << name << " of IP " << DNS::Printable(address) << " is refused (" << error.what()
            << "), the IP is looked up instead" << std::endl;
        return nullptr;
    }
}

std::shared_ptr<MtaInfo> Mta::facts(Norvander::Dns::Hostname host, bool fixed) const
{
    if (_external != nullptr) return std::make_shared<ExternalMtaInfo>(_address, std::move(host), fixed, *_external);
    return std::make_shared<MtaInfo>(_address, std::move(host), fixed);
}

void Mta::lookup()
{
    if (_lookup == nullptr) _lookup = _context->dns()->hostname(_address, this);
}

void Mta::rearm(double after, double repeat)
{
    _timer.stop();
    _timer.set(after, repeat);
    _timer.start(_context->loop()->loop());
}

void Mta::onExpired()
{
    // A configured name is not looked up; one that was removed while its lookups failed is.
    if (_info.load()->fixed() && _context->snapshot()->names()->names().count(_address) > 0) return;
    lookup();
}

void Mta::onResolved(const Norvander::Dns::IpAddress &, Norvander::Dns::Hostname &&hostname)
{
    _lookup = nullptr;
    install(facts(std::move(hostname), false));
    rearm(3600.0, 3600.0);
}

void Mta::onError(const Norvander::Dns::IpAddress &, Norvander::Dns::Error error, const char *)
{
    _lookup = nullptr;
    std::shared_ptr<MtaInfo> failed;
    if (_external != nullptr)
        failed = std::make_shared<ExternalMtaInfo>(_address, error, *_external);
    else
        failed = std::make_shared<MtaInfo>(_address, error);
    install(failed);
    rearm(60.0, 60.0);
    warn("Failure", _address);
    MtaWatchers watchers(_context, this);
    if (watchers.monitored(true)) watchers.notify(Events::Issue(this, "reverse-lookup"));
}

void Mta::install(const std::shared_ptr<MtaInfo> &facts)
{
    auto current = _info.load();
    bool was = temporary(current->state()), is = temporary(facts->state());
    // The last known name, or the last definitive failure, outlives a temporary failure.
    if (!was && is) return;
    bool renamed = !same(current->hostname(), facts->hostname());
    // What was parked while the name was unknown comes back, unless the MTA holds all messages anyway.
    if (was && !is && _paused.untagged().empty() && !_paused.everything()) _parking.flush();
    _info.store(facts);
    _root->mtas().reindex();
    if (!renamed) return;
    MtaWatchers watchers(_context, this);
    if (watchers.monitored(true)) watchers.notify(Events::Mta(this));
}

bool Mta::usable(const Email::Deliverable &deliverable, bool check) const
{
    const auto &message = deliverable.message();
    if (check && message != nullptr)
    {
        if (message->ips.size() > 0)
        {
            if (!message->ips.contains(_address)) return false;
        }
        else if (const char *pool = message->pool(); pool != nullptr && _pool->name() != pool)
            return false;
    }
    return _info.load()->usable(deliverable);
}

void Mta::available(bool available)
{
    if (available == _available) return;
    if (!available) release(true);
    // set first: the pool's pairs count the available MTAs when they recompute their limits
    _available = available;
    if (available) assign(_root->pool(_address));
    // a pool that the MTA stays in has its pairs' limits follow the change at once as well
    _pool->update();
}

void Mta::assign(MtaPool *pool)
{
    if (pool == _pool) return;
    _pool->remove(this);
    _pool = pool;
    _pool->add(this);
    // Pauses, forced errors and capacity all depend on the pool.
    const auto &snapshot = _context->snapshot();
    refresh(*snapshot->pauses());
    refresh(*snapshot->errors());
    for (auto &[group, pair] : _domaingroups.map())
        pair.refresh(*snapshot->capacities());
}

void Mta::refresh(const LocalIps &ips)
{
    if (_external == nullptr) available(ips.count(_address) > 0);
}

void Mta::refresh(const Local::ExternalMtas &mtas)
{
    if (_external == nullptr) return;
    auto record = mtas.get(_address);
    if (record == nullptr)
    {
        available(false);
        return;
    }
    available(true);
    _external = record;
    auto current = _info.load();
    install(std::make_shared<ExternalMtaInfo>(_address, current->hostname(), current->fixed(), *_external));
}

void Mta::refresh(const Local::Names &names)
{
    if (auto facts = named(_address, names, _external))
        install(facts);
    else if (_info.load()->fixed())
        lookup();
}

void Mta::save(Database::Saver *saver)
{
    auto flush = [saver](Errors &errors)
    {
        for (auto &error : errors.errors())
        {
            if (error.hits == 0) continue;
            saver->error(error.id, error.hits);
            error.occurrences += error.hits;
            error.hits = 0;
        }
    };
    flush(_errors);
    for (auto &[group, pair] : _domaingroups.map())
    {
        flush(pair.errors());
        pair.schedule().save(saver);
    }
    if (_registered) return;
    saver->ip(_address);
    _registered = true;
}

bool Mta::used() const
{
    return _available || !_domaingroups.map().empty() || !_ips.map().empty() || monitored(true);
}

Mta::Cleaned Mta::cleanup(size_t domaingroups, size_t ips)
{
    Cleaned cleaned;
    _counter.cleanup();
    cleaned.groups = _domaingroups.sweep(domaingroups,
                                         [](MtaDomainGroup &pair)
                                         {
                                             pair.forcedErrors().cleanup();
                                             pair.forcedGreylisted().cleanup();
                                         });
    cleaned.ips = _ips.sweep(ips, [](MtaIp &pair) { pair.cleanup(); });
    return cleaned;
}

void Mta::release(bool all)
{
    for (auto &[ip, pair] : _ips.map())
        pair.release();
    for (auto &[group, pair] : _domaingroups.map())
        pair.release(all);
    if (!all) return;
    // Each holder flushes its queue as it goes.
    _tagparking.clear();
    _parking.flush();
}

void Mta::release(const Tag &tag)
{
    for (auto &[ip, pair] : _ips.map())
        pair.release(tag);
    for (auto &[group, pair] : _domaingroups.map())
        pair.release(tag);
}

void Mta::refresh(const Local::Pauses &pauses)
{
    for (auto &[ip, pair] : _ips.map())
        pair.refresh(pauses);
    for (auto &[group, pair] : _domaingroups.map())
        pair.refresh(pauses);
    renew<MtaWatchers>(_paused, Paused(pauses, _address, nullptr), _context, this);
    if (_paused.paused())
        release(false);
    else
        _parking.flush();
    // a holder that goes hands its parked messages back through the root
    prune(_tagparking, _paused);
    eachTag(_paused, [this](const Tag &tag) { release(tag); });
}

void Mta::refresh(const Local::Errors &errors)
{
    for (auto &[group, pair] : _domaingroups.map())
        pair.refresh(errors);
    Errors current = extracted(errors, _address);
    if (current == _errors) return;
    MtaWatchers watchers(_context, this);
    if (watchers.monitored(true)) _errors.changes(this, current, watchers);
    _errors = std::move(current);
}

void Mta::announce(Watcher *watcher) const
{
    const auto &capacities = _context->snapshot()->capacities();
    if (capacities == nullptr) return;
    // the address's capacity over the pool's, replacing what it sets
    Capacity::Setting setting = _pool->capacity(*capacities);
    if (auto ip = capacities->ips.find(_address); ip != capacities->ips.end()) setting.assign(ip->second, true);
    watcher->notify(Events::Capacity(this, *capacities, setting));
}

void Mta::onConnected(Watcher *watcher)
{
    announce(watcher);
    catchup(watcher, true);
    _context->catchup(watcher);
    _root->domaingroups().catchup(watcher, false);
    _root->ips().catchup(watcher);
}

void Mta::onConnected(Watcher *watcher, const Tag &tag)
{
    announce(watcher);
    catchup(watcher, tag, true);
    _context->catchup(watcher, tag);
    _root->domaingroups().catchup(watcher, tag, false);
    _root->ips().catchup(watcher, tag);
}

void Mta::identify(Events::Identity &identity) const
{
    identity.mta(address());
}

void Mta::onOutdated(Watcher *watcher, long second, bool history)
{
    Events::Counters event(this);
    event.extract(MtaCounters(this, second, history));
    watcher->notify(event);
}

void Mta::onOutdated(Watcher *watcher, const Tag &tag, long second, bool history)
{
    Events::Counters event(this, tag);
    event.extract(MtaCounters(this, second, history, tag));
    watcher->notify(event);
}

void Mta::catchup(Watcher *watcher, bool parts) const
{
    _paused.sendto<Events::Paused>(this, watcher);
    _errors.sendto(this, watcher);
    if (!parts) return;
    for (const auto &[group, pair] : _domaingroups.map())
        pair.catchup(watcher, false);
    for (const auto &[ip, pair] : _ips.map())
        pair.catchup(watcher);
}

void Mta::catchup(Watcher *watcher, const Tag &tag, bool parts) const
{
    _paused.sendto<Events::Paused>(this, watcher, tag);
    _errors.sendto(this, watcher, tag);
    if (!parts) return;
    for (const auto &[group, pair] : _domaingroups.map())
        pair.catchup(watcher, tag, false);
    for (const auto &[ip, pair] : _ips.map())
        pair.catchup(watcher, tag);
}

RabbitMQ::Temporary *Mta::parking(const Tags &tags)
{
    // without a name the MTA cannot greet, so everything waits for the next lookup
    if (_paused.paused() || temporary(_info.load()->state())) return &_parking;
    if (_paused.tagged().empty()) return nullptr;
    for (const auto &tag : tags)
        if (_paused.paused(tag)) return parking(tag);
    return nullptr;
}

RabbitMQ::Temporary *Mta::parking(const Tag &tag)
{
    auto found = _tagparking.find(tag);
    if (found != _tagparking.end()) return found->second.get();
    std::string name = "from:" + std::string(DNS::Printable(_address)) + " tag:" + std::string(tag.bytes());
    auto holder = std::make_unique<RabbitMQ::Temporary>(_context->connection(), _root->handler(), std::move(name), 0);
    return _tagparking.emplace(tag, std::move(holder)).first->second.get();
}

unsigned long Mta::parked(const std::function<void(const Tag &, unsigned long)> &callback) const
{
    return counts(_tagparking, callback, &RabbitMQ::Temporary::size) + _parking.size();
}

unsigned long Mta::parked(const Tag &tag) const
{
    return counts(_tagparking, tag, &RabbitMQ::Temporary::size);
}

unsigned long Mta::inmemory(const std::function<void(const Tag &, unsigned long)> &callback) const
{
    return counts(_tagparking, callback, &RabbitMQ::Temporary::loaded) + _parking.loaded();
}

unsigned long Mta::inmemory(const Tag &tag) const
{
    return counts(_tagparking, tag, &RabbitMQ::Temporary::loaded);
}

} // namespace Status
