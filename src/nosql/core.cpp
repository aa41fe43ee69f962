#include "nosql/core.h"

#include "nosql/connection.h"
#include "nosql/monitor.h"
#include "nosql/reference.h"
#include "openssl/openssl.h"

#include <ctime>

namespace Norvander::NoSql::Detail
{

Inbox::Inbox(Event::Loop *loop, Reference *owner) : _owner(owner), _watcher(loop, this) {}

void Inbox::expect()
{
    std::lock_guard lock(_mutex);
    ++_outstanding;
}

void Inbox::post(Answer &&answer)
{
    std::lock_guard lock(_mutex);
    if (_outstanding > 0) --_outstanding;
    if (_detached) return;
    _answers.push_back(std::move(answer));
    // under the lock: detach() stops the watcher under it too, so this never races the stop
    _watcher.synchronize();
    if (_outstanding == 0) _answered.notify_all();
}

std::vector<Answer> Inbox::take()
{
    std::lock_guard lock(_mutex);
    return std::move(_answers);
}

void Inbox::wait()
{
    std::unique_lock lock(_mutex);
    _answered.wait(lock, [this] { return _outstanding == 0; });
}

void Inbox::detach()
{
    std::lock_guard lock(_mutex);
    _detached = true;
    _answers.clear();
    _watcher.stop();
}

void Inbox::onSynchronize()
{
    _owner->deliver();
}

Core::Core(Event::Loop *loop, Connection *connection, Monitor *monitor)
    : _loop(loop), _connection(connection), _monitor(monitor), _watcher(loop, this)
{
}

void Core::submit(Request &&request)
{
    if (threaded())
    {
        if (closed()) return request.answer(false);
        return perform(std::move(request));
    }
    std::unique_lock lock(_mutex);
    if (_closed)
    {
        lock.unlock();
        return request.answer(false);
    }
    _requests.push_back(std::move(request));
    _watcher.synchronize();
}

bool Core::closed() const
{
    std::lock_guard lock(_mutex);
    return _closed;
}

void Core::close()
{
    std::vector<Request> requests;
    {
        std::lock_guard lock(_mutex);
        _closed = true;
        _watcher.stop();
        requests.swap(_requests);
    }
    for (Request &request : requests)
        request.answer(false);
}

void Core::connected()
{
    std::lock_guard lock(_mutex);
    if (_state != quiet) return;
    _state = toConnect;
    _watcher.synchronize();
}

void Core::failed(const std::string &message)
{
    std::lock_guard lock(_mutex);
    if (_state != quiet) return;
    _state = toFail;
    _message = message;
    _watcher.synchronize();
}

void Core::onSynchronize()
{
    // the monitor may delete the connection, and with it maybe the last owner of this core
    auto self = shared_from_this();
    std::vector<Request> requests;
    auto state = quiet;
    std::string message;
    {
        std::lock_guard lock(_mutex);
        requests.swap(_requests);
        if (_state == toConnect || _state == toFail)
        {
            state = _state;
            message = _message;
            _state = reported;
        }
    }
    for (Request &request : requests)
    {
        if (closed())
            request.answer(false);
        else
            perform(std::move(request));
    }
    if (state == quiet || closed()) return;
    if (state == toConnect)
        _monitor->onConnected(_connection);
    else
        _monitor->onError(_connection, message.c_str());
}

int64_t now()
{
    return static_cast<int64_t>(time(nullptr));
}

std::string sha256(const std::string &bytes)
{
    unsigned char digest[32];
    OpenSSL::SHA256(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), digest);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : digest)
        hex += digits[c >> 4], hex += digits[c & 15];
    return hex;
}

} // namespace Norvander::NoSql::Detail
