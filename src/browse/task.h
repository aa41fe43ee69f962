#pragma once
#include "browse/handler.h"

#include <cstddef>
#include <cstdint>

namespace Norvander::Browse
{

/// One request for a connection of a host queue; the caller's abort handle.
class Task : public Handler, public Operation
{
public:
    class Parent
    {
    public:
        virtual void onAborted(Task *task, size_t index) = 0;
        virtual void onFailed(Task *task, size_t index, const char *message) = 0;
        virtual bool onReusable(Task *task, Connection *connection) = 0;
        virtual void onDisconnected(Task *task) = 0;

    protected:
        ~Parent() = default;
    };

    Task(Parent *parent, uint16_t port, bool secure, size_t limit, Handler *handler, bool verified)
        : _parent(parent), _port(port), _secure(secure), _limit(limit), _handler(handler), _verified(verified)
    {
    }
    ~Task() override = default;

    bool matches(const Connection *connection) const;
    void assign(Operation *operation, size_t index)
    {
        _operation = operation;
        _index = index;
    }
    bool assign(Connection *connection, bool notify);
    void fail(const char *message);
    void abort() override;

    uint16_t port() const { return _port; }
    bool secure() const { return _secure; }
    size_t limit() const { return _limit; }
    size_t index() const { return _index; }

private:
    void onFailed(const char *message) override;
    void onExpired(Connection *connection) override;
    void onConnected(Connection *connection) override;
    void onAvailable(Connection *connection) override;
    void onHeader(Connection *connection, const Header &header) override;
    void onChunk(Connection *connection, size_t size) override;
    void onReceived(Connection *connection, const char *data, size_t size) override;
    void onCompleted(Connection *connection) override;
    void onError(Connection *connection, const char *message) override;
    void onLost(Connection *connection) override;
    void onClosed(Connection *connection) override;
    void onAborted() override;
    /// Passes the end of the connection on and deletes the task.
    void end();

    Parent *_parent;
    uint16_t _port;
    bool _secure;
    bool _keepAlive = false;
    size_t _index = 0;
    size_t _limit;
    Operation *_operation = nullptr;
    Handler *_handler;
    /// Refuse the connection unless its TLS peer is verified for the host name.
    bool _verified;
};

} // namespace Norvander::Browse
