#include "status/queues/validator.h"

#include "email/handler.h"
#include "email/message.h"
#include "foundation/event/loop.h"
#include "result/error.h"
#include "threads/context.h"

#include <utility>

namespace Status
{

Validator::Validator(ValidatorOwner *group, const Email::Deliverable &deliverable, std::shared_ptr<MtaInfo> mta,
                     Intake stage)
    : _group(group), _mta(std::move(mta)), _deliverable(deliverable), _stage(stage)
{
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
        _group->unvalidated(_deliverable);
    _group->endValidation();
    delete this;
}

} // namespace Status
