/*
 * Finds out where one recipient domain's mail goes and holds its messages until that is known. The
 * destination comes from an address literal, a local DNS override or a lookup job, and ends in
 * `install`, which joins the domain to the group for those addresses. Until the first group is
 * there, messages wait in memory up to a limit and are parked beyond it; `install` then hands them
 * over. A timer repeats the lookup when the answer expires or after a failure, and at most one job
 * runs at a time, tracked by `_job`.
 */
#include "status/domains/domain.h"
#include "capacity/settings.h"
#include "capacity/stored.h"
#include "config/email.h"
#include "config/file.h"
#include "config/resolver.h"
#include "database/snapshot.h"
#include "email/handler.h"
#include "email/message.h"
#include "foundation/event/loop.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "local/dns.h"
#include "local/remoteips.h"
#include "status/base/tag.h"
#include "status/base/tags.h"
#include "status/counters/context.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domaingroups.h"
#include "status/domains/owner.h"
#include "status/domains/waiter.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace Status
{

namespace
{

/// Which of several failures a domain keeps: the lowest rank, the earliest on equal ranks.
int severity(Norvander::Dns::Error error)
{
    switch (error)
    {
    case Norvander::Dns::Error::NoError:
        return 0;
    case Norvander::Dns::Error::ServerFailure:
    case Norvander::Dns::Error::Timeout:
    case Norvander::Dns::Error::TemporaryFailure:
    case Norvander::Dns::Error::SystemError:
        return 1;
    case Norvander::Dns::Error::NoData:
        return 2;
    case Norvander::Dns::Error::NxDomain:
        return 3;
    default:
        return 4;
    }
}

Local::RemoteIps overrides(const Local::DNS *dns, const Norvander::Dns::Hostname &name)
{
    Local::RemoteIps result;
    // Without local DNS settings there are no overrides; a name with several entries yields all
    // their addresses.
    if (dns == nullptr) return result;
    auto [begin, end] = dns->entries().equal_range(name);
    for (auto it = begin; it != end; ++it)
        result.push_back(it->second);
    return result;
}

/// An address literal ("[192.0.2.1]", "[IPv6:2001:db8::1]"): no host name can be written so.
bool bracketed(const Norvander::Dns::Hostname &name)
{
    const char *text = name.ascii();
    size_t size = text == nullptr ? 0 : strlen(text);
    // The size test keeps a lone "[" out and guarantees that `literalAddress` can take two
    // characters off the length.
    return size >= 2 && text[0] == '[' && text[size - 1] == ']';
}

/// The address of an address literal, which names its one mail server itself; nothing for a literal that holds
/// no address of the family it says.
Local::RemoteIps literalAddress(const Norvander::Dns::Hostname &name)
{
    const char *text = name.ascii();
    std::string inside(text + 1, strlen(text) - 2);
    bool six = inside.size() > 5 && strncasecmp(inside.c_str(), "ipv6:", 5) == 0;
    try
    {
        Norvander::Dns::IpAddress address(inside.c_str() + (six ? 5 : 0), false);
        // The prefix and the address must agree: "[IPv6:2001:db8::1]" passes, while
        // "[2001:db8::1]" parses as version 6 without the prefix and is turned down.
        if (address.version() != (six ? 6 : 4)) return {};
        return {address};
    }
    catch (const std::exception &)
    {
        return {};
    }
}

} // namespace

Domain::Domain(DomainRoot *root, Norvander::Dns::Hostname name, bool smarthost)
    : _root(root), _context(root->context()), _name(std::move(name)), _used(_context->loop()->now()),
      _timer(nullptr, 3600, 3600, this), _parking(_context->connection(), root->handler(),
                                                  std::string("to:") + (_name.utf8() == nullptr ? "" : _name.utf8())),
      _smarthost(smarthost)
{
    const auto &snapshot = _context->snapshot();
    if (snapshot != nullptr && snapshot->capacities() != nullptr) refresh(*snapshot->capacities());
    // An address literal is its own destination: delivered to that address as an override is, never looked up; one
    // without a usable address has no destination at all.
    _literal = bracketed(_name);
    Local::RemoteIps ips =
        _literal ? literalAddress(_name) : overrides(snapshot == nullptr ? nullptr : snapshot->dns().get(), _name);
    // Installing a group for the error gives messages a place to go at once, instead of leaving
    // them to wait for a lookup that is not made for a literal.
    if (_literal && ips.empty())
        install(root->domaingroups().get(_name, Norvander::Dns::Error::NoData));
    else if (!ips.empty())
    {
        // A literal does not count as an override, since an override can be withdrawn and then
        // gives way to a lookup.
        _override = !_literal;
        settle(ips, _override);
    }
    else
        resolve();
    _timer.start(_context->loop()->loop());
}

Domain::~Domain()
{
    // a late answer is counted by the resolver's front end and then dropped
    if (_job != nullptr) _job->forget();
    if (_group != nullptr) _group->remove(this, true);
    for (Waiter *waiter : _waiters)
        delete waiter;
}

void Domain::add(const std::shared_ptr<Email::Message> &message, Intake stage)
{
    _used = _context->loop()->now();
    // When `take` returns false it has dealt with the message itself, so there is nothing left to
    // do here.
    if (take(message)) _group->add(Email::Deliverable(message, this), stage);
}

void Domain::requeue(const std::shared_ptr<Email::Message> &message, bool process)
{
    if (take(message)) _group->requeue(Email::Deliverable(message, this), process);
}

// Returns true only when there is a group to pass the message to; otherwise the message has been
// let go, parked or put on the waiting list.
bool Domain::take(const std::shared_ptr<Email::Message> &message)
{
    // its channel is gone and the broker gives it out again: let go of it, neither sent nor moved
    if (message->origin().gone()) return false;
    if (_group != nullptr) return true;
    // With a limit of 50 the 51st waiting message is parked; a limit of 0 lets the list grow
    // without bound.
    if (_limit != 0 && waiting().size() >= _limit)
        message->park(&_parking);
    else
    {
        if (_waiting == nullptr) _waiting = std::make_unique<std::deque<Email::Deliverable>>();
        _waiting->emplace_back(message, this);
    }
    return false;
}

const std::deque<Email::Deliverable> &Domain::waiting() const
{
    static const std::deque<Email::Deliverable> none;
    return _waiting != nullptr ? *_waiting : none;
}

size_t Domain::queue(const std::function<void(const Tag &tag, unsigned long count)> &callback) const
{
    for (const Email::Deliverable &deliverable : waiting())
        for (const Tag &tag : Tags(deliverable.tags()))
            callback(tag, 1);
    // Counts messages, not tags: one message with two tags calls back twice but adds 1 here.
    return waiting().size();
}

size_t Domain::queue(const Tag &tag) const
{
    const auto &list = waiting();
    return std::count_if(list.begin(), list.end(),
                         [&tag](const Email::Deliverable &deliverable)
                         {
                             Tags tags(deliverable.tags());
                             return std::find(tags.begin(), tags.end(), tag) != tags.end();
                         });
}

void Domain::release(bool all)
{
    (void)all;
    // Destroying the list also destroys its deliverables, and each one detaches from this domain
    // as it goes.
    _waiting.reset();
}

void Domain::release(const Tag &tag)
{
    if (_waiting == nullptr) return;
    std::erase_if(*_waiting,
                  [&tag](const Email::Deliverable &deliverable)
                  {
                      Tags tags(deliverable.tags());
                      return std::find(tags.begin(), tags.end(), tag) != tags.end();
                  });
    if (_waiting->empty()) _waiting.reset();
}

bool Domain::used() const
{
    if (deliverables() != 0 || _named || _job != nullptr) return true;
    // An otherwise idle domain stays in use for 90 seconds after it was made or last given a
    // message through `add`.
    if (_used + 90 > _context->loop()->now()) return true;
    return _group != nullptr && _group->queue().total() > 0;
}

// Seconds until the next lookup. With no minimum configured, an answer that expires in 10 seconds,
// or already has, gives 60, one with 600 seconds left gives 600 and one with 7200 gives 3600.
double Domain::ttl(double expire) const
{
    double delay = expire - _context->loop()->now();
    if (delay >= 3600) return 3600;
    uint32_t configured = _context->config().resolver().minTtl();
    double minimum = configured == 0 ? 60 : configured;
    return std::max(delay, minimum);
}

// Joins the domain to its group, then hands on whatever waited for it. The order matters: `_group`
// is set first, so that `take` passes new messages through while the old ones are handed over.
void Domain::install(DomainGroup *group)
{
    if (group == _group) return;
    if (_group != nullptr) _group->remove(this, false);
    _group = group;
    _group->add(this);
    // The list is moved out before the loop, so nothing that `add` sets off can change it while it
    // is walked.
    if (auto waiting = std::move(_waiting); waiting != nullptr)
        for (const Email::Deliverable &deliverable : *waiting)
            _group->add(deliverable, Intake::Route);
    _parking.flush();
    std::vector<Waiter *> waiters;
    // Swapped out first, so a waiter that registers during a callback lands in the fresh list; the
    // ones called here are no longer the destructor's to delete.
    waiters.swap(_waiters);
    for (Waiter *waiter : waiters)
        waiter->onResolved(_name, group);
}

// Drops the addresses that are this server itself, so that mail does not loop back; of two
// addresses with one its own, the other is used. A smarthost is exempt and keeps them all.
void Domain::settle(const Local::RemoteIps &ips, bool chosen)
{
    Local::RemoteIps kept;
    for (const Norvander::Dns::IpAddress &address : ips)
        if (_smarthost || !_root->itself(address, chosen)) kept.push_back(address);
    if (kept.empty()) return refuse(Refusal::itself);
    _refusal = Refusal::none;
    install(_root->domaingroups().get(_name, kept));
}

void Domain::refuse(Refusal refusal)
{
    _job = nullptr;
    _refusal = refusal;
    // an answer, not a failure: the addresses known from before are not used any more either
    install(_root->domaingroups().get(_name, Norvander::Dns::Error::NoData));
}

void Domain::fail(Norvander::Dns::Error error)
{
    _job = nullptr;
    _refusal = Refusal::none;
    int code = static_cast<int>(error);
    _timer.stop();
    // Error codes 1 to 3 are tried again after 30 seconds, the others after 120.
    _timer.set(code >= 1 && code <= 3 ? 30 : 120, 3600);
    _timer.start(_context->loop()->loop());
    // A failed refresh does not displace addresses that are already known: delivery goes on with
    // them until a later lookup answers.
    if (_group != nullptr && _group->ips().size() > 0) return;
    install(_root->domaingroups().get(_name, error));
}

// Each value comes from the domain's own setting, else the global one, else a default. A negative
// value means not set: own -1 with global 200 gives a limit of 200, while own 0 is a real choice
// and gives no limit.
void Domain::refresh(const Capacity::Settings &settings)
{
    const Capacity::Stored *own = nullptr;
    if (auto it = settings.domains.find(_name); it != settings.domains.end()) own = it->second;
    const Capacity::Setting *fallback = settings.global;

    _limit = 50;
    if (own != nullptr && own->maxqueue.value() >= 0)
        _limit = static_cast<uint64_t>(own->maxqueue.value());
    else if (fallback != nullptr && fallback->maxqueue.value() >= 0)
        _limit = static_cast<uint64_t>(fallback->maxqueue.value());

    int flag = own == nullptr ? -1 : own->connection.flags.value({Capacity::Flags::RETRY_BIND_ERRORS});
    // The flag has three states, so an own setting of 0 switches it off even where the global one
    // is 1.
    if (flag < 0 && fallback != nullptr) flag = fallback->connection.flags.value({Capacity::Flags::RETRY_BIND_ERRORS});
    _retryBindErrors = flag > 0;

    trim();
}

void Domain::trim()
{
    // Passing this test also proves that `_waiting` is not null, as an absent list has size 0.
    if (_limit == 0 || waiting().size() <= _limit) return;
    // the newest go first, so the oldest keep their places in the list
    std::vector<Email::Deliverable> excess(std::make_move_iterator(_waiting->begin() + static_cast<long>(_limit)),
                                           std::make_move_iterator(_waiting->end()));
    // The moved-from entries name no domain any more, so cutting them off detaches nothing;
    // `excess` now holds their counts. With a limit of 50 and 53 waiting, numbers 53, 52 and 51
    // are parked in that order.
    _waiting->resize(_limit);
    for (auto it = excess.rbegin(); it != excess.rend(); ++it)
        it->message()->park(&_parking);
}

void Domain::refresh(const Local::DNS &dns)
{
    if (_smarthost || _literal) return;
    Local::RemoteIps ips = overrides(&dns, _name);
    if (!ips.empty())
    {
        _override = true;
        return settle(ips, true);
    }
    if (!_override) return;
    // Cleared before the call, because `onExpired` does nothing while an override is in force.
    _override = false;
    onExpired();
}

const Norvander::Dns::Hostname &Domain::ipname(const Norvander::Dns::IpAddress &address) const
{
    auto it = _names.find(address);
    // An address that did not come from a lookup, such as an override, goes by the domain's own
    // name.
    return it == _names.end() ? _name : it->second;
}

void Domain::onResolved(Identifier::MX &&mx, Identifier::Ips &&ips)
{
    // The job is over: clearing the pointer lets the next expiry start a new one and keeps the
    // destructor from calling it.
    _job = nullptr;
    _refusal = Refusal::none;
    _names.clear();
    for (const Identifier::ExpirableIp &ip : ips)
        _names.emplace(ip.address, ip.host);
    _mx = std::move(mx);
    _ips = std::move(ips);
    _timer.stop();
    _timer.set(ttl(_ips.expire()), 3600);
    _timer.start(_context->loop()->loop());
    install(_root->domaingroups().get(_name, _mx, _ips));
}

void Domain::onError(std::vector<DomainJob::Error> &&errors)
{
    // the job reports at least one error when it found no address
    const DomainJob::Error *kept = nullptr;
    // Temporary failures win over definite ones: NxDomain from one host and a timeout from another
    // give the timeout, since a later try may still find an address.
    for (const DomainJob::Error &error : errors)
        if (kept == nullptr || severity(error.code) < severity(kept->code)) kept = &error;
    Norvander::Dns::Error code = kept == nullptr ? Norvander::Dns::Error::NoData : kept->code;
    // NxDomain and errors outside the ranking are passed on as NoData.
    if (code == Norvander::Dns::Error::NxDomain || severity(code) == 4) code = Norvander::Dns::Error::NoData;
    fail(code);
}

void Domain::onError(const char *name, Norvander::Dns::Error error, const char *message)
{
    (void)name;
    (void)message;
    fail(error);
}

void Domain::onRefused(Refusal refusal)
{
    // The retry is set here and not in `refuse`, which `settle` also calls for overrides and
    // literals, where no lookup is to be repeated.
    _timer.stop();
    _timer.set(120, 3600);
    _timer.start(_context->loop()->loop());
    refuse(refusal);
}

bool Domain::usable(const Norvander::Dns::IpAddress &address) const
{
    // The same rule as in `settle`, for addresses that were looked up and not chosen by a setting.
    return _smarthost || !_root->itself(address, false);
}

size_t Domain::exchangers() const
{
    return static_cast<size_t>(_context->config().email().maxDestinations());
}

void Domain::onExpired()
{
    // A second job would overwrite the pointer to the running one, and the destructor could then
    // no longer tell the first to forget this domain.
    if (_job != nullptr || _override || _literal) return;
    resolve();
}

void Domain::resolve()
{
    try
    {
        _job = new DomainJob(_context->loop(), _context->dns(), _name.ascii() == nullptr ? "" : _name.ascii(),
                             _smarthost, this);
    }
    catch (const std::exception &error)
    {
        // No callback will come from a job that was never built, so the domain stays as it is and
        // the timer's next expiry tries again.
        _job = nullptr;
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
            << "Failed to construct new domain lookup job for " << (_name.utf8() == nullptr ? "" : _name.utf8()) << ": "
            << error.what() << std::endl;
    }
}

} // namespace Status
