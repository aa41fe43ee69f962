/*
 * Decides whether a message may still be delivered to this group, and answers questions about the
 * domains that share it. A message past its deadline or out of attempts gets a final result here;
 * one not yet validated goes to a worker first, and the rest proceed at once. The group's name and
 * smarthost flag are derived from its member domains on each call, so they follow the membership.
 */
#include "status/domaingroup.h"

#include "email/handler.h"
#include "email/message.h"
#include "responses/settings.h"
#include "result/error.h"
#include "status/base/tags.h"
#include "status/deliverable.h"
#include "status/domain.h"
#include "status/mta.h"
#include "status/mtainfo.h"
#include "status/root.h"
#include "status/validator.h"

#include <cstdint>
#include <strings.h>

namespace Status
{

namespace
{

bool blank(const Norvander::Dns::Hostname &name)
{
    return name.ascii() == nullptr || *name.ascii() == '\0';
}

} // namespace

void DomainGroup::add(const Email::Deliverable &deliverable, bool proceed)
{
    const auto &message = deliverable.message();
    Result::Internal code = Result::Internal::Expired;
    // The deadline is tested first, so a message that is both late and out of attempts is reported
    // as expired.
    bool stopped = message->consumed > message->deadline;
    if (!stopped)
    {
        auto limit = static_cast<uint64_t>(message->attemptlimit());
        // A limit of 0 means no limit. With a limit of 3, a message at attempt 3 goes on and one
        // at attempt 4 stops.
        stopped = limit != 0 && limit < static_cast<uint64_t>(message->results.attempt());
        code = Result::Internal::AttemptsExhausted;
    }
    if (stopped)
    {
        // This counter takes both kinds of stop, exhausted attempts as well as missed deadlines.
        _expired.increment(Tags(deliverable), 1);
        const Mta *mta = message->mta(_root);
        Result::Untried untried(Result::State::Process, code, _root->loop()->now(), true);
        if (message->append(mta == nullptr ? nullptr : mta->info(), untried) == 0) message->republish();
        return;
    }
    if (message->validated()) return this->proceed(deliverable, proceed);
    // the validator belongs to the worker from here, and gives the message back through `proceed`
    message->handler->onJob(new Validator(_root, this, deliverable, proceed));
}

const Norvander::Dns::Hostname &DomainGroup::name() const
{
    // Static because the name is returned by reference, and a local would be gone by then.
    static const Norvander::Dns::Hostname empty;
    // a name that a setting names is the one the operator knows the destination by
    for (const auto *domain : _domains)
        if (domain->named() && !blank(domain->name())) return domain->name();
    for (const auto *domain : _domains)
        if (!blank(domain->name())) return domain->name();
    for (const auto &alias : _names)
        if (!blank(alias)) return alias;
    return empty;
}

bool DomainGroup::smarthost(const Norvander::Dns::Hostname &name) const
{
    // Names compare without regard to case, and the first match decides; an unknown or blank name
    // is no smarthost.
    for (const auto *domain : _domains)
        if (!blank(domain->name()) && !blank(name) && strcasecmp(domain->name().ascii(), name.ascii()) == 0)
            return domain->smarthost();
    return false;
}

size_t DomainGroup::domains(const std::function<void(const Domain *domain)> &callback) const
{
    for (const auto *domain : _domains)
        callback(domain);
    return _domains.size();
}

void DomainGroup::refresh(const Responses::Settings &settings)
{
    _patterns.refresh(settings);
}

} // namespace Status
