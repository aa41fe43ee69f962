#pragma once
#include "amqp/envelope.h"
#include <string>

namespace AMQP
{

/**
 * A received message. A body that came in one frame points into that frame; one that came in several is
 * copied once into a buffer of the announced size. Valid only during the callback that receives it.
 */
class Message : public Envelope
{
    char *_allocated = nullptr;
    std::string _exchange;
    std::string _routingkey;
    uint64_t _filled = 0;

public:
    Message(std::string exchange, std::string routingkey)
        : Envelope(nullptr, 0), _exchange(std::move(exchange)), _routingkey(std::move(routingkey))
    {
    }
    Message(const Message &) = delete;
    Message &operator=(const Message &) = delete;
    ~Message() override;

    const std::string &exchange() const { return _exchange; }
    const std::string &routingkey() const { return _routingkey; }

    /// Throws std::runtime_error "message is too big for this system" when the size does not fit a size_t.
    void setBodySize(uint64_t size);
    /// Adds body octets; answers whether the body is complete. Throws std::bad_alloc when the buffer for
    /// a body in several frames cannot be allocated.
    bool append(const char *data, uint64_t size);
    void setMetaData(const MetaData &metadata) { MetaData::operator=(metadata); }
};

} // namespace AMQP
