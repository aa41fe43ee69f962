#pragma once
/*
 * The broker topology, declared once at start-up on one channel of the
 * start-up check's connection (RabbitMQ::Check::run), before any other broker
 * thread exists: the main exchange with the consumed outbox queue and its two
 * bindings, the intake and result queues, the capture of unroutable messages,
 * the delayed retry queues that dead-letter back to the outbox, and the
 * exchange of the temporary (parking) queues. Every refusal is a critical line
 * of the application log that starts with "Unable to "; the broker then closes
 * the channel, so the check fails and start-up stops.
 *
 * On the start thread, before any broker thread exists: `Check` (the first address of a `RabbitMQ::Addresses` list
 * that answers, tried in order on a private loop run only inside its constructor, `run` and destructor; its index
 * is what the configuration stores; a refused certificate counts as a failed address; "No AMQP server is
 * accessible" when none answers), `Initialize` (the topology as a function object run on a channel of the check:
 * the unroutable capture as a fanout exchange with its queue, the consumed queue, the main exchange, the intake and
 * result queues, the delayed queues named "<rabbitmq-queue>+NNNN" that dead-letter back through the main exchange
 * with the outbox key, as quorum queues by default so that their dead letters reach it at least once, the temporary
 * exchange; quorum settings the broker would refuse stop it before anything is sent); `Outboxes`, immutable and read by
 * any broker thread: a retry delay to exchange, routing key (the delayed queue's own name), reply-to and applied delay.
 *
 * It links: amqp, config, global, foundation_event, foundation_logging.
 */
#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace AMQP
{
class Table;
class TcpChannel;
} // namespace AMQP

namespace Config
{
class Rabbit;
class Delayed;
class Temporary;
} // namespace Config

namespace RabbitMQ
{

class Check;

/**
 * A copyable function object over the three sections, which must outlive it; it
 * keeps no state between calls but the queues `declare` took as they are, and what it leaves behind on the channel (the
 * error reports) holds copies, so it may be destroyed before the answers come.
 */
class Initialize
{
public:
    Initialize(const Config::Rabbit &rabbit, const Config::Delayed &delayed, const Config::Temporary &temporary);
    virtual ~Initialize() = default;

    /**
     * Sends every declaration and binding and returns at once; the answers arrive
     * while the channel's loop runs. False, with one critical line and nothing
     * sent, when the settings ask for queues that the broker is known to refuse
     * (quorum queues that are not durable, or temporary ones with priorities).
     */
    bool operator()(AMQP::TcpChannel &channel) const;

    /**
     * The start-up's declarations on the check's connection: first each queue that the operator may have made of
     * another type (the consumed, intake, result and unroutable queues) is asked for on a channel of its own, and
     * one that exists as another type (a quorum queue, say) is taken as it is, with an info line naming its type,
     * instead of being declared again; then everything on one channel, as `operator()`. False as `Check::run` is.
     */
    bool declare(Check &check) const;

private:
    /// Whether the queue is taken as the operator made it.
    bool taken(const std::string &name) const { return _taken->count(name) != 0; }
    /// The arguments of the consumed, intake and result queues; with no priorities, those of the unroutable queue.
    AMQP::Table queueArguments(uint8_t maxpriority) const;
    /// The type of the existing queue `name` when it is another one than asked for, else empty.
    std::string foreign(Check &check, const std::string &name, const AMQP::Table &arguments) const;
    /// The reason why the queue settings cannot work, and the queue it names; empty when they can.
    std::string refusal(std::string &queue) const;
    void unroutable(AMQP::TcpChannel &channel, const std::string &name) const;
    /// False, and nothing sent, for an empty name.
    bool declarequeue(AMQP::TcpChannel &channel, const std::string &name, uint8_t maxpriority) const;
    void regular(AMQP::TcpChannel &channel, const std::string &name, uint8_t maxpriority) const;
    void delayed(AMQP::TcpChannel &channel, uint64_t seconds) const;

    const Config::Rabbit &_rabbit;
    const Config::Delayed &_delayed;
    const Config::Temporary &_temporary;
    /// Shared by the copies that `Check::run` makes.
    std::shared_ptr<std::set<std::string>> _taken = std::make_shared<std::set<std::string>>();
};

} // namespace RabbitMQ
