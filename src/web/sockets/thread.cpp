#include "web/sockets/thread.h"

#include "foundation/toolbox/threadproperties.h"
#include "httpd/websocket.h"
#include "web/buffer.h"

#include <ev.h>

#include <utility>

namespace Web
{

Socket::Socket(Thread *thread, Norvander::Httpd::WebSocket *socket)
    : _thread(thread), _socket(socket), _wakeup(nullptr, this)
{
}

Socket::~Socket()
{
    bool carried = false;
    {
        std::lock_guard lock(_lock);
        _wakeup.stop();
        carried = _started && !_released;
    }
    if (carried) _thread->forget(this);
}

void Socket::send(const Norvander::JSON::Value &value)
{
    std::lock_guard lock(_lock);
    if (_overflow) return;
    _messages.push_back(value);
    if (_messages.size() >= bound)
    {
        // The browser stopped reading: what waits is dropped at once, the stream is closed at the next pass.
        _overflow = true;
        _messages.clear();
    }
    _wakeup.synchronize();
}

void Socket::ping()
{
    ++_pings;
    std::lock_guard lock(_lock);
    _wakeup.synchronize();
}

size_t Socket::waiting() const
{
    std::lock_guard lock(_lock);
    return _messages.size();
}

void Socket::start(Norvander::Event::Loop *loop)
{
    std::lock_guard lock(_lock);
    _started = true;
    _wakeup.start(loop->loop());
}

void Socket::release()
{
    std::lock_guard lock(_lock);
    _wakeup.stop();
    _released = true;
}

void Socket::onWritable()
{
    _draining = false;
    onSynchronize();
}

void Socket::onSynchronize()
{
    std::vector<Norvander::JSON::Value> taken;
    bool overflow = false;
    {
        std::lock_guard lock(_lock);
        if (_released) return;
        overflow = _overflow;
        if (!overflow && !_draining) taken.swap(_messages);
    }
    if (overflow)
    {
        // Behind whatever the stream still has to send.
        if (!_closed) _socket->close(1008);
        _closed = true;
        return;
    }
    if (_draining) return;
    for (const auto &value : taken)
    {
        Buffer buffer(_socket);
        value.dumpto(buffer);
    }
    int pings = _pings.exchange(0);
    for (int i = 0; i < pings; ++i)
        _socket->ping();
    // Nothing more is written until the output has drained (the endpoint's onWritable).
    if (!taken.empty() || pings > 0) _draining = _socket->wait();
}

void Thread::Grace::onExpired()
{
    // Peers that did not answer the close lose their connections now: each endpoint hears the end of its stream here
    // and lets go of its socket, so that neither outlives the loop.
    for (Socket *socket : std::exchange(_thread->_carried, {}))
    {
        Norvander::Httpd::WebSocket *stream = socket->_socket;
        socket->release();
        stream->abort();
    }
    _thread->_expired = true;
    ev_break(_thread->_loop.loop(), EVBREAK_ALL);
}

Thread::Thread() : _wakeup(&_loop, this)
{
    _thread = std::thread([this] { ev_run(_loop.loop(), 0); });
    Norvander::Toolbox::ThreadProperties(_thread).setName("websockets");
}

Thread::~Thread()
{
    _closing = true;
    _stop = true;
    _wakeup.synchronize();
    _thread.join();
    if (_timer.loop() != nullptr)
    {
        ev_ref(_loop.loop());
        _timer.stop();
    }
    _wakeup.stop();
}

Socket *Thread::add(Norvander::Httpd::WebSocket *socket)
{
    auto *result = new Socket(this, socket);
    // The accepting connection lets go of the stream's input only after its callbacks return.
    socket->handover([this, result] { enter(result); });
    return result;
}

void Thread::enter(Socket *socket)
{
    std::lock_guard lock(_lock);
    _new.push_back(socket);
    _wakeup.synchronize();
}

void Thread::close()
{
    _closing = true;
    _wakeup.synchronize();
}

void Thread::onSynchronize()
{
    std::vector<Socket *> taken;
    {
        std::lock_guard lock(_lock);
        taken.swap(_new);
    }
    for (Socket *socket : taken)
    {
        _carried.insert(socket);
        Norvander::Httpd::WebSocket *websocket = socket->_socket;
        websocket->attach(&_loop);
        socket->start(&_loop);
        // What was queued before the take-over goes out first.
        socket->onSynchronize();
        if (_closing) websocket->close(1001);
        // Input that came before the hand-over (a close, too: the socket may be gone after this).
        websocket->report();
    }
    if (_closing) closeAll();
    if (_stop) finish();
}

void Thread::closeAll()
{
    for (Socket *socket : _carried)
        socket->_socket->close(1001);
}

void Thread::finish()
{
    if (!_stop) return;
    if (_timer.loop() == nullptr && !_expired)
    {
        _timer.start(_loop.loop());
        // The grace only bounds the wait: the loop ends before it once every stream is gone.
        ev_unref(_loop.loop());
    }
    // Without its own wake-up the loop ends once the streams' connections have closed too.
    if (_carried.empty()) _wakeup.stop();
}

void Thread::forget(Socket *socket)
{
    _carried.erase(socket);
    if (_stop) finish();
}

} // namespace Web
