#pragma once
#include <memory>

namespace Email
{
class Message;
}

namespace Threads
{
class Worker;
}

namespace RabbitMQ
{

class Handler;

/**
 * What a broker thread (a consumer, a publisher, a temporary queue on it) asks of
 * the hub. Every operation may be called from any thread; none waits for the main
 * loop, and none may be called after the hub is gone.
 */
class Parent
{
public:
    virtual ~Parent() = default;

    /// Adds `count` (negative to give back) to the prefetch that parking queues hold beside the outbox.
    virtual void reserve(int count) = 0;
    /// Hands a job to the next SMTP worker.
    virtual void emit(Threads::Worker *worker) = 0;
    /// Hands a message to `handler` on the main loop; messages of one thread keep their order.
    virtual void emit(Handler *handler, std::shared_ptr<Email::Message> &&message) = 0;
    /// A broker failure: the application hears of it on the main loop and ends the run.
    virtual void report(const char *message) = 0;
    /// A consumer has ended (its connection failed or was closed after a stop).
    virtual void finish() = 0;
};

} // namespace RabbitMQ
