/*
 * Reads the seven framing octets of one AMQP frame, checks its size and end octet, and passes the
 * frame on by type. All fields come through one advancing cursor: the constructor takes type,
 * channel and size, the class number follows in a method or header frame, and the frame objects
 * built from *this read on from there.
 */
#include "amqp/receivedframe.h"
#include "amqp/basicheaderframe.h"
#include "amqp/bodyframe.h"
#include "amqp/buffer.h"
#include "amqp/heartbeatframe.h"
#include "amqp/protocolexception.h"
#include <limits>
#include <string>

namespace AMQP
{

ReceivedFrame::ReceivedFrame(const Buffer &buffer, uint32_t maxFrame)
    : Detail::ReducedBufferHolder(buffer, 0), InBuffer(reduced)
{
    // Fewer than seven octets leave the fields at zero; header() and complete() then answer false.
    if (buffer.size() <= 6) return;
    _type = nextUint8();
    _channel = nextUint16();
    _payloadSize = nextUint32();
    // with no maximum the eight framing octets must still fit 32 bits; a maximum below 8 leaves no payload
    uint32_t limit = std::numeric_limits<uint32_t>::max() - 8;
    // A maximum of 4096 allows a payload of 4088, since totalSize() adds eight octets.
    if (maxFrame > 0) limit = maxFrame < 8 ? 0 : maxFrame - 8;
    if (_payloadSize > limit) throw ProtocolException("frame size exceeded");
    // A payload of 5 puts the end octet at index 12. The cast is needed because a signed char
    // would hold 0xCE as -50 and never equal it.
    if (complete() && static_cast<uint8_t>(buffer.byte(_payloadSize + 7)) != 0xCE)
        throw ProtocolException("invalid end of frame marker");
}

bool ReceivedFrame::header() const
{
    return _buffer.size() >= 7;
}

bool ReceivedFrame::complete() const
{
    return header() && _buffer.size() >= totalSize();
}

// Expects a complete frame whose cursor still stands right behind the header; neither is checked
// here.
bool ReceivedFrame::process(ConnectionImpl *connection)
{
    switch (_type)
    {
    case 1:
        return processMethodFrame(connection);
    case 2:
        return processHeaderFrame(connection);
    case 3:
        return BodyFrame(*this).process(connection);
    case 4:
    case 8:
        return HeartbeatFrame(*this).process(connection);
    }
    throw ProtocolException("unrecognized frame type " + std::to_string(_type));
}

bool ReceivedFrame::processMethodFrame(ConnectionImpl *connection)
{
    uint16_t classID = nextUint16();
    switch (classID)
    {
    case 10:
        return processConnectionFrame(connection);
    case 20:
        return processChannelFrame(connection);
    case 40:
        return processExchangeFrame(connection);
    case 50:
        return processQueueFrame(connection);
    case 60:
        return processBasicFrame(connection);
    case 85:
        return processConfirmFrame(connection);
    case 90:
        return processTransactionFrame(connection);
    }
    throw ProtocolException("unrecognized method frame class " + std::to_string(classID));
}

bool ReceivedFrame::processHeaderFrame(ConnectionImpl *connection)
{
    uint16_t classID = nextUint16();
    if (classID == 60) return BasicHeaderFrame(*this).process(connection);
    throw ProtocolException("unrecognized header frame class " + std::to_string(classID));
}

} // namespace AMQP
