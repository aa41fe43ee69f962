/*
 * Parks messages in a queue that is requested with the first message, so a null queue pointer
 * means that nothing was parked yet, or that the queue was flushed or handed over.
 */
#include "rabbitmq/parking.h"

#include "rabbitmq/connection.h"
#include "rabbitmq/publishers.h"
#include "rabbitmq/temporary.h"
#include "rabbitmq/tempqueue.h"

namespace RabbitMQ
{

Parking::Parking(Connection *hub, Handler *handler, std::string name, uint64_t qos)
    : _hub(hub), _handler(handler), _qos(qos), _name(std::move(name))
{
}

Parking::~Parking()
{
    if (_queue != nullptr) _queue->flush();
    _hub->remove(_handler);
}

void Parking::add(const std::shared_ptr<Email::Message> &message)
{
    if (_queue == nullptr) _queue = _hub->publishers()->next().temporary(_name, _handler, _qos);
    _queue->publish(message);
}

uint64_t Temporary::size() const
{
    return _queue != nullptr ? _queue->size() : 0;
}

uint64_t Temporary::loaded() const
{
    return _queue != nullptr ? _queue->loaded() : 0;
}

bool Temporary::used() const
{
    return _queue != nullptr && (_queue->loaded() != 0 || _queue->size() != 0);
}

bool Temporary::empty() const
{
    return _queue == nullptr || _queue->size() == 0;
}

void Temporary::qos(uint64_t n)
{
    if (n == _qos) return;
    _qos = n;
    if (_queue != nullptr) _queue->qos(n);
}

void Temporary::flush()
{
    if (_queue == nullptr) return;
    _queue->flush();
    // With the pointer dropped, a second flush does nothing and the counts read 0.
    _queue = nullptr;
}

bool Temporary::assign(Temporary &other)
{
    if (other._queue == nullptr) return true;
    // Two queues are not merged: with one on each side the call fails and both stay as they were.
    if (_queue != nullptr) return false;
    _queue = other._queue;
    // From here a flush of the other side cannot reach the queue, which then takes this side's qos
    // and handler.
    other._queue = nullptr;
    _queue->qos(_qos);
    _queue->assign(_handler);
    return true;
}

} // namespace RabbitMQ
