#pragma once
#include "dns/hostname.h"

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

    virtual ~Security() = default;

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
