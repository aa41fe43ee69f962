#include "status/queues/validator.h"

#include "email/handler.h"
#include "email/message.h"
#include "foundation/event/loop.h"
#include "result/error.h"
#include "status/base/tags.h"
#include "status/domains/domaingroup.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtas.h"
#include "status/root/root.h"
#include "threads/context.h"

namespace Status
{

Validator::Validator(Root *root, DomainGroup *group, const Email::Deliverable &deliverable, Intake stage)
    : _group(group), _deliverable(deliverable), _stage(stage)
{
    // searched here on the main loop: the worker must not walk the sending MTAs
    if (const Mta *mta = root->mtas().get(*deliverable.message()); mta != nullptr) _mta = mta->info();
    _group->startValidation();
}

void Validator::process(Threads::Context *context)
{
    // owns itself and reports to exactly one of the three outcomes below, on this worker
    new Email::Loader(context, _deliverable.message(), this);
}

void Validator::onSuccess(const Email::Loader *loader)
{
    loader->context()->report(this);
}

void Validator::onFailure(const Email::Loader *loader, Result::State state, Result::Internal code, const char *)
{
    _valid = false;
    Threads::Context *context = loader->context();
    // fatal: the message ends here, on the failure queue or through a delivery report
    Result::Untried untried(state, code, context->loop()->now(), true);
    _deliverable.message()->append(_mta, untried);
    context->report(this);
}

void Validator::onReschedule(const Email::Loader *loader, long seconds)
{
    _valid = false;
    _deliverable.message()->reschedule(seconds);
    loader->context()->report(this);
}

void Validator::report()
{
    if (_valid)
        _group->validated(_deliverable, _stage);
    else
        _group->nobody().increment(Tags(_deliverable.tags()), 1);
    _group->endValidation();
    delete this;
}

} // namespace Status
