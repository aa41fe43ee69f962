/*
 * Decodes, measures and encodes the message properties. All three functions test the same presence
 * bits; the constructor and fill() must also keep the same property order, since nothing on the
 * wire names a property. A property added to one function has to be added to the others, or size()
 * no longer equals what fill() writes.
 */
#include "amqp/metadata.h"
#include "amqp/outbuffer.h"

namespace AMQP
{

// Members are initialised in the order of their declaration, so _bools1 takes the first flag octet
// and _bools2 the second. Both must be read before the tests below.
MetaData::MetaData(InBuffer &frame) : _bools1(frame), _bools2(frame)
{
    // An absent property consumes no octets and keeps its default value. A first flag octet of
    // 0x90 has bits 7 and 4 set, so a content type is read and then the delivery mode.
    if (hasContentType()) _contentType = ShortString(frame);
    if (hasContentEncoding()) _contentEncoding = ShortString(frame);
    // Read directly and not through Field::decode(), because no type octet precedes the table
    // here.
    if (hasHeaders()) _headers = Table(frame);
    if (hasDeliveryMode()) _deliveryMode = UOctet(frame);
    if (hasPriority()) _priority = UOctet(frame);
    if (hasCorrelationID()) _correlationID = ShortString(frame);
    if (hasReplyTo()) _replyTo = ShortString(frame);
    if (hasExpiration()) _expiration = ShortString(frame);
    if (hasMessageID()) _messageID = ShortString(frame);
    if (hasTimestamp()) _timestamp = Timestamp(frame);
    if (hasTypeName()) _typeName = ShortString(frame);
    if (hasUserID()) _userID = ShortString(frame);
    if (hasAppID()) _appID = ShortString(frame);
    if (hasClusterID()) _clusterID = ShortString(frame);
}

size_t MetaData::size() const
{
    // The flag octets count even when no property is present. With content type "text/plain" (1 +
    // 10 octets) and a delivery mode (1 octet) the result is 2 + 11 + 1 = 14.
    size_t result = 2;
    if (hasContentType()) result += _contentType.size();
    if (hasContentEncoding()) result += _contentEncoding.size();
    if (hasHeaders()) result += _headers.size();
    if (hasDeliveryMode()) result += _deliveryMode.size();
    if (hasPriority()) result += _priority.size();
    if (hasCorrelationID()) result += _correlationID.size();
    if (hasReplyTo()) result += _replyTo.size();
    if (hasExpiration()) result += _expiration.size();
    if (hasMessageID()) result += _messageID.size();
    if (hasTimestamp()) result += _timestamp.size();
    if (hasTypeName()) result += _typeName.size();
    if (hasUserID()) result += _userID.size();
    if (hasAppID()) result += _appID.size();
    if (hasClusterID()) result += _clusterID.size();
    return result;
}

void MetaData::fill(OutBuffer &buffer) const
{
    _bools1.fill(buffer);
    _bools2.fill(buffer);
    // fill() writes the bare value; encode() would add a type octet that the constructor does not
    // expect.
    if (hasContentType()) _contentType.fill(buffer);
    if (hasContentEncoding()) _contentEncoding.fill(buffer);
    if (hasHeaders()) _headers.fill(buffer);
    if (hasDeliveryMode()) _deliveryMode.fill(buffer);
    if (hasPriority()) _priority.fill(buffer);
    if (hasCorrelationID()) _correlationID.fill(buffer);
    if (hasReplyTo()) _replyTo.fill(buffer);
    if (hasExpiration()) _expiration.fill(buffer);
    if (hasMessageID()) _messageID.fill(buffer);
    if (hasTimestamp()) _timestamp.fill(buffer);
    if (hasTypeName()) _typeName.fill(buffer);
    if (hasUserID()) _userID.fill(buffer);
    if (hasAppID()) _appID.fill(buffer);
    if (hasClusterID()) _clusterID.fill(buffer);
}

} // namespace AMQP
