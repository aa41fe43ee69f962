#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::NoSql
{

class Connection;
class Handler;
namespace Detail
{
class Core;
class Inbox;
struct Answer;
} // namespace Detail

/**
 * A handle on one connection for one loop: made, used and destroyed on that loop's
 * thread, which may differ from the connection's. It keeps one watcher on the loop
 * (a caller that must not be kept running drops its loop reference). Every issued
 * operation is answered by exactly one `Handler` callback on this loop, on a later
 * loop pass; handlers must outlive their operations or be cancelled.
 */
class Reference
{
public:
    Reference(Event::Loop *loop, Connection *connection);
    Reference(const Reference &) = delete;
    Reference &operator=(const Reference &) = delete;
    /**
     * Detaches. On a thread-backed engine it first waits until every operation issued
     * here has been answered and delivers those answers to their handlers; on the
     * loop-backed engines unanswered operations are dropped.
     */
    virtual ~Reference();

    void get(const std::string &key, Handler *handler);
    /// The entry expires `ttl` seconds after this loop's current time; a ttl of 0 or
    /// less keeps it until it is removed. The bytes are copied before the call returns.
    void set(const std::string &key, const char *data, size_t size, long ttl, Handler *handler);
    /// Without a handler the answer goes nowhere.
    void remove(const std::string &key, Handler *handler = nullptr);
    /// The handler hears nothing more of the operations it issued so far.
    void cancel(Handler *handler);

    Event::Loop *loop() const { return _loop; }

private:
    friend class Detail::Inbox;
    void issue(int kind, const std::string &key, std::string &&value, int64_t expiry, Handler *handler);
    /// Hands the answers that arrived to their handlers, until one of them deletes this reference.
    void deliver();
    void dispatch(Detail::Answer &answer);

    Event::Loop *_loop;
    std::shared_ptr<Detail::Core> _core;
    std::shared_ptr<Detail::Inbox> _inbox;
    /// Operations issued and not yet answered, by id; a cancelled one has no handler.
    std::unordered_map<uint64_t, Handler *> _pending;
    uint64_t _next = 0;
    /// Answers taken from the inbox and not yet handed out.
    std::vector<Detail::Answer> _arrived;
    /// Set by the destructor, so a delivery in progress stops touching this object.
    bool *_alive = nullptr;
};

} // namespace Norvander::NoSql
