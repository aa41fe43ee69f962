/*
 * Starts a push by making a Call, adding its signed token and giving it to the HTTP client. A
 * refused endpoint or a token that cannot be built becomes a Browse::Failure around the same Call,
 * so the caller gets an Operation in these cases too.
 */
#include "webpush/context.h"

#include "browse/context.h"
#include "browse/failure.h"
#include "webpush/authorization.h"
#include "webpush/call.h"
#include "webpush/subscription.h"

#include <strings.h>

#include <ctime>
#include <exception>

namespace Norvander::WebPush
{

Browse::Operation *Context::push(const std::shared_ptr<Subscription> &subscription, const std::string &payload,
                                 Handler *handler)
{
    auto *call = new Call(subscription, payload, handler);
    const Browse::Url &endpoint = subscription->endpoint();
    // the token and the message are for the push service alone
    if (strncasecmp(endpoint.c_str(), "https://", 8) != 0)
        return new Browse::Failure(_client->loop(), "push endpoint is not an https URL", call);
    // An exception escaping from here would leave the Call without a report to its handler.
    try
    {
        // Unix seconds: a token made at 1000000 expires at 1086400.
        auto expiry = static_cast<unsigned long>(std::time(nullptr)) + validity;
        call->authorize(Authorization(*_vapid, endpoint, expiry).str());
    }
    catch (const std::exception &error)
    {
        return new Browse::Failure(_client->loop(), error.what(), call);
    }
    return _client->connect(endpoint, call, true);
}

} // namespace Norvander::WebPush
