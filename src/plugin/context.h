#pragma once
/*
 * The handles a plugin holds for a worker and for one SMTP connection. Both
 * belong to one SMTP worker thread and are used only there.
 */
#include <cstddef>

namespace Norvander::Event
{
class Loop;
}

/// One plugin on one SMTP worker, from the worker's start until it ended.
class KS_Context
{
public:
    KS_Context(Norvander::Event::Loop *loop, size_t index) : _loop(loop), _index(index) {}

    Norvander::Event::Loop *loop() const { return _loop; }
    size_t index() const { return _index; }
    void *data() const { return _data; }
    void setData(void *data) { _data = data; }

private:
    Norvander::Event::Loop *_loop;
    size_t _index;
    void *_data = nullptr;
};

namespace Plugin
{

/// What a plugin may do with an SMTP connection, incoming or outgoing.
class SmtpConnection
{
public:
    virtual int fd() const = 0;
    virtual bool secure() const = 0;
    virtual bool authenticated() const = 0;
    virtual void setAuthenticated(bool value) = 0;
    /// Writes the bytes to the peer; what the connection took.
    virtual size_t send(const char *data, size_t size) = 0;

protected:
    ~SmtpConnection() = default;
};

} // namespace Plugin

/// One plugin on one SMTP connection, for the connection's life.
class KS_Connection
{
public:
    /// Ends the hook this plugin holds: the three calls a plugin may make.
    class Owner
    {
    public:
        virtual void onFinished(size_t index) = 0;
        virtual void onProceed(size_t index) = 0;
        virtual void onRetry(size_t index) = 0;

    protected:
        ~Owner() = default;
    };

    KS_Connection(Plugin::SmtpConnection *connection, size_t index, Owner *owner)
        : _connection(connection), _index(index), _owner(owner)
    {
    }

    Plugin::SmtpConnection *connection() const { return _connection; }
    size_t index() const { return _index; }
    Owner *owner() const { return _owner; }
    void *data() const { return _data; }
    void setData(void *data) { _data = data; }

private:
    Plugin::SmtpConnection *_connection;
    size_t _index;
    void *_data = nullptr;
    Owner *_owner;
};
