#include "threads/connections.h"

#include "config/smtp.h"
#include "foundation/event/loop.h"

#include <sys/resource.h>

#include <ev.h>

namespace Smtp
{

namespace
{

/// The open-file limit less what the rest of the process needs (logs, broker, database, listeners).
uint64_t openFiles()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 512;
    const uint64_t reserve = 64;
    return limit.rlim_cur > reserve ? limit.rlim_cur - reserve : 1;
}

uint64_t limitOf(uint64_t configured, uint64_t fallback)
{
    return configured != 0 ? configured : fallback;
}

/**
 * Clears a flag on the main loop when its direction has room. A thread that
 * crosses the limit while the flag is still set tells nobody, so after the
 * clear the room is tested again and the flag set back when it is gone; and
 * since a thread that counted down meanwhile saw a clear flag and sent no
 * wake-up, the room is tested once more after setting it back.
 */
template <typename Room> bool release(std::atomic<uint8_t> &flag, Room room)
{
    while (flag.load() != 0 && room())
    {
        uint8_t set = 1;
        if (!flag.compare_exchange_strong(set, 0)) return false;
        if (room()) return true;
        uint8_t clear = 0;
        if (!flag.compare_exchange_strong(clear, 1)) return false;
    }
    return false;
}

} // namespace

Connections::Connections(Norvander::Event::Loop *loop, const Config::SMTP &smtp, Smtp::Handler *handler)
    : _total(limitOf(smtp.connections(), openFiles())),
      _maxOutgoing(limitOf(smtp.connectionsOut(), limitOf(smtp.connections(), openFiles()))),
      _maxIncoming(limitOf(smtp.connectionsIn(), limitOf(smtp.connections(), openFiles()))), _watcher(loop, this),
      _handler(handler), _loop(loop)
{
    ev_unref(_loop->loop());
}

Connections::~Connections()
{
    ev_ref(_loop->loop());
    _watcher.stop();
}

bool Connections::roomOutgoing() const
{
    const uint64_t out = _outgoing.load(), in = _incoming.load();
    return out + in < _total && (_maxOutgoing == 0 || out < _maxOutgoing);
}

bool Connections::roomIncoming() const
{
    const uint64_t out = _outgoing.load(), in = _incoming.load();
    return out + in < _total && (_maxIncoming == 0 || in < _maxIncoming);
}

bool Connections::block(bool incoming, bool outgoing)
{
    std::lock_guard lock(_mutex);
    uint8_t clear = 0;
    const bool in = incoming && _blockedIncoming.compare_exchange_strong(clear, 1);
    clear = 0;
    const bool out = outgoing && _blockedOutgoing.compare_exchange_strong(clear, 1);
    if (!in && !out) return false;
    _handler->onOutOfConnections(this, in, out);
    // A connection that ended between our count and the flag saw no flag and woke
    // nobody; without this the direction would stay blocked with room to spare.
    if ((in && roomIncoming()) || (out && roomOutgoing())) _watcher.synchronize();
    return true;
}

bool Connections::notify(int delta)
{
    const uint64_t all = _outgoing.load() + _incoming.load();
    if (delta > 0) return all >= _total && block(true, true);
    if (delta == 0 || all >= _total) return false;
    if (_blockedIncoming.load() == 0 && _blockedOutgoing.load() == 0) return false;
    _watcher.synchronize();
    return true;
}

uint64_t Connections::outgoing(int delta)
{
    const uint64_t count = _outgoing.fetch_add(static_cast<uint64_t>(static_cast<int64_t>(delta))) +
                           static_cast<uint64_t>(static_cast<int64_t>(delta));
    if (notify(delta) || _maxOutgoing == 0) return count;
    if (delta > 0 && count >= _maxOutgoing && _blockedOutgoing.load() == 0)
        block(false, true);
    else if (delta < 0 && _blockedOutgoing.load() != 0 && count < _maxOutgoing)
        _watcher.synchronize();
    return count;
}

uint64_t Connections::incoming(int delta)
{
    const uint64_t count = _incoming.fetch_add(static_cast<uint64_t>(static_cast<int64_t>(delta))) +
                           static_cast<uint64_t>(static_cast<int64_t>(delta));
    if (notify(delta) || _maxIncoming == 0) return count;
    if (delta > 0 && count >= _maxIncoming && _blockedIncoming.load() == 0)
        block(true, false);
    else if (delta < 0 && _blockedIncoming.load() != 0 && count < _maxIncoming)
        _watcher.synchronize();
    return count;
}

void Connections::onSynchronize()
{
    std::lock_guard lock(_mutex);
    if (_blockedIncoming.load() == 0 && _blockedOutgoing.load() == 0) return;
    const bool in = release(_blockedIncoming, [this] { return roomIncoming(); });
    const bool out = release(_blockedOutgoing, [this] { return roomOutgoing(); });
    _handler->onConnectionsAvailable(this, in, out);
}

} // namespace Smtp
