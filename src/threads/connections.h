#pragma once
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Norvander::Event
{
class Loop;
}

namespace Config
{
class SMTP;
}

namespace Smtp
{

class Connections;

/**
 * What the owner of the connection counter (the application) is told when a
 * limit is reached and when there is room again.
 */
class Handler
{
public:
    /**
     * A limit has just been reached: `incoming` says that incoming connections must
     * stop, `outgoing` that outgoing ones must. Runs on the thread whose count
     * crossed the limit, often a worker thread, so the reaction must be safe from
     * any thread.
     */
    virtual void onOutOfConnections(Connections *connections, bool incoming, bool outgoing) = 0;

    /**
     * There is room again: `incoming` says incoming connections may be accepted
     * again, `outgoing` that outgoing ones may be opened. Main loop only; may come
     * with both false when the counts climbed back before the main loop looked.
     */
    virtual void onConnectionsAvailable(Connections *connections, bool incoming, bool outgoing) = 0;

protected:
    ~Handler() = default;
};

/**
 * The one process-wide count of open SMTP connections, incoming (server sessions,
 * counted on their worker threads) and outgoing (pipes, counted on the main loop),
 * with a total limit and a limit per direction. The handler hears once when a
 * limit is reached and again, on the main loop, when there is room. The delivery
 * state reads the counts and limits directly to decide whether it may open
 * another connection. Made on the main thread before the delivery state and the
 * worker pool; the counts may change on any thread.
 */
class Connections : public Norvander::Event::SyncHandler
{
public:
    /// A limit of 0 in the section becomes the open-file limit less a reserve.
    Connections(Norvander::Event::Loop *loop, const Config::SMTP &smtp, Smtp::Handler *handler);
    Connections(const Connections &) = delete;
    Connections &operator=(const Connections &) = delete;
    virtual ~Connections();

    /// Any thread. Adds `delta` to the outgoing count and returns the new count.
    uint64_t outgoing(int delta);
    /// Any thread. Adds `delta` to the incoming count and returns the new count.
    uint64_t incoming(int delta);
    /// The total-limit test shared by both directions; true when it dealt with the change.
    bool notify(int delta);
    /// Main loop: the report that there is room again.
    void onSynchronize() override;

    uint64_t outgoing() const { return _outgoing.load(std::memory_order_relaxed); }
    uint64_t incoming() const { return _incoming.load(std::memory_order_relaxed); }
    /// Over both directions.
    uint64_t limit() const { return _total; }
    uint64_t outgoingLimit() const { return _maxOutgoing; }
    uint64_t incomingLimit() const { return _maxIncoming; }

    /**
     * Outgoing connections that are still being set up, and those that are set up:
     * kept by the SMTP client for the console's view of the connections, never part
     * of the limits. Any thread.
     */
    void connecting(int delta) { _connecting.fetch_add(static_cast<uint64_t>(delta), std::memory_order_relaxed); }
    void connected(int delta) { _connected.fetch_add(static_cast<uint64_t>(delta), std::memory_order_relaxed); }
    uint64_t connecting() const { return _connecting.load(std::memory_order_relaxed); }
    uint64_t connected() const { return _connected.load(std::memory_order_relaxed); }

private:
    /// Whether a direction has room with the counts of this moment.
    bool roomOutgoing() const;
    bool roomIncoming() const;
    /// Sets the flags that are clear and tells the handler about those; false when both were set.
    bool block(bool incoming, bool outgoing);

    uint64_t _total;
    uint64_t _maxOutgoing;
    uint64_t _maxIncoming;
    std::atomic<uint64_t> _outgoing{0};
    std::atomic<uint64_t> _incoming{0};
    std::atomic<uint64_t> _connecting{0};
    std::atomic<uint64_t> _connected{0};
    /// On the main loop, unreferenced: it never keeps the loop running by itself.
    Norvander::Event::SyncWatcher _watcher;
    /// Set by the thread that reports a limit, cleared by the main loop when there is room.
    std::atomic<uint8_t> _blockedOutgoing{0};
    std::atomic<uint8_t> _blockedIncoming{0};
    // Named in full: inside this class "Handler" is the event library's base of SyncHandler.
    Smtp::Handler *_handler;
    Norvander::Event::Loop *_loop;
    /**
     * Held while a flag changes and the handler hears of it, so that the handler's
     * calls come in the order of the changes: a pause reported by a worker can
     * never overtake the main loop's report of room, or come after it for a change
     * the main loop already undid. Taken only when a limit is crossed or there may
     * be room again; recursive because the handler may count a connection while
     * it is being told (the main loop opens connections when told of room).
     */
    std::recursive_mutex _mutex;
};

} // namespace Smtp
