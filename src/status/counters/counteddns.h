#pragma once
#include "dns/error.h"
#include "dns/handler.h"
#include "dns/resolver/bits.h"
#include "status/counters/counter.h"

#include <cstdint>
#include <unordered_set>

namespace Norvander::Dns
{
class Hostname;
class IpAddress;
class IpAddresses;
class MxRecords;
class Resolver;
} // namespace Norvander::Dns

namespace Norvander::Event
{
class Loop;
}

namespace Status
{

/**
 * The delivery state's front end of the resolver: every lookup that the domains, the remote IPs and the sending
 * MTAs start goes through it, so that the root can report how many lookups start and complete per second and how
 * many are in flight. Owned by the root; main loop only (the resolver reports there).
 */
class CountedDns
{
public:
    /**
     * The one handler of one counted lookup: forwards the answer or the failure to the real handler, then deletes
     * itself, which counts the lookup as completed.
     */
    class Tracked : public Norvander::Dns::Handler
    {
    public:
        /// Counts the lookup as started and in flight.
        Tracked(CountedDns *dns, Norvander::Dns::Handler *handler);
        Tracked(const Tracked &) = delete;
        Tracked &operator=(const Tracked &) = delete;
        /// Counts the lookup as completed and no longer in flight.
        ~Tracked() override;

        void onResolved(const char *name, Norvander::Dns::MxRecords &&records) override;
        void onResolved(const char *name, Norvander::Dns::IpAddresses &&addresses) override;
        void onResolved(const Norvander::Dns::IpAddress &address, Norvander::Dns::Hostname &&hostname) override;
        void onError(const char *name, Norvander::Dns::Error error, const char *message) override;
        void onError(const Norvander::Dns::IpAddress &address, Norvander::Dns::Error error,
                     const char *message) override;
        using Norvander::Dns::Handler::onError;
        using Norvander::Dns::Handler::onResolved;

        /// The real handler goes away first: the answer, when it comes, is counted and dropped.
        void forget() { _handler = nullptr; }

    private:
        CountedDns *_dns;
        Norvander::Dns::Handler *_handler;
    };

    /**
     * `resolver` is the root's, which may be built after this object. When the resolver goes first, it drops the
     * lookups still running without an answer; their trackers are deleted with this object, unanswered.
     */
    CountedDns(Norvander::Event::Loop *loop, Norvander::Dns::Resolver *resolver, const DNS::Bits &bits);
    CountedDns(const CountedDns &) = delete;
    CountedDns &operator=(const CountedDns &) = delete;
    virtual ~CountedDns();

    /**
     * Counted lookups. The handler gets exactly one answer, always later from the loop; the returned tracker lives
     * until then, and the caller may `forget` the handler through it.
     */
    Tracked *mxrecords(const char *name, Norvander::Dns::Handler *handler);
    /// Version 4, 6 or 0 for both families.
    Tracked *ips(const char *name, int version, Norvander::Dns::Handler *handler);
    /// The reverse name of the address.
    Tracked *hostname(const Norvander::Dns::IpAddress &address, Norvander::Dns::Handler *handler);

    /// Lookups started and completed per second.
    const Counter<60> &started() const { return _started; }
    const Counter<60> &completed() const { return _completed; }
    /// Lookups in flight now.
    uint64_t active() const { return _active; }

private:
    Counter<60> _started;
    Counter<60> _completed;
    uint64_t _active = 0;
    Norvander::Dns::Resolver *_resolver;
    DNS::Bits _bits;
    /// The trackers of the lookups in flight.
    std::unordered_set<Tracked *> _tracked;
};

} // namespace Status
