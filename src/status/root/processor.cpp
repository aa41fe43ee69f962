/*
 * Decides what happens now to one message of a domain: it is parked, given a result, handed to a
 * connection or its queue, republished, or left waiting. Root::decide works out the greylisting
 * preference and builds a Processor, whose constructor runs the whole decision. Pauses, refusals
 * and DNS errors come first, then the walk over sending MTAs, their pairs with the domain group,
 * and the remote IPs of each pair. The walk only collects counters, a pause, a forced error and
 * the best score; finalize acts on them once. A nonzero _results means the message is settled,
 * which stops the walk and must keep finalize from running.
 */
#include "status/root/processor.h"

#include "capacity/setting.h"
#include "config/email.h"
#include "config/file.h"
#include "dns/ipaddress.h"
#include "email/ips.h"
#include "email/message.h"
#include "email/security.h"
#include "foundation/event/loop.h"
#include "foundation/json/value.h"
#include "rabbitmq/temporary.h"
#include "responses/matches.h"
#include "result/error.h"
#include "result/extended.h"
#include "result/failure.h"
#include "status/base/deliverable.h"
#include "status/base/tags.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/ip.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtaip.h"
#include "status/mtas/mtas.h"
#include "status/pipes/pipe.h"
#include "status/pipes/pipes.h"
#include "status/pools/pool.h"
#include "status/pools/pooldomaingroup.h"
#include "status/pools/pools.h"
#include "status/queues/errors.h"
#include "status/queues/owner.h"
#include "status/root/root.h"
#include "status/security/security.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace Status
{

namespace
{

/// The first forced error of the object that applies to the message: an untagged one when the object has any
/// (a null first entry stands for none), else the first by tag text among the message's tags.
const Error *applicable(const Errors &errors, const Tags &tags)
{
    // As soon as the object has an untagged entry the tagged ones are not looked at, even when
    // that first entry is null.
    if (!errors.untagged().empty()) return errors.untagged().front();
    for (const auto &[tag, error] : errors.tagged())
        if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return error;
    return nullptr;
}

// Searches several objects in argument order and keeps the first error found, so the order of the
// arguments is the precedence. The fold runs left to right and asks no further object once found
// is set.
template <typename... Objects> const Error *applicable(const Tags &tags, const Objects &...objects)
{
    const Error *found = nullptr;
    ((found = found != nullptr ? found : applicable(objects.errors(), tags)), ...);
    return found;
}

/// A forced error with a 4xx code only delays the message; any other code, and one that is no number, fails it.
bool temporary(const Norvander::JSON::Value &code)
{
    int64_t number = 0;
    switch (code.type())
    {
    case fjson_type_int:
    case fjson_type_double:
        number = code.numeric();
        break;
    case fjson_type_string:
        // Parsing stops at the first character that is no digit: "451 busy" gives 451 and is
        // temporary, "4.5.1" gives 4 and is fatal, and text without leading digits gives 0, which
        // is fatal too.
        number = std::strtoll(code.c_str(), nullptr, 10);
        break;
    default:
        return false;
    }
    return number >= 400 && number <= 499;
}

// The any-address of either family stands for "no preference" in the message's greylisting data;
// decide relies on this before it looks an address up.
bool unspecified(const Norvander::Dns::IpAddress &address)
{
    static const Norvander::Dns::IpAddress any4("0.0.0.0"), any6("::");
    return address == any4 || address == any6;
}

} // namespace

Processor::Processor(Root *root, const Email::Deliverable &deliverable, const Greylisted &greylisted)
{
    Tags tags(deliverable.tags());
    const Destination *domain = deliverable.domain();
    DomainGroup *group = domain != nullptr ? domain->group() : nullptr;
    // The root's pause is asked before the group is needed, because group may still be null here.
    // A parked message skips every check below, and finalize then parks it without touching the
    // domain.
    bool parked = install(root->parking(tags), true);
    // Only a domain that joined a group has its messages queued; one that left since has no routes now.
    if (!parked && group == nullptr) return;
    if (!parked) parked = install(group->parking(tags), true);
    if (!parked)
    {
        if (!checkrefusal(root, deliverable, tags) || !checkdns(root, group, deliverable, tags)) return;
        const auto &message = deliverable.message();
        // the remote addresses of the current attempt so far, each once
        std::vector<Norvander::Dns::IpAddress> remotes;
        for (const auto &[local, remote] : message->results.attempts().list())
            remotes.push_back(remote);
        // std::unique drops only neighbouring duplicates, so the list has to be sorted first: A,
        // B, A becomes A, A, B and counts as 2.
        std::sort(remotes.begin(), remotes.end());
        _reached = static_cast<size_t>(std::unique(remotes.begin(), remotes.end()) - remotes.begin());
        _bound = static_cast<size_t>(root->config().email().maxDestinations());
        bool handed;
        if (!message->ips.empty())
            handed = check(root, message->ips, deliverable, tags, greylisted);
        else if (const char *name = message->pool(); name != nullptr)
            handed = check(root, root->pool(name), deliverable, tags, greylisted);
        else
            handed = check(root, root->pools().get(), deliverable, tags, greylisted);
        // True means that a check has already recorded a result, and finalize would add a second
        // outcome. False leaves the pause, forced error or best candidate for finalize to act on.
        if (handed) return;
    }
    finalize(root, deliverable, tags);
}

// Returns true when the domain accepts mail. Otherwise it appends a fatal DNS result itself and
// returns false, so the constructor ends without finalize. The caller has made sure that the
// domain and its group exist.
bool Processor::checkrefusal(Root *root, const Email::Deliverable &deliverable, const Tags &tags)
{
    const Destination *domain = deliverable.domain();
    Destination::Refusal refusal = domain->refusal();
    if (refusal == Destination::Refusal::none) return true;
    // A name without a UTF-8 form becomes an empty string, since appending a null pointer to a
    // std::string is undefined.
    const char *name = domain->name().utf8() == nullptr ? "" : domain->name().utf8();
    bool null = refusal == Destination::Refusal::nullmx;
    std::string text = null ? std::string("Domain ") + name + " accepts no mail (null MX)"
                            : std::string("mail for ") + name + " loops back to myself";
    Result::Untried result(Result::State::Dns, Result::Type::Error, root->loop()->now(),
                           Result::Extended(null ? "5.1.10" : "5.4.6", text.c_str(), text.size()), true);
    const auto &message = deliverable.message();
    const Mta *mta = root->mtas().get(*message);
    message->append(mta != nullptr ? mta->info() : nullptr, result);
    ++_results;
    domain->group()->noips().increment(tags, 1);
    return false;
}

bool Processor::checkdns(Root *root, DomainGroup *group, const Email::Deliverable &deliverable, const Tags &tags)
{
    using Norvander::Dns::Error;
    Result::Internal code;
    bool fatal = false;
    // The lookup error is judged before the address list, so a group with one of these four errors
    // gets a result even if it still holds addresses. Only a missing domain is fatal among them;
    // the other three let the message try again.
    switch (group->error())
    {
    case Error::NxDomain:
        code = Result::Internal::LookupNoDomain;
        fatal = true;
        break;
    case Error::TemporaryFailure:
        code = Result::Internal::LookupTemporary;
        break;
    case Error::ServerFailure:
        code = Result::Internal::LookupServfail;
        break;
    case Error::Timeout:
        code = Result::Internal::LookupTimeout;
        break;
    default:
        // Any other state, including no error at all, is decided by the addresses: with at least
        // one the walk may start, with none the message fails for good.
        if (!group->ips().empty()) return true;
        code = Result::Internal::LookupNoAddress;
        fatal = true;
    }
    report(root, deliverable, tags, Result::State::Dns, code, fatal);
    group->noips().increment(tags, 1);
    return false;
}

// Tries the sending addresses named by the message, in their listed order. Returns true once the
// message has a result, and false when finalize has to decide from what was collected.
bool Processor::check(Root *root, const Email::Ips &ips, const Email::Deliverable &deliverable, const Tags &tags,
                      const Greylisted &greylisted)
{
    DomainGroup *group = deliverable.domain()->group();
    // The greylisted attempt's MTA binds only when the message may still use it.
    bool restricted = greylisted.mta != nullptr && ips.contains(greylisted.mta->address());
    // The fallback for every MTA below, with the group before the root. An error of the MTA or its
    // pool goes before it, and one of the pair or its pool pair goes before them all.
    const Error *base = applicable(tags, *group, *root);
    double now = root->loop()->now();
    for (size_t index = 0; index < ips.size(); ++index)
    {
        Mta *mta = root->mtas().get(ips[index]);
        if (mta == nullptr || (restricted && mta != greylisted.mta) || !mta->usable(deliverable, false)) continue;
        Pool *pool = mta->pool();
        // The first pause found among pool, pool pair and MTA rules this MTA out. While no MTA is
        // usable each further pause replaces the one before, so with two paused MTAs the message
        // is parked where the second one says.
        if (install(pool->parking(tags), true) || install(pool->domaingroup(group)->parking(tags), true) ||
            install(mta->parking(tags), true))
            continue;
        // A usable MTA outweighs the pauses of those before it.
        if (_usable++ == 0) _parking = nullptr;
        const Error *error = applicable(tags, *mta, *pool);
        if (check(root, now, mta->domaingroup(group, true), error != nullptr ? error : base, deliverable, tags,
                  greylisted))
            return true;
    }
    // Reached without a result. Only when no MTA was usable and none was paused is there no source
    // address at all; otherwise a pause or the collected candidates still have to be handled by
    // finalize.
    if (_usable != 0 || _parking != nullptr) return false;
    group->noips().increment(tags, 1);
    return report(root, deliverable, tags, Result::State::Bind, Result::Internal::NoSourceIp,
                  !group->retryBindErrors());
}

// Tries the MTAs of a pool, with the same return value as the overload for an address list. A null
// pool gives a bind failure at once, fatal unless the group retries bind errors.
bool Processor::check(Root *root, Pool *pool, const Email::Deliverable &deliverable, const Tags &tags,
                      const Greylisted &greylisted)
{
    DomainGroup *group = deliverable.domain()->group();
    if (pool == nullptr)
        return report(root, deliverable, tags, Result::State::Bind, Result::Internal::NoPool,
                      !group->retryBindErrors());
    if (install(pool->parking(tags), true) || install(pool->domaingroup(group)->parking(tags), true)) return false;
    const Error *base = applicable(tags, *group, *pool, *root);
    double now = root->loop()->now();
    pool->mtas(
        [&](Mta &mta)
        {
            // The callback cannot end the iteration of the pool, so each later call has to see for
            // itself that the message is already settled.
            if (_results != 0) return;
            // Unlike with an address list, the greylisted attempt's MTA always binds here: if it
            // is not in this pool or not usable, no other MTA steps in.
            if (greylisted.mta != nullptr && greylisted.mta != &mta) return;
            if (!mta.usable(deliverable, false) || install(mta.parking(tags), true)) return;
            // An MTA whose IP version the group does not support is left out before it counts as
            // usable, so it cannot clear a remembered pause.
            if (!group->supports(mta.address().version())) return;
            if (_usable++ == 0) _parking = nullptr;
            const Error *error = applicable(mta.errors(), tags);
            check(root, now, mta.domaingroup(group, true), error != nullptr ? error : base, deliverable, tags,
                  greylisted);
        });
    if (_results != 0) return true;
    if (_usable != 0 || _parking != nullptr) return false;
    group->noips().increment(tags, 1);
    return report(root, deliverable, tags, Result::State::Bind, Result::Internal::NoSourceIp,
                  !group->retryBindErrors());
}

bool Processor::check(Root *root, double now, MtaDomainGroup *pair, const Error *error,
                      const Email::Deliverable &deliverable, const Tags &tags, const Greylisted &greylisted)
{
    // Pauses of pairs are counted apart from those of MTAs, through _open. The message is parked
    // for a pair only if no usable MTA has an unpaused pair; the first open pair clears the pause
    // remembered so far.
    if (install(pair->parking(tags), false)) return false;
    if (_open++ == 0) _parking = nullptr;
    const Error *own = applicable(tags, *pair, *pair->pooldomaingroup());
    // A forced error takes just this pair out of the walk. The message gets the error only if no
    // other pair can take it, which finalize finds out.
    if (install(pair, own != nullptr ? own : error)) return false;
    // Every remote IP of the pair is judged against the same figures of the pair.
    CachedSender sender(*pair);
    for (const auto &[priority, mtaip] : pair->ips())
    {
        if (_results != 0) break;
        if (greylisted.ip != nullptr && greylisted.ip != mtaip->ip()) continue;
        check(root, now, pair, priority, mtaip, deliverable, tags, sender);
    }
    return _results != 0;
}

// Judges one remote IP as a route. Returns true only when a stored fatal failure has settled the
// message; a usable route is reported through _best and still returns false.
bool Processor::check(Root *root, double now, MtaDomainGroup *pair, int priority, MtaIp *mtaip,
                      const Email::Deliverable &deliverable, const Tags &tags, const Sender &sender)
{
    // Once a candidate of one priority was admitted, nothing behind it is looked at, even when it cannot serve.
    if (_prioritized && _priority < priority) return false;
    const Capacity::Setting &setting = sender.capacity();
    const auto &message = deliverable.message();
    // An attempt reaches no more remote addresses than the bound, so a domain cannot aim it at many.
    if (_reached >= _bound)
    {
        const auto &list = message->results.attempts().list();
        if (std::none_of(list.begin(), list.end(), [mtaip](const auto &pair) { return pair.second == mtaip->to(); }))
            return false;
    }
    bool tried = message->results.attempts().contains(mtaip->from(), mtaip->to());
    bool held = false;
    if (mtaip->offline(setting.connection))
    {
        const auto &failure = mtaip->offlineError();
        bool fallback = failure->fallback();
        if (failure->fatal() && !fallback)
        {
            if (tried) return false;
            // The server's stored answer fails the message as if it had been tried.
            mtaip->untriedErrors().increment(tags, 1);
            if (const auto &matches = mtaip->offlineMatches(); matches != nullptr)
            {
                Norvander::JSON::Value document = message->record.value();
                matches->apply(root->saver(), *failure, message->nextattempt, document);
            }
            message->append(mtaip->mta()->info(), *failure);
            ++_results;
            return true;
        }
        // A failure that allows fallback returns before the candidate is admitted, so the next
        // priority stays open. Any other failure that is not fatal keeps the server as a held
        // candidate.
        if (fallback) return false;
        held = true;
    }
    // This has to come before _admitted is raised: a route already tried in this attempt must not
    // hold back the priorities behind it. After a try at priority 10, priority 20 can be admitted.
    if (tried) return false;

    ++_admitted;
    _priority = priority;
    _prioritized = true;
    // The candidate already counts as admitted when TLS rules it out. That keeps less preferred
    // servers out and lets finalize tell a TLS failure from having no route left.
    if (!secure(now, setting.connection.security, mtaip->security(), deliverable.domain()->ipname(mtaip->to()),
                message->security))
        return false;
    ++_secure;
    // Admitted and secure, but offline for a while yet: it holds back the priorities behind it.
    if (held) return false;

    CalculatedScore score(setting, deliverable);
    score.nextAttempt = mtaip->nextAttempt(sender);
    const Capacity::Connection &connection = *score.connection;
    bool prefer = connection.flags.value({Capacity::Flags::PREFER_IDLE_CONNECTIONS}) == 1;
    if (now + connection.connection_maxidletime > score.nextAttempt)
    {
        for (Pipe *pipe : mtaip->pipes().pipes())
        {
            if (pipe->state() == Pipe::Status::idle)
            {
                double maxidle = pipe->connection().connection_maxidletime;
                // The idle connection must still be there when the next attempt is due; a limit of
                // 0 counts as 3600 seconds. With a pipe time of 1000 and a limit of 30, an attempt
                // due at 1030 may use it, one due at 1031 may not.
                if (score.nextAttempt > pipe->time() + (maxidle == 0.0 ? 3600.0 : maxidle)) continue;
                if (!pipe->usable(deliverable, connection, false)) continue;
                // The lowest key wins. Of two pipes with times 100 and 200 the first is taken
                // normally; with the flag the keys are -100 and -200, so the second is.
                double key = prefer ? -pipe->time() : pipe->time();
                if (score.level == Score::reuse && key > score.key) continue;
                score.level = Score::reuse;
                score.key = key;
                score.pipe = pipe;
            }
            else if (score.level != Score::reuse)
                score.busy(pipe->handed(), pipe->queue());
        }
    }
    if (score.level == Score::reuse)
        score.time = score.nextAttempt;
    else if (uint64_t free = score.free(); free != 0)
    {
        score.level = Score::queue;
        score.time = score.nextAttempt;
        score.key = prefer ? -static_cast<double>(free) : static_cast<double>(free);
    }
    // A new connection counts only without an idle one or a free place, so its limits are asked only then.
    else if (mtaip->mayConnect(setting) && sender.mayConnect())
    {
        score.level = Score::connect;
        score.nextConnect = std::max(mtaip->nextConnect(sender), score.nextAttempt);
        score.time = score.nextConnect;
        score.key = static_cast<double>(mtaip->connects().all().value());
    }
    // Without a score the candidate has still been counted as admitted and secure, which is what
    // makes finalize leave the message waiting instead of failing it.
    if (score.level != Score::none) install(score, pair, mtaip);
    return false;
}

// Combines the policy of the route with the demand of the message; the stricter one decides.
// _possible is raised even if the candidate is then refused, because finalize picks its error code
// by it.
bool Processor::secure(double now, const Capacity::Security &policy, const Security &security,
                       const Norvander::Dns::Hostname &host, const Email::Security &demand)
{
    bool possible = security.possible(now);
    if (possible) ++_possible;
    bool lenient = demand.level() <= Email::Security::Opportunistic;
    // Plain text is acceptable only if neither side asks for more than opportunistic TLS. From
    // here on a server that cannot do TLS now is refused.
    if (policy.value() <= Capacity::Security::opportunistic && lenient) return true;
    if (!possible) return false;
    // "required" takes TLS whatever the certificate, as "always" does
    if (policy.value() != Capacity::Security::verified && demand.level() != Email::Security::Verified) return true;
    // A name not seen encrypted yet (or long ago) gets its chance; one seen with a weak cipher or a certificate
    // that does not fit is refused.
    return security.known(host, now) != Security::Known::insecure;
}

// Returns whether there is a pause, and remembers it only while no candidate of that level is
// available: _usable counts MTAs, _open counts pairs.
bool Processor::install(RabbitMQ::Temporary *parking, bool mtas)
{
    if (parking == nullptr) return false;
    if ((mtas ? _usable : _open) == 0) _parking = parking;
    return true;
}

// Keeps the first forced error with its pair, since both the result and the counters in finalize
// need the two together. True tells the caller to skip the pair, also when an earlier error was
// kept.
bool Processor::install(MtaDomainGroup *pair, const Error *error)
{
    if (error == nullptr) return false;
    if (_error == nullptr)
    {
        _error = error;
        _errorGroup = pair;
    }
    return true;
}

void Processor::install(const Score &score, MtaDomainGroup *pair, MtaIp *mtaip)
{
    if (!_best.yields(score)) return;
    _best = score;
    _group = pair;
    _mtaip = mtaip;
}

// Carries out the outcome in a fixed order: pause, best route, forced error, waiting or TLS
// failure, and last a new attempt or the end of the attempts. Each step is reached only if those
// before it did not apply.
void Processor::finalize(Root *root, const Email::Deliverable &deliverable, const Tags &tags)
{
    const auto &message = deliverable.message();
    if (_parking != nullptr) return message->park(_parking);

    bool handed = false;
    switch (_best.level)
    {
    case Score::connect:
        handed = _mtaip->connect(_group, deliverable, tags, _best.time);
        break;
    case Score::reuse:
        handed = _mtaip->reuse(_best.pipe, deliverable, tags, _best.time);
        break;
    case Score::queue:
        // The minimum is raised to 0 before the cast, because a negative value would turn into a
        // huge unsigned number.
        handed = _mtaip->pipes().enqueue(
            deliverable,
            static_cast<unsigned long>(std::max(0, _group->capacity().connection.connection_minmessages.value())));
        break;
    default:
        break;
    }
    // Connecting, reusing or queueing can still decline the message; it then goes on below as if
    // no route had been found.
    if (handed) return;

    double now = root->loop()->now();
    if (_error != nullptr)
    {
        ++_error->hits;
        // A forced code 451 delays the message and counts as forced greylisting, while 550 fails
        // it and counts as a forced error.
        bool fatal = !temporary(_error->code);
        Result::Untried result(Result::State::Process, Result::Type::Error, now, _error->code, _error->extended,
                               _error->description, _error->local, fatal);
        (fatal ? _errorGroup->forcedErrors() : _errorGroup->forcedGreylisted()).increment(tags, 1);
        message->append(_errorGroup->mta()->info(), result);
        ++_results;
        return;
    }

    if (_admitted != 0)
    {
        // A secure candidate without room now: the message waits in its queue.
        if (_secure != 0) return;
        deliverable.domain()->group()->notsecure().increment(tags, 1);
        report(root, deliverable, tags, Result::State::Process,
               _possible != 0 ? Result::Internal::StarttlsInsecure : Result::Internal::StarttlsUnsupported, true);
        return;
    }

    // Every route was tried during this attempt, or there was none: the next attempt may do better, unless the
    // attempts are used up. The limit is read as the message record reads it when it retries.
    auto limit = static_cast<uint64_t>(message->attemptlimit());
    // A limit of 0 means no limit. With a limit of 3 the message is republished while attempt() is
    // below 3 and fails once it is 3.
    if (limit == 0 || static_cast<uint64_t>(message->results.attempt()) < limit)
    {
        message->republish();
        // No result is appended here, but the message has left this queue, so it has to count as
        // settled as well.
        ++_results;
        return;
    }
    report(root, deliverable, tags, Result::State::Process, Result::Internal::AttemptsExhausted, true);
}

// Appends an untried result under the message's sending MTA, or under none if there is no such
// MTA. It always returns true, so that a check can pass it on as "settled".
bool Processor::report(Root *root, const Email::Deliverable &deliverable, const Tags &tags, Result::State state,
                       Result::Internal code, bool fatal)
{
    (void)tags;
    const auto &message = deliverable.message();
    Result::Untried result(state, code, root->loop()->now(), fatal);
    const Mta *mta = root->mtas().get(*message);
    message->append(mta != nullptr ? mta->info() : nullptr, result);
    ++_results;
    return true;
}

bool Root::decide(const Email::Deliverable &deliverable, const QueueGroup &group)
{
    const auto &message = deliverable.message();
    // A greylisted message goes back over the addresses of the attempt that was greylisted, while they exist.
    Greylisted greylisted;
    const auto &from = message->preferences.from();
    // A message that lists its own addresses keeps the preference only if the earlier local
    // address is among them. A null MTA or remote IP puts no restriction on the walk.
    if (!unspecified(from) && (message->ips.empty() || message->ips.contains(from))) greylisted.mta = mtas().get(from);
    const auto &to = message->preferences.to();
    if (!unspecified(to)) greylisted.ip = group.remote(to);
    return Processor(this, deliverable, greylisted).successful();
}

} // namespace Status
