#pragma once
/*
 * Questions to the broker that it may answer by closing the channel they came
 * on: each goes on a short-lived channel of its own, so that the asker's own
 * channel (its consumer, its unsettled deliveries) stays open.
 */
#include <cstdint>
#include <functional>
#include <string>

namespace AMQP
{
class Table;
class TcpConnection;
} // namespace AMQP

namespace RabbitMQ
{

/**
 * Removes the queue `name` only if the broker itself finds it empty and without
 * consumers at that moment (queue.delete with if-empty and if-unused): a count
 * taken before leaves out what a quorum queue still holds for its dead-letter
 * move and what arrived since. The request goes on a channel of its own, closed
 * at once, since the broker answers a refusal by closing the channel it came
 * on. `done(true)` once the queue is gone; `done(false)` when it is kept: the
 * broker refused, the channel failed, or the queue is a quorum queue, for which
 * the broker (3.x) does not answer the question but ends the whole connection.
 *
 * Runs on the connection's thread. `done` runs there once: within the call for
 * a quorum queue or when no channel can be opened, else with the answer (or the
 * failure of the connection), so it must find its way to an owner that may
 * have gone meanwhile (a lifeline).
 */
void removeIfIdle(AMQP::TcpConnection &connection, const std::string &name, bool quorum,
                  const std::function<void(bool removed)> &done);

/**
 * Whether the queue `name` can be consumed now (a passive declaration): false
 * when it does not exist or its node is gone, which a consume on the asker's
 * channel would answer by closing that channel. `done` runs once on the
 * connection's thread, within the call when no channel can be opened.
 */
void probe(AMQP::TcpConnection &connection, const std::string &name, const std::function<void(bool available)> &done);

/**
 * Declares the queue `name` (with `flags` and `arguments`) and, when `exchange` is not empty, binds it there by
 * its name, sent behind the declaration so that it only runs once the queue is there. A refusal closes only the
 * short-lived channel they go on. `declared` runs with the broker's answer, `refused` with its reason, or within
 * the call when no channel can be had; once, on the connection's thread, so each must find its way to an owner
 * that may have gone meanwhile (a lifeline).
 */
void declare(AMQP::TcpConnection &connection, const std::string &name, int flags, const AMQP::Table &arguments,
             const std::string &exchange,
             const std::function<void(const std::string &name, uint32_t messages, uint32_t consumers)> &declared,
             const std::function<void(const char *message)> &refused);

/// The seconds before try `attempts` (from 0) of a consumer that the broker cancelled: 1, 2, 4, then every 5.
inline double backoff(int attempts)
{
    return attempts >= 3 ? 5.0 : static_cast<double>(1 << attempts);
}

} // namespace RabbitMQ
