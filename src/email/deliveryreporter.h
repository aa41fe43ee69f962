#pragma once
#include "email/loader.h"
#include "foundation/json/value.h"
#include "threads/worker.h"

#include <memory>

namespace Norvander::Mail
{
class Message;
}

namespace Status
{
class MtaInfo;
}

namespace Email
{

class Message;

/**
 * Finishes a message whose sender asked to hear of its final outcome: on an
 * SMTP worker it loads the message when that is still possible, publishes the
 * notification and then the message's own success or failure record, in that
 * order. Made with `new` by the message's outcome and handed to its handler as
 * a job; it deletes itself once both are handed over, on every path, and never
 * retries.
 */
class DeliveryReporter : public Threads::Worker, public Loader::Client
{
public:
    /// `result` is the result that ended the message, shared and not copied.
    DeliveryReporter(const std::shared_ptr<Message> &message, const std::shared_ptr<Status::MtaInfo> &mta,
                     const Norvander::JSON::Value &result);
    DeliveryReporter(const DeliveryReporter &) = delete;
    DeliveryReporter &operator=(const DeliveryReporter &) = delete;

    /// The worker's thread; the reporter may be gone when it returns.
    void process(Threads::Context *context) override;

    void onSuccess(const Loader *loader) override;
    void onFailure(const Loader *loader, Result::State state, Result::Internal code, const char *text) override;
    void onReschedule(const Loader *loader, long seconds) override;

    /// The message ended because its body could not be loaded: it is not loaded again.
    bool loaded() const;

    /**
     * Publishes the notification (with `message`, the loaded body, when not null),
     * then the cleaned-up message, and deletes the reporter. A notification that
     * cannot be composed is logged; the message's own record still goes.
     */
    void send(const Norvander::Mail::Message *message);

private:
    virtual ~DeliveryReporter() = default;

    const std::shared_ptr<Message> _message;
    const std::shared_ptr<Status::MtaInfo> _mta;
    const Norvander::JSON::Value _result;
};

} // namespace Email
