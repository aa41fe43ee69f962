#pragma once
#include "config/defaultips.h"
#include "config/ipaddresses.h"
#include "config/ipranges.h"
#include "config/portrange.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Config
{

class Proxy;

/**
 * The sink that receives all outgoing mail instead of the recipients'
 * servers, for tests and staging. "smtp-sink-address" may be a host name: it
 * is resolved once while the configuration is built (a blocking lookup on the
 * start thread) and kept as the sink's name; "smtp-sink-ip" is numeric.
 */
class Sink
{
public:
    /// Refuses an address that does not resolve, with the key and the resolver's text.
    explicit Sink(const Proxy &proxy);
    virtual ~Sink() = default;

    /// None: no sink.
    const std::optional<Norvander::Dns::IpAddress> &address() const { return _address; }
    /// The configured text of the address.
    const std::string &hostname() const { return _hostname; }
    uint16_t port() const { return _port; }
    const std::string &username() const { return _username; }
    const std::string &password() const { return _password; }

private:
    std::optional<Norvander::Dns::IpAddress> _address;
    std::string _hostname;
    uint16_t _port;
    std::string _username;
    std::string _password;
};

/// The SMTP server and client: listening, TLS, limits, checks of incoming mail, spamd, connection limits, the sink.
class SMTP
{
public:
    explicit SMTP(const Proxy &proxy);
    virtual ~SMTP() = default;

    long threads() const { return _threads; }
    const IpAddresses &ips() const { return _ips; }
    const PortRange &ports() const { return _ports; }
    const PortRange &securePorts() const { return _securePorts; }
    /// Absolute; empty when not set.
    const std::string &certificate() const { return _certificate; }
    const std::string &privateKey() const { return _privateKey; }
    const std::string &ciphers() const { return _ciphers; }
    /// The login engine's address; empty: no AUTH.
    const std::string &auth() const { return _auth; }
    bool protection() const { return _protection; }
    /// Clients that may connect: empty admits nobody.
    const IpRanges &range() const { return _range; }
    /// Peers that may send a PROXY header.
    const IpRanges &proxy() const { return _proxy; }
    uint64_t maxSize() const { return _maxSize; }
    /// Seconds, at least 1.
    long timeout() const { return _timeout; }
    const std::string &hostname() const { return _hostname; }
    bool validateAddress() const { return _validateAddress; }

    bool checkSpf() const { return _checkSpf; }
    bool checkDkim() const { return _checkDkim; }
    bool checkDmarc() const { return _checkDmarc; }
    bool checkSpam() const { return _checkSpam; }
    bool checkArc() const { return _checkArc; }
    /// The DKIM-Signature fields of a message verified, the first in header order; the rest are not looked at.
    size_t dkimSignatures() const { return _dkimSignatures; }
    /// Whether Authentication-Results are added for local (logged-in) and other senders.
    bool authResultsLocal() const { return _authResultsLocal; }
    bool authResultsNonlocal() const { return _authResultsNonlocal; }

    bool extract() const { return _extract; }
    bool dsnAdvertise() const { return _dsnAdvertise; }
    const DefaultIps &defaultIps() const { return _defaultIps; }
    const IpRanges &mappableIps() const { return _mappableIps; }
    const IpRanges &unmappableIps() const { return _unmappableIps; }
    /// Whether a reports queue is configured, so incoming reports are told apart.
    bool reports() const { return _reports; }
    /// Empty: no spamd client.
    const std::string &spamassassinHost() const { return _spamassassinHost; }
    uint16_t spamassassinPort() const { return _spamassassinPort; }

    /// 0: no limit of its own; a per-direction limit never exceeds a non-zero total.
    uint64_t connections() const { return _connections; }
    uint64_t connectionsOut() const { return _connectionsOut; }
    uint64_t connectionsIn() const { return _connectionsIn; }

    const Sink &sink() const { return _sink; }

private:
    long _threads;
    IpAddresses _ips;
    PortRange _ports;
    PortRange _securePorts;
    std::string _certificate;
    std::string _privateKey;
    std::string _ciphers;
    std::string _auth;
    bool _protection;
    IpRanges _range;
    IpRanges _proxy;
    uint64_t _maxSize;
    long _timeout;
    std::string _hostname;
    bool _validateAddress;
    bool _checkSpf = false;
    bool _checkDkim = false;
    bool _checkDmarc = false;
    bool _checkSpam = false;
    bool _checkArc = false;
    bool _authResultsLocal = false;
    bool _authResultsNonlocal = false;
    bool _extract;
    bool _dsnAdvertise;
    DefaultIps _defaultIps;
    IpRanges _mappableIps;
    IpRanges _unmappableIps;
    bool _reports;
    std::string _spamassassinHost;
    uint16_t _spamassassinPort;
    uint64_t _connections;
    uint64_t _connectionsOut;
    uint64_t _connectionsIn;
    Sink _sink;
    size_t _dkimSignatures;
};

} // namespace Config
