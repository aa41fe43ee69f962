#pragma once
#include <map>
#include <string>

namespace Norvander::SpamAssassin
{

class Client;

/**
 * What a request of a `Client` reports: exactly one callback per request, always
 * from the client's loop and never from inside the call that started it. Neither
 * the client nor the request owns the handler; it must outlive every request
 * started for it. The client pointer identifies the client only: it may already
 * be destroyed when the callback comes and must not be used.
 */
class Handler
{
public:
    /// The request failed; `message` is valid during the call only.
    virtual void onError(const Client *client, const char *message)
    {
        (void)client;
        (void)message;
    }
    /// `spam` is score >= threshold (false when either is not a number), whatever spamd's own word says.
    virtual void onChecked(const Client *client, bool spam, float score, float threshold)
    {
        (void)client;
        (void)spam;
        (void)score;
        (void)threshold;
    }
    /// As onChecked, with the rules that hit and their points; the map is the handler's to take.
    virtual void onReported(const Client *client, bool spam, float score, float threshold,
                            std::map<std::string, float> &&rules)
    {
        (void)client;
        (void)spam;
        (void)score;
        (void)threshold;
        (void)rules;
    }
    virtual void onHammed(const Client *client) { (void)client; }
    virtual void onSpammed(const Client *client) { (void)client; }
    virtual void onRemoved(const Client *client) { (void)client; }

protected:
    ~Handler() = default;
};

} // namespace Norvander::SpamAssassin
