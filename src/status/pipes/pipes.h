#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Email
{
class Deliverable;
}

namespace Status
{

class DomainGroup;
class Pipe;
class Tag;

/**
 * The open connections of one sending MTA towards one remote IP, in the order
 * they were made: counts by state and tag, the choice of a connection for a
 * queued message, and closing. Held by its `MtaIp`; it lists connections
 * without owning them (a pipe deletes itself once its worker is done), so
 * destroying the list closes nothing. Main loop only.
 *
 * "Still connecting" means created or connecting; a connection's idle deadline
 * is its time plus connection_maxidletime (3600 seconds when that is 0).
 */
class Pipes
{
public:
    /// Called with (tag, 1) for every tag of every connection counted.
    using TagCallback = std::function<void(const Tag &, uint64_t)>;
    using Predicate = std::function<bool(const Pipe *)>;

    Pipes() = default;
    Pipes(const Pipes &) = delete;
    Pipes &operator=(const Pipes &) = delete;
    virtual ~Pipes() = default;

    size_t connections() const { return _pipes.size(); }
    /// The listed connections and those closed and not yet ended: what the receiver still counts, since a socket
    /// stays open until the session's QUIT is answered.
    size_t sockets() const { return _pipes.size() + _closing; }
    /// A connection asked to close (+1) has ended (-1).
    void closing(int delta) { _closing += static_cast<size_t>(static_cast<ptrdiff_t>(delta)); }
    size_t connecting() const;
    size_t idle() const;
    size_t connections(const Tag &tag) const;
    size_t connecting(const Tag &tag) const;
    size_t idle(const Tag &tag) const;
    size_t connections(const TagCallback &callback) const;
    size_t connecting(const TagCallback &callback) const;
    size_t idle(const TagCallback &callback) const;
    /// Connections still connecting whose time is later than `now`.
    size_t scheduled(double now) const;
    /// The latest time of the connections still connecting, 0 when none.
    double lastScheduledConnect() const;
    /// The latest time of the delivering connections, 0 when none.
    double lastScheduledAttempt() const;
    /// Messages waiting in the connections' own queues.
    size_t queue() const;
    size_t queue(const Tag &tag) const;
    size_t queue(const std::function<void(const Tag &, size_t)> &callback) const;
    /// The idle connection with the earliest idle deadline, or null; it stays in the list.
    Pipe *extractidle() const;

    /// Appends a new connection.
    void add(Pipe *pipe) { _pipes.push_back(pipe); }
    /// Forgets a connection that is already going away, without closing it.
    void remove(Pipe *pipe);
    /**
     * Queues the message in the connection whose load (messages handed over plus queued) is below
     * `minimum` (1 when 0), else in the least loaded one; false only without any connection.
     */
    bool enqueue(const Email::Deliverable &deliverable, unsigned long minimum);
    /// Asks the connection to close and forgets it.
    void close(Pipe *pipe);
    /// Closes and forgets every connection the predicate holds for; returns how many.
    size_t close(const Predicate &predicate);
    size_t closeconnecting();
    /// Closes the connections still connecting or idle; a delivery in progress is never cut off.
    size_t closeall();
    /// Closes up to `n` idle connections, those with the earliest idle deadline first.
    size_t closeidle(unsigned long n);
    /// Closes the idle connections whose idle deadline is earlier than `time`.
    size_t closeexpired(double time);
    /// The connections drop their queued messages: all, of the group, of the tag, or of both.
    void release();
    void release(const DomainGroup *group);
    void release(const Tag &tag);
    void release(const Tag &tag, const DomainGroup *group);
    /// Closes the connections still connecting that have no message to carry and never had one.
    size_t unneeded();

    const std::vector<Pipe *> &pipes() const { return _pipes; }

private:
    std::vector<Pipe *> _pipes;
    size_t _closing = 0;
};

} // namespace Status
