#pragma once
#include "browse/handler.h"

#include <deque>

namespace Norvander::Browse
{

/// Idle keep-alive connections of one host queue, waiting for the next request.
class Idle : public Handler
{
public:
    class Handler
    {
    public:
        virtual void onEmpty(Idle *idle) = 0;

    protected:
        ~Handler() = default;
    };

    explicit Idle(Idle::Handler *handler) : _handler(handler) {}
    Idle(const Idle &) = delete;
    Idle &operator=(const Idle &) = delete;
    ~Idle();

    void add(Connection *connection) { _connections.push_back(connection); }
    /// Leaves the pool without being closed or reported (it is being taken over).
    void take(Connection *connection);
    /// Leaves the pool, detached and closed.
    void remove(Connection *connection);
    /// Closes every connection (they leave when they report their close).
    void close();

    bool empty() const { return _connections.empty(); }
    const std::deque<Connection *> &connections() const { return _connections; }

private:
    void onFailed(const char *message) override { (void)message; }
    void onExpired(Connection *connection) override { leave(connection); }
    void onAvailable(Connection *connection) override { (void)connection; }
    void onHeader(Connection *connection, const Header &header) override;
    void onReceived(Connection *connection, const char *data, size_t size) override;
    void onCompleted(Connection *connection) override { remove(connection); }
    void onError(Connection *connection, const char *message) override;
    void onLost(Connection *connection) override { onError(connection, "connection lost"); }
    void onClosed(Connection *connection) override { leave(connection); }
    /// Leaves the pool and tells the queue when it became empty.
    void leave(Connection *connection);

    std::deque<Connection *> _connections;
    Idle::Handler *_handler;
};

} // namespace Norvander::Browse
