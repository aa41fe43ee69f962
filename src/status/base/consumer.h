#pragma once
#include "status/base/message.h"

#include <cstdint>
#include <string>

namespace Events
{

/**
 * A consumer of the broker layer (an outbox consumer or a temporary queue): its
 * connection's local "address", its consumer "tag" (empty while none runs), the
 * "queue" it reads, and the messages "loaded" from it and believed still in it
 * ("size").
 */
class Consumer : public Message
{
public:
    Consumer(const std::string &address, const std::string &tag, const std::string &queue, uint64_t loaded,
             uint64_t size)
        : Message("consumer")
    {
        _json.set("address", Norvander::JSON::Value(address));
        _json.set("tag", Norvander::JSON::Value(tag));
        _json.set("queue", Norvander::JSON::Value(queue));
        _json.set("loaded", Norvander::JSON::Value(loaded));
        _json.set("size", Norvander::JSON::Value(size));
    }
    ~Consumer() override = default;
};

} // namespace Events
