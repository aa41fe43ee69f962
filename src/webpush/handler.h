#pragma once

namespace Norvander::WebPush
{

/**
 * Hears the outcome of one push, exactly once, on the loop of the HTTP client
 * context, never from inside Context::push. It must live until then.
 */
class Handler
{
public:
    /// The push service accepted the message (a status from 200 to 299).
    virtual void onSuccess() {}
    /**
     * Anything else: the push service's response body, "request failed with
     * response code " and the code, a connection or HTTP client failure, or
     * the error that stopped the request from being built.
     */
    virtual void onFailure(const char *message) { (void)message; }
    virtual ~Handler() = default;
};

} // namespace Norvander::WebPush
