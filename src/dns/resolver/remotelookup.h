#pragma once
#include "dns/resolver/inbound.h"
#include "dns/resolver/lookup.h"
#include "dns/resolver/message.h"
#include "dns/resolver/processor.h"

#include <memory>
#include <set>
#include <utility>

namespace DNS
{

/**
 * A lookup sent to the name servers: UDP attempts at the configured interval
 * over the servers, then the final timeout; TCP to the same server when an
 * answer was truncated.
 */
class RemoteLookup : public Lookup, public Processor, public Connector
{
public:
    RemoteLookup(Core *core, const std::shared_ptr<Config> &config, Handler *handler, const char *name, int type,
                 const Bits &bits);
    virtual ~RemoteLookup();

    void cancel() override;
    bool scheduled() const override { return _handler != nullptr && _sends == 0; }
    bool finished() const override { return _handler == nullptr; }
    bool exhausted() const override;
    double delay(double now) const override;
    bool execute(double now) override;

    bool onReceived(const Ip &server, const Response &response) override;
    bool onLost(const Ip &server) override;
    bool onConnected(const Ip &server, Tcp *tcp) override;
    bool onFailure(const Ip &server) override;

private:
    /// Detaches the handler and every subscription.
    void cleanup();
    void unsubscribe();
    bool report(const Response &response);
    bool reportTruncated();
    bool timeout();

    double _lastSend = 0;
    size_t _sends = 0;
    size_t _connections = 0;
    int _offset;
    std::unique_ptr<Response> _truncated;
    std::set<std::pair<Inbound *, Ip>> _subscriptions;
    Connecting *_connecting = nullptr;
};

} // namespace DNS
