#pragma once
/*
 * The publisher threads of the hub with what they share: the retry targets and
 * the retry statistics. Every publication goes to the next publisher in turn,
 * chosen with one atomic step and no lock. Built and destroyed by the hub on the
 * main loop; `next` and `assign` may be called from any thread.
 */
#include "rabbitmq/outboxes.h"
#include "rabbitmq/publisher.h"
#include "rabbitmq/statistics.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Config
{
class File;
}

namespace RabbitMQ
{

class Parent;
class Watchers;

class Publishers
{
public:
    /**
     * Builds the retry targets, starts the statistics thread, then "rabbitmq-publishers"
     * publishers (at least one). Nothing passed is owned; all must outlive the set.
     */
    Publishers(Parent *hub, Watchers &relay, Storage::Connection *store, Log::Attempts *attempts,
               Log::Received *received, const Config::File &config,
               const std::shared_ptr<const Rewrites::Settings> &rewrites);
    Publishers(const Publishers &) = delete;
    Publishers &operator=(const Publishers &) = delete;
    /// Stops, then the publishers go with their temporary queues, then the statistics thread is joined.
    virtual ~Publishers();

    /**
     * Each publisher waits for its confirmations (all at once, each within its grace) and joins its thread; then what
     * the temporary queues of all of them hold unpublished goes back. The queues stay until the destructor, so that the
     * messages they handed out and others still hold (the attempt log's) settle through them. Idempotent.
     */
    void stop();
    /// Any thread, at the program's stop: every publisher's parking queues and flushes end at once.
    void end();

    /// The publisher for the next piece of work: the first call gives index 1 (mod the count), then 2, ...
    Publisher &next();
    /// The new rewrite settings for every publisher's temporary queues.
    void assign(const std::shared_ptr<const Rewrites::Settings> &rewrites);

    size_t count() const { return _count; }
    Publisher &at(size_t index) { return *_publishers.at(index); }
    const Outboxes &outboxes() const { return _outboxes; }
    Statistics &statistics() { return _statistics; }

private:
    std::vector<std::unique_ptr<Publisher>> _publishers;
    std::atomic<uint64_t> _turn = 0;
    size_t _count;
    Outboxes _outboxes;
    Statistics _statistics;
};

} // namespace RabbitMQ
