#pragma once
/*
 * What the IP pools reach above them beyond the shared services of `Context`, an interface that the higher role
 * implements so that the pools link none of it: `PoolRoot` (the delivery state that owns the pools, the sending
 * MTAs and the remote IPs, and that routes what the pools' queues hold: `Root`).
 */

namespace RabbitMQ
{
class Handler;
}

namespace Status
{

class Ips;
class Mtas;
class QueueRoot;

/// The delivery state as its pools see it. Main loop.
class PoolRoot
{
public:
    PoolRoot(const PoolRoot &) = delete;
    PoolRoot &operator=(const PoolRoot &) = delete;

    /// Every sending MTA, each of which picks its pool again when the pools change.
    virtual Mtas &mtas() = 0;
    /// The remote IPs, which a pool's pairs with them face.
    virtual Ips &ips() = 0;
    /// Takes in again what the pools' parking queues hand back.
    virtual RabbitMQ::Handler *handler() = 0;
    /// The same as the queues of the pools' pairs with domain groups see it.
    virtual QueueRoot *queueroot() = 0;

protected:
    PoolRoot() = default;
    ~PoolRoot() = default;
};

} // namespace Status
