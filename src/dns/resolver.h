#pragma once
/*
 * The asynchronous lookup service of one event loop (the lookup layer over the
 * resolver library in dns/resolver/).
 *
 * A `Resolver` is a resolver-library context bound to its loop; its owner tunes
 * name servers, timeouts, attempts and capacity through the context's own
 * operations. Each lookup returns at once and ends in exactly one callback on
 * the handler, on the loop's thread and never from inside the starting call:
 * an onResolved overload with a typed result, or an onError overload of the
 * request's group (by name, by DKIM domain and selector, by address, by TLSA
 * name, port and protocol) with a kind and a text (dns/exception.h).
 *
 * Owns: the context (shared with nothing else) and nothing of its lookups;
 * every lookup owns itself. Used only on the loop's thread; one resolver per
 * thread. Users must keep each handler alive until its callback has come, and
 * must not destroy the resolver while MX-address lookups run (they start their
 * follow-up queries through it); other lookups still pending then are dropped
 * without a callback. Lookups cannot be cancelled.
 *
 * Typed lookups over the resolver library: `Resolver` (one per loop; A, AAAA, CNAME, NS, SOA, MX, TXT, CAA, PTR,
 * TLSA, DKIM and DMARC records, host addresses, MX hosts with addresses), each ending in one `Handler` callback
 * from the loop; record values and lists (`Record`, `Resources`, `MxRecords`, `TxtRecords`, `DkimRecords`,
 * `DmarcRecords`, ...); blocking lookups on a private loop (`Context`, `IpAddresses`, `MxIpAddresses`);
 * `LocalAddress`. PTR names are not forward-confirmed and TLSA answers not DNSSEC-validated.
 *
 * It links: dns_resolver, foundation_event, libresolv.
 */
#include "dns/resolver/context.h"
#include "dns/resolver/libev.h"

#include <cstdint>

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::Dns
{

class Handler;
class IpAddress;

class Resolver : public DNS::LibEv, public DNS::Context
{
public:
    /// With system true /etc/resolv.conf and /etc/hosts (their errors are thrown), else no name servers yet.
    Resolver(Norvander::Event::Loop *loop, bool system);
    Resolver(const Resolver &) = delete;
    Resolver &operator=(const Resolver &) = delete;
    virtual ~Resolver() = default;

    /// With partial set, an address lookup that loses one of its two queries to a response code still reports what the
    /// other found.
    void partial(bool partial) { _partial = partial; }
    bool partial() const { return _partial; }

    /**
     * The host name of the address, from its PTR records (the hosts file first).
     * The name is not forward-confirmed: it is whatever the owner of the
     * reverse zone publishes and must never grant access or trust by itself.
     * The returned operation is valid only until the callback; nobody needs it.
     */
    DNS::Operation *hostname(const IpAddress &address, const DNS::Bits &bits, Handler *handler);

    /// Only for an IP literal: true when it is one (reported with TTL 3600 at the next idle pass, whatever the
    /// version).
    bool iplookup(const char *name, int version, Handler *handler);
    /// A literal as it is, else A for version 4, AAAA for 6, both for any other value.
    void ips(const char *name, int version, const DNS::Bits &bits, Handler *handler);
    /// The exchangers with all their addresses, best preference first; each address once.
    void mxips(const char *domain, const DNS::Bits &bits, Handler *handler);

    void arecords(const char *name, const DNS::Bits &bits, Handler *handler);
    void aaaarecords(const char *name, const DNS::Bits &bits, Handler *handler);
    void cnamerecords(const char *name, const DNS::Bits &bits, Handler *handler);
    void nsrecords(const char *name, const DNS::Bits &bits, Handler *handler);
    void soarecords(const char *name, const DNS::Bits &bits, Handler *handler);
    /// Sorted by preference.
    void mxrecords(const char *name, const DNS::Bits &bits, Handler *handler);
    void txtrecords(const char *name, const DNS::Bits &bits, Handler *handler);
    void caarecords(const char *name, const DNS::Bits &bits, Handler *handler);

    /// TXT of selector._domainkey.domain; reported with domain and selector.
    void dkimrecords(const char *domain, const char *selector, const DNS::Bits &bits, Handler *handler);
    /// TXT of _dmarc.domain, exactly that name (no organisational-domain fallback); reported with the domain.
    void dmarcrecords(const char *domain, const DNS::Bits &bits, Handler *handler);

    /**
     * TLSA of _port._protocol.name (for DANE: port 25, "tcp", the MX host);
     * reported with the caller's name, port and protocol (copied: the texts need
     * not outlive the call). The records are NOT DNSSEC-validated here: an
     * answer is delivered whether or not its AD flag is set, so DANE built on
     * them needs a validating resolver on a trusted path and the bits that ask
     * for validation.
     */
    void tlsarecords(const char *name, uint16_t port, const char *protocol, const DNS::Bits &bits, Handler *handler);
    /// TXT, keeping only the SPF policies (spfrecord.h).
    void spfrecords(const char *name, const DNS::Bits &bits, Handler *handler);
    /**
     * Starts an SPF check of the sender's domain for a client address; a null or
     * empty sender checks "postmaster@" helo. False, with no callback ever, when
     * that sender has no "@"; else one onResolved(domain, result). DNS failures
     * are results. The resolver must outlive the check.
     */
    bool spfcheck(const char *receiver, const DNS::Ip &address, const char *helo, const char *sender, Handler *handler);
    /// The same check delivered as onResolved(SpfStatus&&); "none" at the next idle pass when none could start.
    void spfstatus(const char *receiver, const IpAddress &address, const char *helo, const char *sender,
                   Handler *handler);

private:
    template <typename Records> void lookup(const char *name, int type, const DNS::Bits &bits, Handler *handler);

    Norvander::Event::Loop *_loop;
    bool _partial = false;
};

} // namespace Norvander::Dns
