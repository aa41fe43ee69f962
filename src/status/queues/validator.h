#pragma once
#include "email/loader.h"
#include "result/internal.h"
#include "result/state.h"
#include "status/base/deliverable.h"
#include "status/queues/intake.h"
#include "status/queues/owner.h"
#include "threads/reportable.h"
#include "threads/worker.h"

#include <memory>

namespace Threads
{
class Context;
}

namespace Status
{

class MtaInfo;

/**
 * Loads the body of a message that is not validated yet on an SMTP worker and
 * brings the outcome back to the main loop, where the message continues into its
 * domain group's queues or is counted as not deliverable. A loading failure
 * gives the message a fatal untried result; a request to try later sends it back
 * to the outbox with that delay.
 *
 * Made with `new` on the main loop by the domain group (its `ValidatorOwner`) and handed to the
 * message's handler as a worker job; between the two it belongs to the worker,
 * and the main loop does not touch it. `report()` hands the message over and
 * deletes it. The group's count of messages under validation is
 * raised for exactly that span, which keeps the group from cleanup.
 *
 * The worker never reads the delivery state: the sending MTA's facts that a
 * failure result needs are taken on the main loop when the validator is made,
 * since the set of sending MTAs changes there while the worker loads.
 */
class Validator : public Threads::Worker, public Status::Reportable, public Email::Loader::Client
{
public:
    /// Main loop. `stage` is handed back unchanged to the group's `validated`; `mta`: the facts of the message's
    /// sending MTA, null without one.
    Validator(ValidatorOwner *group, const Email::Deliverable &deliverable, std::shared_ptr<MtaInfo> mta, Intake stage);
    Validator(const Validator &) = delete;
    Validator &operator=(const Validator &) = delete;

    /// Worker: starts the loader, which calls back exactly one outcome.
    void process(Threads::Context *context) override;
    /// Worker; each outcome ends by handing the validator back to the main loop.
    void onSuccess(const Email::Loader *loader) override;
    void onFailure(const Email::Loader *loader, Result::State state, Result::Internal code, const char *text) override;
    void onReschedule(const Email::Loader *loader, long seconds) override;
    /// Main loop: hands a loaded message to the group's `validated`, any other to its `unvalidated`, and deletes
    /// the validator.
    void report() override;

private:
    virtual ~Validator() = default;

    ValidatorOwner *_group;
    /// The facts of the message's sending MTA when the validator was made; null without one.
    std::shared_ptr<MtaInfo> _mta;
    /// Keeps the message alive and the domain's count of live deliverables raised.
    Email::Deliverable _deliverable;
    /// Cleared by a failure or a reschedule.
    bool _valid = true;
    Intake _stage;
};

} // namespace Status
