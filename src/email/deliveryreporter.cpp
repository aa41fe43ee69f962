#include "email/deliveryreporter.h"

#include "email/deliveryreport.h"
#include "email/handler.h"
#include "email/message.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "mail/message.h"

#include <strings.h>

namespace Email
{

DeliveryReporter::DeliveryReporter(const std::shared_ptr<Message> &message, const std::shared_ptr<Status::MtaInfo> &mta,
                                   const Norvander::JSON::Value &result)
    : _message(message), _mta(mta), _result(result)
{
}

void DeliveryReporter::process(Threads::Context *context)
{
    if (_message->parsed != nullptr) return send(_message->parsed.get());
    if (loaded()) return send(nullptr);
    // reports on this thread, to one of the three operations below
    new Loader(context, _message, this);
}

void DeliveryReporter::onSuccess(const Loader *)
{
    send(_message->parsed.get());
}

void DeliveryReporter::onFailure(const Loader *, Result::State, Result::Internal, const char *)
{
    send(nullptr);
}

void DeliveryReporter::onReschedule(const Loader *, long)
{
    send(nullptr);
}

bool DeliveryReporter::loaded() const
{
    const char *state = _result["state"].c_str();
    if (state == nullptr) return false;
    for (const char *step : {"storage", "personalize", "responsive"})
        if (strcasecmp(state, step) == 0) return true;
    return false;
}

void DeliveryReporter::send(const Norvander::Mail::Message *message)
{
    Publishing &publishing = _message->publishing();
    try
    {
        DeliveryReport report(_message, _mta, _result, message);
        publishing.toDeliveryStatusNotifications(_message->routingkeys.dsn(), report.record());
    }
    catch (const std::exception &error)
    {
        // the sender hears nothing, but the message is not left without its result
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
            << "delivery status notification could not be composed: " << error.what() << std::endl;
    }
    if (_message->results.delivered())
        publishing.toSuccess(_message->cleanup());
    else
        publishing.toFailures(_message->cleanup());
    delete this;
}

} // namespace Email
