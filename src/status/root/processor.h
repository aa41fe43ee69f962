#pragma once
/*
 * The routing decision for one queued message at one moment: park it because a
 * pause applies, give it a result without trying it (a forced error, a failed
 * lookup of its destination, no pool, no source address, no route with the TLS
 * it demands, its attempts used up), republish it when every route was tried
 * during its current attempt, hand it to an idle connection, open a new one for
 * it or queue it behind one that is busy, or leave it where it is when routes
 * exist but none has room now.
 *
 * The root makes one on the stack per message a queue tries (`Root::decide`); the whole decision runs
 * in the constructor and nothing of it outlives `successful`. It reads the
 * delivery tree (pauses, forced errors, capacity, connections) and changes it
 * only through the parking, result, connection and counter operations it calls.
 * Main loop only. Of a connection it reads only what the main loop owns: its
 * state, the time it went idle, the messages handed to it and its own queue.
 *
 * The routing decision of one queued message (namespace `Status`, main loop only): `Processor`, made on the stack
 * by `Root::decide` (a queue's `process`, through `QueueRoot`) for one message and done in its constructor
 * (`successful`: handed on, parked or given to a connection); the order root pause, group pause, the group's DNS state
 * (no domain, temporary, servfail, timeout, no remote IP: an untried "dns" result and the group's noips), then the
 * candidates of the message's own addresses in their list order, of its named pool (a name no pool has: "bind"
 * `NoPool`) or of the default pool; per MTA its usability, the pauses of its pool, pool pair and itself (the last
 * paused one met before the first usable MTA decides where the message parks), the first applicable forced error
 * (untagged first, then by tag text; pair, pool pair, MTA, pool, group, root) and its pair with the group, whose remote
 * IPs are tried by ascending priority against a `CachedSender`: a fatal stored failure of an offline pair is the result
 * (untriedErrors, the stored response matches applied) unless that address pair was tried, a fallback one passes to the
 * next priority, the first admitted priority stops the ones behind it; the TLS check over the pair's `Security` memory
 * (StarttlsUnsupported or StarttlsInsecure, notsecure, when no admitted route meets it); the score (reuse of an
 * idle connection by its idle time, queue behind busy connections by their free places summed signed, or a new
 * connection by its recent connects), the best one carried out by `MtaIp::connect`, `reuse` or `Pipes::enqueue`; a
 * forced error's result fatal unless its code reads 400 to 499 (forcedErrors or forcedGreylisted of its pair, hits
 * raised); with nothing admitted a republish, or `AttemptsExhausted` on the last attempt by "maxattempts" as the
 * message record reads it; of a connection it reads only what the main loop owns (state, idle time, messages handed
 * over, its own queue); `Root::decide` fills `Greylisted` from the "nextattempt" addresses of the message (its
 * MTA while allowed, a remote IP of the group).
 *
 * It links: as above.
 */
#include "result/internal.h"
#include "result/state.h"
#include "status/root/score.h"

#include <cstdint>

namespace Capacity
{
class Security;
}

namespace Email
{
class Deliverable;
class Ips;
class Security;
} // namespace Email

namespace Norvander::Dns
{
class Hostname;
}

namespace RabbitMQ
{
class Temporary;
}

namespace Status
{

class DomainGroup;
class Error;
class MtaDomainGroup;
class MtaIp;
class Pool;
class Root;
class Security;
class Sender;
class Tags;

class Processor
{
public:
    /// Decides for the message and carries the decision out.
    Processor(Root *root, const Email::Deliverable &deliverable, const Greylisted &greylisted);
    Processor(const Processor &) = delete;
    Processor &operator=(const Processor &) = delete;
    virtual ~Processor() = default;

    /// Whether the message left its queue's hands: handed on, parked, or given to a connection.
    bool successful() const { return _results != 0 || _parking != nullptr || _best.level != Score::none; }

    /// False when the destination's lookup failed and the message got its result.
    bool checkdns(Root *root, DomainGroup *group, const Email::Deliverable &deliverable, const Tags &tags);
    /// The candidates of the message's own source addresses; true when it was handed on.
    bool check(Root *root, const Email::Ips &ips, const Email::Deliverable &deliverable, const Tags &tags,
               const Greylisted &greylisted);
    /// The candidates of a pool (null: no pool of the message's name); true when it was handed on.
    bool check(Root *root, Pool *pool, const Email::Deliverable &deliverable, const Tags &tags,
               const Greylisted &greylisted);
    /// One sending MTA towards the domain group; `error` is the forced error that applies above it, or null.
    bool check(Root *root, double now, MtaDomainGroup *pair, const Error *error, const Email::Deliverable &deliverable,
               const Tags &tags, const Greylisted &greylisted);
    /// One sending address towards one remote IP, judged against the pair's frozen figures.
    bool check(Root *root, double now, MtaDomainGroup *pair, int priority, MtaIp *mtaip,
               const Email::Deliverable &deliverable, const Tags &tags, const Sender &sender);
    /// Whether the candidate meets the TLS demands of the capacity and of the message.
    bool secure(double now, const Capacity::Security &policy, const Security &security,
                const Norvander::Dns::Hostname &host, const Email::Security &demand);
    /// With `mtas`, a pause met before the first usable MTA; otherwise before the first open pair.
    bool install(RabbitMQ::Temporary *parking, bool mtas);
    /// The first forced error met wins.
    bool install(MtaDomainGroup *pair, const Error *error);
    void install(const Score &score, MtaDomainGroup *pair, MtaIp *mtaip);
    void finalize(Root *root, const Email::Deliverable &deliverable, const Tags &tags);
    /// A refused destination (a null MX, or this host) fails the message; false then.
    bool checkrefusal(Root *root, const Email::Deliverable &deliverable, const Tags &tags);
    /// Gives the message an untried result; always true.
    bool report(Root *root, const Email::Deliverable &deliverable, const Tags &tags, Result::State state,
                Result::Internal code, bool fatal);

private:
    /// Sending MTAs found usable and not paused for the message.
    uint64_t _usable = 0;
    /// Pairs of an MTA with the domain group that were not paused.
    uint64_t _open = 0;
    /// Candidates within the priority that the message had not tried during its current attempt.
    uint64_t _admitted = 0;
    /// Admitted candidates not remembered as lacking TLS.
    uint64_t _possible = 0;
    /// Admitted candidates that met the TLS demands.
    uint64_t _secure = 0;
    MtaDomainGroup *_group = nullptr;
    MtaIp *_mtaip = nullptr;
    Score _best;
    MtaDomainGroup *_errorGroup = nullptr;
    const Error *_error = nullptr;
    RabbitMQ::Temporary *_parking = nullptr;
    /// The priority of the first admitted candidate: none behind it is looked at.
    int32_t _priority = 0;
    bool _prioritized = false;
    /// How often the message was handed on: a result appended or the message republished.
    uint64_t _results = 0;
    /// The distinct remote addresses the message tried during its current attempt, and the most it may try.
    size_t _reached = 0;
    size_t _bound = 0;
};

} // namespace Status
