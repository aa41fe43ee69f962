#pragma once
#include "httpd/websocket.h"
#include "log/filter.h"

#include <cstdint>
#include <memory>

namespace Norvander::Event
{
class Loop;
}
namespace Norvander::Httpd
{
class Header;
class Variables;
} // namespace Norvander::Httpd
namespace Database
{
class Snapshot;
}

namespace Log
{

class Attempts;
class AttemptJson;

/**
 * One console client watching delivery attempts live ("/log"): every attempt that the attempt log writes and that
 * passes the client's filter is sent as one JSON text message, with "skipped" added.
 *
 * Made on the web server thread; once connected, its WebSocket is moved onto the attempt log's writer thread, where
 * everything else happens. After each message it pings, and after two unanswered pings it holds back: matching
 * attempts are then only counted until every ping is answered, and the count travels as "skipped" with the next
 * message, so a client that stops reading costs the writer about two messages.
 *
 * Owns itself: it deletes itself when its WebSocket closes. The attempt log's lists only point at it.
 */
class Monitor : public Norvander::Httpd::Endpoint
{
public:
    Monitor(Attempts *attempts, const Norvander::Httpd::Variables &variables,
            const std::shared_ptr<const Database::Snapshot> &snapshot);

    /**
     * Writer thread: puts the socket on the writer's loop without keeping that loop running, then handles input
     * that came before; the monitor may be gone when this returns (a client that already closed).
     */
    void attach(Norvander::Event::Loop *loop);
    /// Writer thread: one written attempt. Never throws; the object gets this monitor's "skipped".
    void send(AttemptJson &attempt);
    /// Starts the close handshake without a status code.
    void close();
    /// Drops the connection of a client that did not answer the close; the monitor is gone afterwards.
    void abort();

    int32_t pings() const { return _pings; }
    int32_t skipped() const { return _skipped; }
    bool waiting() const { return _waiting; }

private:
    /// Web server thread: hands the stream to the attempt log.
    void onConnected(Norvander::Httpd::WebSocket *socket, const Norvander::Httpd::Header &header) override;
    void onPong(Norvander::Httpd::WebSocket *socket) override;
    /// Writer thread: leaves the attempt log and deletes the monitor.
    void onClosed(Norvander::Httpd::WebSocket *socket) override;

    Attempts *_attempts;
    Filter _filter;
    Norvander::Httpd::WebSocket *_socket = nullptr;
    Norvander::Event::Loop *_loop = nullptr;
    int32_t _pings = 0;
    int32_t _skipped = 0;
    bool _waiting = false;
};

} // namespace Log
