#pragma once
#include <memory>

namespace Email
{

class Message;

/**
 * Somewhere a message waits outside the delivery state until it may go on: the broker layer's parking queues.
 * The message readies itself and hands itself over through `Message::park`.
 */
class ParkingLot
{
public:
    virtual void add(const std::shared_ptr<Message> &message) = 0;

protected:
    ~ParkingLot() = default;
};

} // namespace Email
