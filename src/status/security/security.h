#pragma once
/*
 * The TLS side of the delivery state's connections (namespace `Status`, the library status_security): the TLS records
 * `Certificate` (the server certificate, verified or not, its JSON and remaining validity), `Cipher` and `X509Name`,
 * built on the worker after the handshake, both dropped when either fails, and shared read-only; `Security`, what a
 * sending MTA remembers of the TLS of one remote IP: per host name, case-blind, the certificate and cipher last seen; a
 * failed handshake remembered for 300 s, during which new connections skip STARTTLS unless their smarthost takes
 * credentials.
 *
 * It links: email, capacity, dns, network, openssl, foundation_event, foundation_json, foundation_toolbox.
 */
#include "dns/hostname.h"

namespace Email
{
class Smarthost;
}

#include <cstdint>
#include <map>
#include <memory>

namespace Status
{

class Certificate;
class Cipher;

/**
 * What one sending MTA remembers of the TLS of one remote IP: whether the
 * last ready connection was offered STARTTLS (or was encrypted), whether the
 * last negotiation failed, until when that holds, and per host name the
 * certificate and cipher of the last encrypted connection. Written by its
 * `MtaIp` and read by it and by the queue processor, on the main loop only.
 */
class Security
{
public:
    /// The TLS facts seen under one host name.
    class Used
    {
    public:
        virtual ~Used() = default;

        /// Event-loop seconds until which the entry holds.
        double expires = 0.0;
        /// May be null.
        std::shared_ptr<const Certificate> certificate;
        /// Never null in a stored entry.
        std::shared_ptr<const Cipher> cipher;
    };

    /// What the memory knows of TLS under one host name.
    enum class Known
    {
        /// No entry, or an expired one.
        none,
        /// A valid entry with a weak cipher, or a certificate that is missing, unverified or not for the name.
        insecure,
        secure,
    };

    /// What becomes of a message that an idle connection of the pair cannot carry.
    enum class Verdict
    {
        requeue,
        /// Fails with "STARTTLS not supported".
        unsupported,
        /// Fails with "STARTTLS supported but with insufficient security".
        insufficient,
    };

    virtual ~Security() = default;

    /// Neither a failed negotiation nor a server without STARTTLS is remembered at `now`.
    bool possible(double now) const { return now > expires || (state != 2 && starttls != 2); }
    Known known(const Norvander::Dns::Hostname &host, double now) const;
    /**
     * Whether a new connection skips STARTTLS: only while a failed negotiation is remembered, and never when
     * the smarthost takes a user name and password, which must not travel in the clear.
     */
    bool nostarttls(const Email::Smarthost &smarthost, double now) const;

    /**
     * `host` is the name the connections to the message's destination are opened for, `possible` the value of
     * `possible` when the idle connection asked for work, `capacity` the `Capacity::Security` level in force and
     * `demand` the message's `Email::Security` level.
     */
    Verdict verdict(const Norvander::Dns::Hostname &host, bool possible, int capacity, int demand, double now) const;

    /// A connection reached the ready state; `seconds` is how long its facts hold.
    void connected(const Norvander::Dns::Hostname &host, bool tls,
                   const std::shared_ptr<const Certificate> &certificate, const std::shared_ptr<const Cipher> &cipher,
                   double now, double seconds);
    /// A connection was lost in its TLS negotiation.
    void failed(double now);
    /// Drops expired entries and forgets an expired state.
    void cleanup(double now);

    /// 0 unknown, 1 STARTTLS offered or the connection was encrypted, 2 STARTTLS not offered.
    int32_t starttls = 0;
    /// 0 unknown, 1 a connection reached the ready state, 2 the last TLS negotiation failed.
    int32_t state = 0;
    /// Event-loop seconds until which `starttls` and `state` hold.
    double expires = 0.0;
    /// Host names compare without regard to case.
    std::map<Norvander::Dns::Hostname, Used> hosts;
};

} // namespace Status
