#pragma once
/*
 * The parking places of the delivery state: `Parking` and `Temporary` (the `Email::ParkingLot` of
 * `Email::Message::park`), one handle per parking place on the main loop, holding at most one temporary queue, made
 * on the first message parked on the next publisher in turn (`Publisher::temporary`, through the hub's publisher
 * set) and let go of by `flush` or `assign`; `TempQueue` on
 * its publisher thread (created, declaring, binding, active, flushing, closing, or inert after a failure until its
 * publisher goes): a name unique in the process (`QueueName`, taken in `Locks`, cut to 255 characters) declared on
 * a side channel (a refusal for every name ends after three more names in one critical line and the hub's
 * `report`), bound to the temporary exchange (or none: the default exchange), the parked messages published
 * mandatory in parking order, consumed back at the owner's qos (never above "rabbitmq-qos" or 65535) reserved
 * against the outbox window through the hub, each record assembled by the `Decompressor` into an `Email::Message`
 * whose handler is the queue and handed to the owner's handler through the hub; settlements batched per wake-up;
 * re-declared every 10 s (its size corrected); a record that cannot be built dead-lettered; `FlushOperation` on the
 * same thread: the rest rejected into the outbox through the dead-letter route, a count every 5 s, cancel, delete,
 * and the name free again; `TempQueueProperties`, the arguments of every declaration (message lifetime and queue
 * expiry in 64 bits, clamped so that "x-expires" fits 32 bits and outlives the messages by ten minutes).
 *
 * It links: amqp, email, config, global, foundation_event, foundation_logging, foundation_toolbox.
 */
#include "email/parkinglot.h"

#include <cstdint>
#include <memory>
#include <string>

namespace RabbitMQ
{

class Connection;
class Handler;
class TempQueue;

/**
 * One parking place of a delivery-state object: at most one temporary broker
 * queue, made on the first message parked, into which messages go that the
 * object cannot keep or send now, and from which they come back to the handler
 * at the pace the owner allows. Owned by its delivery-state object and used on the
 * main loop only; the temporary queue itself runs on a publisher thread.
 */
class Parking : public Email::ParkingLot
{
public:
    /**
     * `name` is the base of the queue's name, formed by the owner ("parking",
     * "from:..." with " to:..." or " tag:..."). Messages come back to `handler`;
     * `qos` of them may be in memory at once, none while it is 0.
     */
    Parking(Connection *hub, Handler *handler, std::string name, uint64_t qos = 0);
    Parking(const Parking &) = delete;
    Parking &operator=(const Parking &) = delete;
    /// Flushes the queue and drops the messages still on their way to the handler.
    virtual ~Parking();

    /// Publishes the message into the queue, which is made first when there is none.
    void add(const std::shared_ptr<Email::Message> &message) override;

protected:
    /// Null until the first message is parked, and again after a flush.
    TempQueue *_queue = nullptr;
    Connection *_hub;
    Handler *_handler;
    uint64_t _qos;
    std::string _name;
};

} // namespace RabbitMQ
