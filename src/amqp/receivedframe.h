#pragma once
#include "amqp/inbuffer.h"
#include "amqp/reducedbuffer.h"
#include <cstdint>

namespace AMQP
{

class ConnectionImpl;

namespace Detail
{
/// Holds the view of a received frame so that it exists before the InBuffer that reads it.
struct ReducedBufferHolder
{
    ReducedBuffer reduced;
    ReducedBufferHolder(const Buffer &buffer, size_t skip) : reduced(buffer, skip) {}
};
} // namespace Detail

/**
 * One frame cut out of received octets, read in place. Construction reads the seven header octets (when
 * there) and checks the size and the frame-end octet; `process` dispatches it by type, class and method.
 */
class ReceivedFrame : private Detail::ReducedBufferHolder, public InBuffer
{
    uint8_t _type = 0;
    uint16_t _channel = 0;
    uint32_t _payloadSize = 0;

    bool processMethodFrame(ConnectionImpl *connection);
    bool processConnectionFrame(ConnectionImpl *connection);
    bool processChannelFrame(ConnectionImpl *connection);
    bool processExchangeFrame(ConnectionImpl *connection);
    bool processQueueFrame(ConnectionImpl *connection);
    bool processBasicFrame(ConnectionImpl *connection);
    bool processConfirmFrame(ConnectionImpl *connection);
    bool processTransactionFrame(ConnectionImpl *connection);
    bool processHeaderFrame(ConnectionImpl *connection);

public:
    /// `buffer` holds the octets from the start of the frame on; throws ProtocolException.
    ReceivedFrame(const Buffer &buffer, uint32_t maxFrame);
    ReceivedFrame(const ReceivedFrame &) = delete;
    ReceivedFrame &operator=(const ReceivedFrame &) = delete;

    bool header() const;
    bool complete() const;
    uint64_t totalSize() const { return uint64_t(_payloadSize) + 8; }
    uint8_t type() const { return _type; }
    uint16_t channel() const { return _channel; }
    uint32_t payloadSize() const { return _payloadSize; }
    bool process(ConnectionImpl *connection);
};

} // namespace AMQP
