#pragma once
#include "config/defaultips.h"
#include "config/dsn.h"

#include <string>
#include <vector>

namespace Config
{

class Identifier;
class Proxy;

/// What every outgoing message starts from: deadlines, retry intervals, address checks, default IPs, smarthost.
class Email
{
public:
    /// Refuses "non-numeric interval", "interval must be higher than zero" and an empty "retry-interval".
    Email(const Proxy &proxy, const Identifier &identifier);
    virtual ~Email() = default;

    /// Seconds from consumption until the message fails.
    long maxDeliverTime() const { return _maxDeliverTime; }
    /// 0: no limit.
    long maxAttempts() const { return _maxAttempts; }
    /// The results a final record may carry when it comes back to the outbox and is still taken in; at least 1.
    long maxReturns() const { return _maxReturns; }
    /// The remote addresses one attempt of a message may try; at least 1.
    long maxDestinations() const { return _maxDestinations; }
    /// Seconds before each retry, by attempt number; never empty, each at least 1.
    const std::vector<long> &intervals() const { return _intervals; }
    bool validateEnvelope() const { return _validateEnvelope; }
    bool validateRecipient() const { return _validateRecipient; }
    /// A JSON array of address texts, empty when none is configured.
    const DefaultIps &defaultIps() const { return _defaultIps; }

    /// Host name; empty: no smarthost.
    const std::string &smarthost() const { return _smarthost; }
    /// 25 when not configured.
    long smarthostPort() const { return _smarthostPort; }
    const std::string &smarthostUsername() const { return _smarthostUsername; }
    const std::string &smarthostPassword() const { return _smarthostPassword; }

    bool messageTracing() const { return _messageTracing; }
    const Dsn &dsn() const { return _dsn; }
    const Identifier &identifier() const { return _identifier; }

private:
    long _maxDeliverTime;
    long _maxAttempts;
    long _maxReturns;
    long _maxDestinations;
    std::vector<long> _intervals;
    bool _validateEnvelope;
    bool _validateRecipient;
    DefaultIps _defaultIps;
    std::string _smarthost;
    long _smarthostPort;
    std::string _smarthostUsername;
    std::string _smarthostPassword;
    bool _messageTracing;
    Dsn _dsn;
    const Identifier &_identifier;
};

} // namespace Config
