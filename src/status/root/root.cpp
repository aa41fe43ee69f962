#include "status/root/root.h"

#include "config/file.h"
#include "database/hash.h"
#include "database/snapshot.h"
#include "email/handler.h"
#include "email/message.h"
#include "foundation/event/loop.h"
#include "local/errors.h"
#include "local/iprangegroups.h"
#include "local/mxpatterngroups.h"
#include "local/pauses.h"
#include "local/suppressions.h"
#include "rabbitmq/connection.h"
#include "rabbitmq/temporary.h"
#include "rabbitmq/watchers.h"
#include "responses/settings.h"
#include "result/error.h"
#include "result/extended.h"
#include "rewrites/settings.h"
#include "status/base/tags.h"
#include "status/cluster/link.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domaingroups.h"
#include "status/domains/domains.h"
#include "status/domains/ips.h"
#include "status/monitors/events.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/pools/pool.h"
#include "status/pools/pooldomaingroup.h"
#include "status/pools/pools.h"
#include "status/queues/paused.h"
#include "status/root/cleaner.h"

#include <algorithm>
#include <string>
#include <utility>

namespace Status
{

namespace
{

/// The resolver of the delivery state: the configured name servers, or the system's when none is named.
void tune(Norvander::Dns::Resolver &resolver, const Config::Resolver &config)
{
    for (const auto &server : config.nameservers())
        resolver.nameserver(server);
    resolver.interval(std::max(config.interval(), 0.1));
    resolver.attempts(static_cast<size_t>(config.attempts()));
    resolver.timeout(std::max(config.timeout(), 0.1));
    resolver.capacity(static_cast<size_t>(config.capacity()));
    resolver.rotate(config.rotate());
    resolver.buffersize(static_cast<size_t>(config.bufferSize()));
    resolver.sockets(static_cast<size_t>(config.sockets()));
    // An MX host with a broken AAAA answer is still reachable over IPv4, and the other way round.
    resolver.partial(true);
}

Errors deliverywide(const Local::Errors &errors)
{
    Errors result;
    errors.extract(&result);
    return result;
}

std::shared_ptr<MtaInfo> facts(const Mta *mta)
{
    return mta == nullptr ? nullptr : mta->info();
}

} // namespace

Root::Root(Norvander::Event::Loop *loop, RabbitMQ::Connection *connection, Smtp::Connections *connections,
           const Config::File &config, const std::shared_ptr<Database::Snapshot> &snapshot, Cluster::Link *cluster,
           Mtas::Handler *handler)
    : Watchable(loop), _config(&config), _connections(connections), _machine(config.server().ips()),
      _dns(loop, &_resolver, DNS::Bits(DNS::BIT_RD | DNS::BIT_AD)),
      _resolver(loop, config.resolver().nameservers().empty()), _snapshot(snapshot),
      _paused(std::make_unique<Paused>(*snapshot->pauses())), _errors(deliverywide(*snapshot->errors())),
      _ips(std::make_unique<Ips>(this)), _connection(connection), _domaingroups(std::make_unique<DomainGroups>(this)),
      _pools(std::make_unique<Pools>(this, *snapshot->pools())),
      _mtas(std::make_unique<Mtas>(this, config.server().ips(), *snapshot->externalmtas(), handler)),
      _domains(std::make_unique<Domains>(this)), _timer(nullptr, 1, 1, this),
      _saver(std::make_unique<Database::Saver>(loop, config.database(), config.rabbit(), this)),
      _lastmemory(static_cast<long>(loop->now())), _cluster(cluster), _rewritten(loop), _unassignable(loop),
      _passed(loop), _deliveries(loop), _consumed(loop)
{
    tune(_resolver, config.resolver());
    // the operator's groups claim domains before the automatic grouping does: ranges first, then patterns
    if (const auto &ranges = snapshot->iprangegroups()) _domaingroups->refresh(*ranges);
    if (const auto &patterns = snapshot->mxpatterngroups()) _domaingroups->refresh(*patterns);
    activate();
    _timer.start(loop->loop());
}

Root::~Root()
{
    // nothing when the last save is at most 5 seconds old
    save();
    release(true);
}

bool Root::finish(const std::shared_ptr<Email::Message> &message, const std::shared_ptr<MtaInfo> &info,
                  const Result::Untried &result)
{
    if (message->append(info, result) != 0) return true;
    return message->republish();
}

bool Root::add(const std::shared_ptr<Email::Message> &message)
{
    // Refused, not counted: the caller sends it back as it came.
    if (_paused->paused()) return false;

    if (!message->seen) _consumed.add(1);

    if (message->looping)
    {
        static constexpr char text[] = "Message is looping: it came back to the outbox after its end too often";
        Result::Untried result(Result::State::Process, Result::Type::Invalid, loop()->now(),
                               Result::Extended("5.4.6", text, sizeof(text) - 1), true);
        return finish(message, facts(mtas().get(*message)), result);
    }

    if (message->refused)
    {
        // the consumer wrote why into the record: a body that is no JSON object, or the member it could not read
        const Norvander::JSON::Value delivery = message->record.value()["delivery"];
        const auto info = facts(mtas().get(*message));
        if (!delivery.contains("member"))
            return finish(message, info,
                          Result::Untried(Result::State::Process, Result::Internal::InvalidJson, loop()->now(), true));
        const std::string member = delivery["member"].str();
        // the addresses keep the statuses of their strict reading
        const char *status = member == "recipient" ? "5.1.3" : member == "envelope" ? "5.1.7" : "5.0.0";
        const std::string text = "Invalid " + delivery["error"].str();
        return finish(message, info,
                      Result::Untried(Result::State::Process, Result::Type::Invalid, loop()->now(),
                                      Result::Extended(status, text.c_str(), text.size()), true));
    }

    const auto &recipient = message->recipient;
    if (!recipient.valid())
    {
        Mta *mta = mtas().get(*message);
        auto code = recipient.null() ? Result::Internal::MissingDestination : Result::Internal::BadDestination;
        Result::Untried result(Result::State::Process, code, loop()->now(), true);
        if (mta != nullptr) mta->counter().increment(Tags(message->tags()), 1);
        return finish(message, facts(mta), result);
    }

    // A final rewrite trigger failed or delayed it when it was consumed.
    if (!message->rewritable && message->nextattempt.state() == Email::NextAttempt::Rewrite) return republish(message);

    auto info = facts(mtas().get(*message));
    const auto &local = recipient.local();
    if (const auto *suppression = _snapshot->suppressions()->find(recipient.domain(), local.data(), local.size()))
    {
        Result::Extended extended(suppression->extended(), suppression->description().c_str(),
                                  suppression->description().size());
        Result::Untried result(Result::State::Suppression, Result::Type::Error, loop()->now(),
                               static_cast<unsigned>(suppression->code()), extended, true);
        finish(message, info, result);
        return true;
    }

    // its group hands it back to `route` once validated
    destination(message).add(message, Intake::Route);
    return true;
}

Domain &Root::destination(const std::shared_ptr<Email::Message> &message)
{
    // the smarthost's host when the message names one (its own, else the configured one), else the recipient's
    // domain
    const Email::Smarthost &smarthost = message->smarthost;
    bool own = smarthost.value().type() == fjson_type_object;
    Norvander::Dns::Hostname host =
        own ? smarthost.hostname() : Norvander::Dns::Hostname(smarthost.configured().c_str());
    bool relayed = host.ascii() != nullptr && *host.ascii() != '\0';
    return _domains->get(relayed ? host : message->recipient.domain(), relayed);
}

void Root::route(const DomainGroup *group, const std::shared_ptr<Email::Message> &message)
{
    if (rewrite(group->names(), message)) return;
    Domain &domain = destination(message);
    const Email::Ips &ips = message->ips;
    for (size_t index = 0; index < ips.size(); ++index)
    {
        if (_mtas->get(ips[index]) == nullptr) continue;
        return pass(domain, message);
    }
    const char *name = message->pool();
    if (ips.empty() && (name == nullptr || pool(name) != nullptr)) return pass(domain, message);
    // No sending MTA or pool here takes it: the cluster node that owns one of its addresses may.
    if (_cluster != nullptr && message->discard(_cluster)) return;
    _unassignable.increment(Tags(message->tags()), 1);
    auto code = ips.empty() ? Result::Internal::NoPool : Result::Internal::NoSourceIp;
    finish(message, facts(mtas().get(*message)),
           Result::Untried(Result::State::Bind, code, loop()->now(), !domain.retryBindErrors()));
}

void Root::pass(Domain &domain, const std::shared_ptr<Email::Message> &message)
{
    // counted first: the domain may finish the message at once
    _passed.increment(Tags(message->tags()), 1);
    domain.add(message, Intake::Queue);
}

void Root::onReceived(RabbitMQ::Connection *connection, const std::shared_ptr<Email::Message> &message)
{
    (void)connection;
    // taken in after its channel went: the broker gives it out again
    if (message->origin().gone()) return;
    if (!add(message)) message->republish();
}

bool Root::republish(const std::shared_ptr<Email::Message> &message)
{
    auto info = facts(mtas().get(*message));
    if (!message->nextattempt.dropped())
    {
        // A delay action set the next attempt.
        finish(message, info,
               Result::Untried(Result::State::Rewrite, Result::Internal::RewriteDelayed, loop()->now(), false));
        return true;
    }
    _rewritten.increment(Tags(message->tags()), 1);
    finish(message, info,
           Result::Untried(Result::State::Rewrite, Result::Internal::RewriteFailed, loop()->now(), true));
    return true;
}

bool Root::rewrite(const std::set<Norvander::Dns::Hostname> &domains, const std::shared_ptr<Email::Message> &message)
{
    const auto &rewrites = _snapshot->rewrites();
    bool out = rewrites != nullptr && rewrites->complex(message, domains);
    // also a decision of the simple pass that was not final
    if (out || message->nextattempt.state() != Email::NextAttempt::Undecided) return republish(message);
    return false;
}

void Root::name(const Norvander::Dns::Hostname &domain)
{
    _domains->get(domain, false).markNamed();
}

RabbitMQ::Temporary *Root::parking(const Tag &tag)
{
    auto found = _parking.find(tag);
    if (found != _parking.end()) return found->second.get();
    auto holder = std::make_unique<RabbitMQ::Temporary>(_connection, this, " tag:" + std::string(tag.bytes()), 0);
    return _parking.emplace(tag, std::move(holder)).first->second.get();
}

RabbitMQ::Temporary *Root::parking(const Tags &tags)
{
    for (const auto &tag : tags)
        if (_paused->paused(tag)) return parking(tag);
    return nullptr;
}

size_t Root::parked(const std::function<void(const Tag &, unsigned long)> &callback) const
{
    size_t total = 0;
    for (const auto &[tag, holder] : _parking)
    {
        auto count = holder->size();
        callback(tag, count);
        total += count;
    }
    return total;
}

size_t Root::parked(const Tag &tag) const
{
    auto found = _parking.find(tag);
    return found == _parking.end() ? 0 : found->second->size();
}

void Root::release(bool all)
{
    _domaingroups->release(all);
    _pools->release(all);
    _mtas->release(all);
    _domains->release(all);
    // Each holder flushes its queue as it goes: the parked messages come back through the broker.
    if (all) _parking.clear();
}

void Root::release(const Tag &tag)
{
    _domaingroups->release(tag);
    _pools->release(tag);
    _mtas->release(tag);
    _domains->release(tag);
}

void Root::identify(Events::Identity &) const {}

void Root::catchup(Status::Watcher *watcher) const
{
    _paused->sendto<Events::Paused>(this, watcher);
    _errors.sendto(this, watcher);
}

void Root::catchup(Status::Watcher *watcher, const Tag &tag) const
{
    _paused->sendto<Events::Paused>(this, watcher, tag);
    _errors.sendto(this, watcher, tag);
}

void Root::onConnected(Status::Watcher *watcher)
{
    catchup(watcher);
    _domaingroups->catchup(watcher, false);
    _mtas->catchup(watcher, true);
    _pools->catchup(watcher, true);
    _ips->catchup(watcher);
}

void Root::onConnected(Status::Watcher *watcher, const Tag &tag)
{
    catchup(watcher, tag);
    _domaingroups->catchup(watcher, tag, false);
    _mtas->catchup(watcher, tag, true);
    _pools->catchup(watcher, tag, true);
    _ips->catchup(watcher, tag);
}

void Root::onMonitored(bool monitored)
{
    // Broker threads build their console events only while somebody is registered, so the root is registered
    // exactly while it is watched, and once.
    if (monitored == _registered) return;
    if (monitored)
        _connection->relay().add(this);
    else
        _connection->relay().remove(this);
    _registered = monitored;
}

void Root::send(const Events::Message &message)
{
    notify(message);
}

const Config::File &Root::config() const
{
    return *_config;
}

Smtp::Connections *Root::connections() const
{
    return _connections;
}

CountedDns *Root::dns()
{
    return &_dns;
}

Norvander::Dns::Resolver *Root::resolver()
{
    return &_resolver;
}

const std::shared_ptr<Database::Snapshot> &Root::snapshot() const
{
    return _snapshot;
}

RabbitMQ::Connection *Root::connection() const
{
    return _connection;
}

Cluster::Link *Root::cluster() const
{
    return _cluster;
}

Database::Saver *Root::saver()
{
    return _saver.get();
}

const Paused &Root::paused() const
{
    return *_paused;
}

Errors &Root::errors()
{
    return _errors;
}

const Errors &Root::errors() const
{
    return _errors;
}

Ips &Root::ips()
{
    return *_ips;
}

DomainGroups &Root::domaingroups()
{
    return *_domaingroups;
}

Pools &Root::pools()
{
    return *_pools;
}

Pool *Root::pool(const char *name)
{
    return name == nullptr ? nullptr : _pools->get(std::string(name));
}

MtaPool *Root::pool(const Norvander::Dns::IpAddress &address)
{
    return _pools->get(address);
}

Mtas &Root::mtas()
{
    return *_mtas;
}

SendingPair *Root::mtapair(const Norvander::Dns::IpAddress &address, DomainGroup *group)
{
    Mta *mta = _mtas->get(address);
    return mta == nullptr ? nullptr : mta->domaingroup(group, true);
}

GroupPair *Root::poolpair(const char *name, DomainGroup *group)
{
    Pool *found = pool(name);
    return found == nullptr ? nullptr : found->domaingroup(group);
}

std::shared_ptr<MtaInfo> Root::info(const Email::Message &message) const
{
    const Mta *mta = _mtas->get(message);
    return mta == nullptr ? nullptr : mta->info();
}

const ExtWatcher &Root::senders() const
{
    return *_mtas;
}

std::shared_ptr<MtaInfo> Root::info(const Norvander::Dns::IpAddress &ip) const
{
    // The set itself belongs to the main loop; its published index is for every thread.
    return _mtas->info(ip);
}

Domains &Root::domains()
{
    return *_domains;
}

void Root::domains(const std::function<void(Domain &)> &callback)
{
    (*_domains)(callback);
}

RuntimeCounter &Root::deliveries()
{
    return _deliveries;
}

void Root::monitors(int delta)
{
    _monitors += static_cast<uint64_t>(static_cast<int64_t>(delta));
}

uint64_t Root::monitors() const
{
    return _monitors;
}

void RootWatchers::notify(const Events::Message &message) const
{
    _root->notify(message);
    _root->domaingroups().notify(message);
    _root->ips().notify(message);
    std::as_const(_root->pools())(
        [&](const Pool &pool)
        {
            pool.notify(message);
            pool.domaingroups().notify(message);
            pool.ips().notify(message);
        });
    std::as_const(_root->mtas())(
        [&](const Mta &mta)
        {
            mta.notify(message);
            mta.domaingroups().notify(message);
            mta.ips().notify(message);
        });
}

void RootWatchers::notify(const Tag &tag, const Events::Message &message) const
{
    _root->notify(tag, message);
    _root->domaingroups().notify(tag, message);
    _root->ips().notify(tag, message);
    std::as_const(_root->pools())(
        [&](const Pool &pool)
        {
            pool.notify(tag, message);
            pool.domaingroups().notify(tag, message);
            pool.ips().notify(tag, message);
        });
    std::as_const(_root->mtas())(
        [&](const Mta &mta)
        {
            mta.notify(tag, message);
            mta.domaingroups().notify(tag, message);
            mta.ips().notify(tag, message);
        });
}

bool RootWatchers::monitored(bool tagged) const
{
    if (_root->monitors() == 0) return false;
    if (tagged) return true;
    if (_root->Watchable::monitored(false) || _root->domaingroups().monitored(false) || _root->ips().monitored(false))
        return true;
    // The walks cannot stop early, so the rest of them is passed over once one object answers.
    bool found = false;
    std::as_const(_root->pools())(
        [&](const Pool &pool) {
            found =
                found || pool.monitored(false) || pool.domaingroups().monitored(false) || pool.ips().monitored(false);
        });
    if (found) return true;
    std::as_const(_root->mtas())(
        [&](const Mta &mta) {
            found = found || mta.monitored(false) || mta.domaingroups().monitored(false) || mta.ips().monitored(false);
        });
    return found;
}

} // namespace Status
