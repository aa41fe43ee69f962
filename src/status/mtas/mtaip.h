#pragma once
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "status/counters/taggedcounter.h"
#include "status/counters/watchable.h"
#include "status/monitors/counters.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/pipes/pipes.h"
#include "status/queues/paused.h"
#include "status/security/security.h"

#include <cstdint>
#include <memory>

namespace Capacity
{
class Connection;
class Setting;
} // namespace Capacity

namespace Email
{
class Deliverable;
}

namespace Local
{
class Pauses;
}

namespace Norvander::Dns
{
class Hostname;
class IpAddress;
} // namespace Norvander::Dns

namespace Responses
{
class Matches;
}

namespace Result
{
class Failure;
}

namespace Status
{

class Certificate;
class Cipher;
class DomainGroup;
class Ip;
class Mta;
class Pipe;
class Pool;
class PoolIp;
class Root;
class Sender;
class Tag;
class Tags;

/**
 * One sending MTA towards one remote IP: its connections, the scheduling of
 * new connections and attempts within the limits of the pairs towards the
 * domain groups that use the IP, the offline state after connection failures,
 * what it remembers of the IP's TLS, its per-second counters, pauses and
 * monitor feed. Held by value in its MTA's map and made only by `Mta::ip`;
 * it adds itself to the remote IP's list and removes itself again. The pipes
 * report to it on the main loop. Main loop only.
 */
class MtaIp : public Watchable, private Norvander::Event::IdleHandler
{
public:
    MtaIp(Root *root, Mta *mta, Ip *ip);
    MtaIp(const MtaIp &) = delete;
    MtaIp &operator=(const MtaIp &) = delete;
    ~MtaIp() override;

    void onConnected(Watcher *watcher) override;
    void onConnected(Watcher *watcher, const Tag &tag) override;
    void onOutdated(Watcher *watcher, long second, bool history) override;
    void onOutdated(Watcher *watcher, const Tag &tag, long second, bool history) override;

private:
    /// One run of the destination queues, asked for by `runqueues`.
    void onIdle() override;

public:
    Pool *pool() const;
    /// The pool's pair with the remote IP, made when missing.
    PoolIp *poolip() const;
    const Norvander::Dns::IpAddress &from() const;
    const Norvander::Dns::IpAddress &to() const;
    /// Any thread: the remote IP's reverse host name as it stands now. The main loop replaces it once, so a
    /// connection keeps the copy it took when it was set up.
    std::shared_ptr<const Norvander::Dns::Hostname> reverse() const;

    /// Whether the limits allow a new connection now.
    bool mayConnect(const Capacity::Setting &setting) const;
    /// The earliest time for a new connection.
    double nextConnect(const Sender &sender) const;
    /// The earliest time for the next attempt; 0 means now.
    double nextAttempt(const Sender &sender) const;
    double lastConnect() const;
    double lastAttempt() const;
    /// Offline under these connection settings.
    bool offline(const Capacity::Connection &connection) const;
    /// Offline under the settings of at least one of its groups.
    bool offline() const;

    /// Opens a new connection with the message queued in it; always true.
    bool connect(MtaDomainGroup *group, const Email::Deliverable &deliverable, const Tags &tags, double time);
    /// Hands the message to an idle connection; always true.
    bool reuse(Pipe *pipe, const Email::Deliverable &deliverable, const Tags &tags, double time);

    /// The pipes' reports. `host` is the name the connection was opened for, `tls` whether STARTTLS was
    /// offered or the connection is encrypted, `seconds` how long the TLS facts stay valid.
    void onConnected(Pipe *pipe, const Tags &tags, const Norvander::Dns::Hostname &host, bool tls,
                     const std::shared_ptr<const Certificate> &certificate, const std::shared_ptr<const Cipher> &cipher,
                     long seconds);
    /// The connection is idle and asks for work; may hand it the next message.
    void onIdle(Pipe *pipe, const Tags &tags);
    void onDelivered(Pipe *pipe, const Tags &tags, uint64_t count);
    /// The connection started further messages of the run it was handed.
    void onStarted(const Tags &tags, uint64_t count);
    void onError(Pipe *pipe, const Tags &tags, const std::shared_ptr<const Result::Failure> &failure);
    /// The connection is gone or closing; the pipe is no longer listed afterwards.
    void onLost(Pipe *pipe, const Tags &tags);

    /// One run of the destination queues when the loop is idle.
    void runqueues();
    /// Closes connections that are no longer needed.
    void fixConnections();
    /// Ends the offline state at once.
    void revive();
    /// A pair towards a domain group uses this remote IP.
    void add(MtaDomainGroup *group);
    bool used() const;
    void cleanup();
    /// The connections drop their queued messages (all, of the group, of the tag, of both); without
    /// arguments the connections that are not delivering also close.
    void release();
    void release(const DomainGroup *group);
    void release(const Tag &tag);
    void release(const Tag &tag, const DomainGroup *group);
    /// Closes the connections still connecting; returns how many.
    uint64_t abort();

    /// Whether the pauses of this pair hold all messages, or the tag; with `parents` also those above.
    bool paused(bool parents) const;
    bool paused(const Tag &tag, bool parents) const;
    void refresh(const Local::Pauses &pauses);

    void catchup(const Watcher *watcher) const;
    void catchup(const Watcher *watcher, const Tag &tag) const;

    Root *root() const { return _root; }
    Mta *mta() const { return _mta; }
    Ip *ip() const { return _ip; }
    /// The pairs towards domain groups that use this remote IP, in the order they joined.
    MtaDomainGroups &groups() { return _groups; }
    const MtaDomainGroups &groups() const { return _groups; }
    Pipes &pipes() { return _pipes; }
    const Pipes &pipes() const { return _pipes; }
    const Paused &pauses() const { return _paused; }
    Security &security() { return _security; }
    const Security &security() const { return _security; }
    /// The failure that took the pair offline; null while online.
    const std::shared_ptr<const Result::Failure> &offlineError() const { return _offlineError; }
    /// The response-rule matches of that failure, for the messages failed while offline.
    const std::shared_ptr<const Responses::Matches> &offlineMatches() const { return _offlineMatches; }

    TaggedCounter<60> &attempts() { return _attempts; }
    TaggedCounter<60> &connects() { return _connects; }
    TaggedCounter<60> &reuses() { return _reuses; }
    TaggedCounter<60> &deliveries() { return _deliveries; }
    TaggedCounter<60> &errors() { return _errors; }
    TaggedCounter<60> &greylisted() { return _greylisted; }
    TaggedCounter<60> &strange() { return _strange; }
    /// Counted by the queue processor for messages failed while the pair is offline.
    TaggedCounter<60> &untriedErrors() { return _untriedErrors; }
    TaggedCounter<60> &untriedGreylisted() { return _untriedGreylisted; }
    TaggedCounter<60> &bytes() { return _bytes; }
    const TaggedCounter<60> &attempts() const { return _attempts; }
    const TaggedCounter<60> &connects() const { return _connects; }
    const TaggedCounter<60> &reuses() const { return _reuses; }
    const TaggedCounter<60> &deliveries() const { return _deliveries; }
    const TaggedCounter<60> &errors() const { return _errors; }
    const TaggedCounter<60> &greylisted() const { return _greylisted; }
    const TaggedCounter<60> &strange() const { return _strange; }
    const TaggedCounter<60> &untriedErrors() const { return _untriedErrors; }
    const TaggedCounter<60> &untriedGreylisted() const { return _untriedGreylisted; }
    const TaggedCounter<60> &bytes() const { return _bytes; }

private:
    /// The root loop's time of this iteration: every decision of the pair reads the clock here.
    double now() const;
    /// Counts what the connection sent since it was last counted.
    void book(Pipe *pipe, const Tags &tags);
    /// Gives the connection just handed a message more of the same tags while their limits space no attempts.
    void extend(Pipe *pipe, const MtaDomainGroup *group, const Tags &tags, double time);
    /// Fails or requeues a deliverable that the idle connection cannot carry.
    void decide(const Email::Deliverable &deliverable, MtaDomainGroup *group, bool possible, const Tags &tags);
    /// Drops the stored offline error: the groups hear of it and the monitors get "online".
    void online();
    /// The spacing of the limits in seconds, 0 without any.
    static double spacing(int messages, int connects);

    Root *_root;
    Mta *_mta;
    Ip *_ip;
    MtaDomainGroups _groups;
    Pipes _pipes;
    TaggedCounter<60> _attempts;
    TaggedCounter<60> _connects;
    TaggedCounter<60> _reuses;
    TaggedCounter<60> _deliveries;
    TaggedCounter<60> _errors;
    TaggedCounter<60> _greylisted;
    TaggedCounter<60> _strange;
    TaggedCounter<60> _untriedErrors;
    TaggedCounter<60> _untriedGreylisted;
    TaggedCounter<60> _bytes;
    uint64_t _streak = 0;
    double _lastConnect = 0.0;
    double _lastAttempt = 0.0;
    Paused _paused;
    Security _security;
    std::shared_ptr<const Result::Failure> _offlineError;
    std::shared_ptr<const Responses::Matches> _offlineMatches;
    Norvander::Event::IdleWatcher _idle;
};

/**
 * The counters of one MTA x remote IP pair for one second: its rings and, live, its connections, split by tag.
 * Built for one report of the pair and dropped.
 */
class MtaIpCounters : public Counters
{
public:
    MtaIpCounters(const MtaIp *mtaip, long second, bool history);
    /// The counts of one tag only, without a split by tag.
    MtaIpCounters(const MtaIp *mtaip, long second, bool history, const Tag &tag);
    ~MtaIpCounters() override;
};

} // namespace Status
