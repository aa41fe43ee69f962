#pragma once
/*
 * What connections and references share: the operations on their way to an engine
 * (`Request`), the answers on their way back (`Answer`, collected by each
 * reference's `Inbox`), and the engine side of a connection (`Core`), which both the
 * connection and its references hold so that either may go first.
 */
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Norvander::NoSql
{
class Connection;
class Monitor;
class Reference;
} // namespace Norvander::NoSql

namespace Norvander::NoSql::Detail
{

enum Kind
{
    getting = 0,
    setting = 1,
    removing = 2,
};

struct Answer
{
    uint64_t id;
    int kind;
    bool ok;
    std::string key;
    std::string value;
};

/// The answers of one reference, handed from any thread to the reference's loop.
class Inbox final : private Event::SyncHandler
{
public:
    Inbox(Event::Loop *loop, Reference *owner);
    Inbox(const Inbox &) = delete;
    Inbox &operator=(const Inbox &) = delete;
    ~Inbox() = default;

    /// Reference's thread: one more answer will come.
    void expect();
    /// Any thread. Dropped once the inbox is detached.
    void post(Answer &&answer);
    /// Reference's thread.
    std::vector<Answer> take();
    /// Reference's thread: blocks until every expected answer has been posted.
    void wait();
    /// Reference's thread: stops the wake-up; later answers are dropped.
    void detach();

private:
    void onSynchronize() override;

    std::mutex _mutex;
    std::condition_variable _answered;
    std::vector<Answer> _answers;
    size_t _outstanding = 0;
    bool _detached = false;
    Reference *_owner;
    Event::SyncWatcher _watcher;
};

struct Request
{
    uint64_t id;
    int kind;
    std::string key;
    std::string value;
    /// Seconds since the epoch; 0 never expires.
    int64_t expiry;
    /// Null for work of the engine's own, whose answer goes nowhere.
    std::shared_ptr<Inbox> inbox;

    void answer(bool ok, std::string &&found = {})
    {
        if (inbox) inbox->post(Answer{id, kind, ok, std::move(key), std::move(found)});
    }
};

/**
 * The engine of one connection. Made and closed on the connection's loop, where it
 * keeps the connection's one watcher: it reports to the monitor through it and, for
 * the loop-backed engines, receives the requests of references on other threads.
 */
class Core : public std::enable_shared_from_this<Core>, private Event::SyncHandler
{
public:
    Core(Event::Loop *loop, Connection *connection, Monitor *monitor);
    Core(const Core &) = delete;
    Core &operator=(const Core &) = delete;
    virtual ~Core() = default;

    /// Connection's loop, once, right after construction.
    virtual void start() = 0;
    /// Any thread. After close every request is answered at once with failure.
    void submit(Request &&request);
    virtual bool busy() const { return false; }
    /// Whether references wait for their answers when they are destroyed.
    virtual bool threaded() const = 0;
    /// Connection's loop, once: the connection is gone.
    virtual void close();

    /// Any thread: the store is ready, or failed (reported once, on the connection's loop).
    void connected();
    void failed(const std::string &message);

protected:
    /// A request that reached the engine. Threaded engines take it on the calling thread;
    /// the others get it on the connection's loop.
    virtual void perform(Request &&request) = 0;
    bool closed() const;

    Event::Loop *_loop;

private:
    void onSynchronize() override;

    mutable std::mutex _mutex;
    bool _closed = false;
    std::vector<Request> _requests;
    /// The monitor hears one of the two, once.
    enum
    {
        quiet,
        toConnect,
        toFail,
        reported,
    } _state = quiet;
    std::string _message;
    Connection *_connection;
    Monitor *_monitor;
    Event::SyncWatcher _watcher;
};

/// Seconds since the epoch, of the wall clock that expiry times use.
int64_t now();
/// The lower-case hexadecimal SHA-256 of the bytes.
std::string sha256(const std::string &bytes);

} // namespace Norvander::NoSql::Detail
