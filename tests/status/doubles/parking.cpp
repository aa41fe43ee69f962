// The parking places, until the broker layer's land: each records the messages parked in it.
#include "email/message.h"
#include "rabbitmq/temporary.h"
#include "status/doubles/journal.h"
#include "status/doubles/parking.h"

#include <utility>

namespace Doubles
{

// Holds the parked messages in one process-wide map keyed by the parking's address. Parking a
// message ends in `add`, which makes the list on first use, and the destructor erases it, so a
// later parking at the same address starts empty.
std::map<const RabbitMQ::Parking *, std::vector<std::shared_ptr<Email::Message>>> &parked()
{
    static std::map<const RabbitMQ::Parking *, std::vector<std::shared_ptr<Email::Message>>> messages;
    return messages;
}

} // namespace Doubles

namespace RabbitMQ
{

Parking::Parking(Connection *hub, Handler *handler, std::string name, uint64_t qos)
    : _hub(hub), _handler(handler), _qos(qos), _name(std::move(name))
{
    Doubles::record("parking(" + _name + ")");
}

Parking::~Parking()
{
    Doubles::record("~parking(" + _name + ")");
    Doubles::parked().erase(this);
}

bool Parking::add(const std::shared_ptr<Email::Message> &message)
{
    Doubles::parked()[this].push_back(message);
    return true;
}

uint64_t Temporary::size() const
{
    // Looks up without inserting, so asking for a size creates no entry.
    auto found = Doubles::parked().find(this);
    return found == Doubles::parked().end() ? 0 : found->second.size();
}

} // namespace RabbitMQ

namespace Email
{

void Message::park(RabbitMQ::Parking *parking)
{
    // The message must already be owned by a shared pointer, or `shared_from_this` throws.
    parking->add(shared_from_this());
}

} // namespace Email
