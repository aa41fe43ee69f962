#pragma once
#include <map>
#include <memory>
#include <vector>

namespace Email
{
class Message;
}

namespace RabbitMQ
{
class Parking;
}

namespace Doubles
{

/// The messages parked in each live parking place of the doubles, in order.
std::map<const RabbitMQ::Parking *, std::vector<std::shared_ptr<Email::Message>>> &parked();

} // namespace Doubles
