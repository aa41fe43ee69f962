#pragma once
/*
 * The values one routing decision weighs its candidates with: the score of a
 * sending address towards a remote IP, the figures of its sending MTA towards
 * the domain group frozen for the whole pair, and the restriction a greylisted
 * message carries to its next attempt. All live on the stack of one decision.
 */
#include "capacity/setting.h"
#include "status/mtas/sender.h"

#include <algorithm>
#include <cstdint>

namespace Email
{
class Deliverable;
}

namespace Status
{

class Ip;
class Mta;
class Pipe;

/// What a candidate can do for a message now, and how well.
class Score
{
public:
    /// Nothing possible.
    static constexpr int32_t none = 0;
    /// Queue behind a connection that is still being set up or busy.
    static constexpr int32_t queue = 1;
    /// Open a new connection.
    static constexpr int32_t connect = 2;
    /// Send over an idle connection.
    static constexpr int32_t reuse = 3;

    Score() = default;
    Score(const Score &) = default;
    Score &operator=(const Score &) = default;
    virtual ~Score() = default;

    /// Whether `candidate` takes the place of this best score: a higher level, else
    /// an earlier time, else a key that is not higher, so that a later candidate
    /// wins an exact tie.
    bool yields(const Score &candidate) const
    {
        if (candidate.level != level) return candidate.level > level;
        if (candidate.time != time) return candidate.time < time;
        return !(candidate.key > key);
    }

    int32_t level = none;
    /// The earliest time the candidate can act.
    double time = 0;
    /// The tie-break within the level.
    double key = 0;
    /// The idle connection to use, at level `reuse` only.
    Pipe *pipe = nullptr;
};

/// The score of one sending address towards one remote IP while it is worked out.
class CalculatedScore : public Score
{
public:
    /// `setting`: the pair's, as frozen for the whole pair; it outlives the score.
    CalculatedScore(const Capacity::Setting &setting, const Email::Deliverable &deliverable)
        : setting(setting), connection(&setting.connection), deliverable(deliverable)
    {
    }

    /// A connection still being set up or busy that has sent `sent` messages and
    /// holds `waiting` in its own queue offers the rest of its minimum share.
    void busy(uint64_t sent, uint64_t waiting)
    {
        const int configured = connection->connection_minmessages.value();
        const uint64_t minimum = configured > 0 ? static_cast<uint64_t>(configured) : 1;
        if (sent > minimum) return;
        // The share is an int and no queue holds 2^40 messages, so the sum cannot overflow.
        _free +=
            static_cast<int64_t>(minimum - sent) - static_cast<int64_t>(std::min<uint64_t>(waiting, uint64_t(1) << 40));
    }

    /// Places free behind busy connections. A connection whose queue holds more
    /// than its share takes places from the others; a total below zero is none,
    /// so the message is never queued behind connections that have no room.
    uint64_t free() const { return _free > 0 ? static_cast<uint64_t>(_free) : 0; }

    const Capacity::Setting &setting;
    const Capacity::Connection *connection;
    const Email::Deliverable &deliverable;
    double nextAttempt = 0;
    double nextConnect = 0;

private:
    int64_t _free = 0;
};

/// The figures of a sending MTA towards a domain group, taken once before its
/// addresses are examined, so that each of them is judged against the same ones.
class CachedSender : public Sender
{
public:
    explicit CachedSender(const Sender &sender)
        : _capacity(sender.capacity()), _lastConnect(sender.lastConnect()), _lastAttempt(sender.lastAttempt()),
          _mayConnect(sender.mayConnect()), _bytes(sender.bytes())
    {
    }
    CachedSender(const CachedSender &) = default;
    CachedSender &operator=(const CachedSender &) = default;
    virtual ~CachedSender() = default;

    const Capacity::Setting &capacity() const override { return _capacity; }
    double lastConnect() const override { return _lastConnect; }
    double lastAttempt() const override { return _lastAttempt; }
    bool mayConnect() const override { return _mayConnect; }
    uint64_t bytes() const override { return _bytes; }

private:
    Capacity::Setting _capacity;
    double _lastConnect;
    double _lastAttempt;
    bool _mayConnect;
    uint64_t _bytes;
};

/// The routes left to a message that was greylisted: null allows any.
class Greylisted
{
public:
    Greylisted() = default;
    Greylisted(Mta *mta, Ip *ip) : mta(mta), ip(ip) {}
    Greylisted(const Greylisted &) = default;
    Greylisted &operator=(const Greylisted &) = default;
    virtual ~Greylisted() = default;

    /// The only sending MTA that may carry it.
    Mta *mta = nullptr;
    /// The only remote IP it may go to.
    Ip *ip = nullptr;
};

} // namespace Status
