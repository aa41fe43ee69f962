#include "log/monitor.h"

#include "foundation/event/loop.h"
#include "log/attemptjson.h"
#include "log/attempts.h"
#include "web/buffer.h"

#include <ev.h>

#include <exception>

namespace Log
{

Monitor::Monitor(Attempts *attempts, const Norvander::Httpd::Variables &variables,
                 const std::shared_ptr<const Database::Snapshot> &snapshot)
    : _attempts(attempts), _filter(variables, snapshot)
{
}

void Monitor::onConnected(Norvander::Httpd::WebSocket *socket, const Norvander::Httpd::Header &)
{
    _socket = socket;
    // No callback arrives from here until the writer attaches it.
    socket->handover([this] { _attempts->add(this); });
}

void Monitor::attach(Norvander::Event::Loop *loop)
{
    if (_socket == nullptr) return;
    _loop = loop;
    // An open monitor must not keep the writer's loop running; onClosed gives the reference back.
    ev_unref(loop->loop());
    _socket->attach(loop);
    // A close that came before the hand-over ends the monitor here.
    _socket->report();
}

void Monitor::send(AttemptJson &attempt)
{
    if (_socket == nullptr) return;
    try
    {
        if (!_filter.match(attempt)) return;
        if (_waiting)
        {
            ++_skipped;
            return;
        }
        attempt.json().set("skipped", Norvander::JSON::Value(_skipped));
        {
            Web::Buffer buffer(_socket);
            attempt.json().dumpto(buffer);
        }
        _skipped = 0;
        _socket->ping();
        if (++_pings > 1) _waiting = true;
    }
    catch (const std::exception &)
    {
        // Lost for this monitor only; the buffer has ended a message it began.
    }
}

void Monitor::onPong(Norvander::Httpd::WebSocket *)
{
    // Only a pong that answers a ping counts: unsolicited ones (which RFC 6455 allows) must not let a client that
    // never reads make the writer buffer without bound.
    if (_pings > 0) --_pings;
    if (_waiting && _pings == 0) _waiting = false;
}

void Monitor::close()
{
    if (_socket != nullptr) _socket->close(0);
}

void Monitor::abort()
{
    // the stream's end removes and deletes the monitor
    if (_socket != nullptr) _socket->abort();
}

void Monitor::onClosed(Norvander::Httpd::WebSocket *)
{
    _socket = nullptr;
    _attempts->remove(this);
    if (_loop != nullptr) ev_ref(_loop->loop());
    delete this;
}

} // namespace Log
