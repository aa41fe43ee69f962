/*
 * Holds the property values next to two flag sets that decide which of them exist on the wire. A
 * setter stores its value and raises the matching bit; decoding, size() and fill() go by the bits
 * alone and never look at whether a value is empty. The has-method and the setter of a property
 * must therefore use the same set and the same bit number.
 */
#pragma once
#include "amqp/booleanset.h"
#include "amqp/numericfield.h"
#include "amqp/stringfield.h"
#include "amqp/table.h"

namespace AMQP
{

/**
 * The fourteen basic properties of a message, each with a presence bit. The first flag octet carries bits
 * 15 to 8 of the property flags, the second bits 7 to 0; present properties follow in flag order.
 */
class MetaData
{
protected:
    // These two must stay declared in this order and before the properties: the decoding
    // constructor reads the flag octets in declaration order.
    BooleanSet _bools1;
    BooleanSet _bools2;
    ShortString _contentType;
    ShortString _contentEncoding;
    Table _headers;
    UOctet _deliveryMode;
    UOctet _priority;
    ShortString _correlationID;
    ShortString _replyTo;
    ShortString _expiration;
    ShortString _messageID;
    Timestamp _timestamp;
    ShortString _typeName;
    ShortString _userID;
    ShortString _appID;
    ShortString _clusterID;

public:
    MetaData() = default;
    /// Decodes the flag octets and exactly the properties they announce.
    explicit MetaData(InBuffer &frame);
    MetaData(const MetaData &) = default;
    // Copies values and flags together, so the target also loses properties that the source does
    // not have. Message::setMetaData() relies on this.
    MetaData &operator=(const MetaData &) = default;
    virtual ~MetaData() = default;

    // Bit 7 of the first octet is bit 15 of the property flags; the numbers fall by one per
    // property down to the expiration at 0.
    bool hasContentType() const { return _bools1.get(7); }
    bool hasContentEncoding() const { return _bools1.get(6); }
    bool hasHeaders() const { return _bools1.get(5); }
    bool hasDeliveryMode() const { return _bools1.get(4); }
    bool hasPriority() const { return _bools1.get(3); }
    bool hasCorrelationID() const { return _bools1.get(2); }
    bool hasReplyTo() const { return _bools1.get(1); }
    bool hasExpiration() const { return _bools1.get(0); }
    // The numbering starts again at 7 in the second octet. Bit 7 of _bools1 is the content type,
    // so using the wrong set would announce another property.
    bool hasMessageID() const { return _bools2.get(7); }
    bool hasTimestamp() const { return _bools2.get(6); }
    bool hasTypeName() const { return _bools2.get(5); }
    bool hasUserID() const { return _bools2.get(4); }
    bool hasAppID() const { return _bools2.get(3); }
    // The last property: bits 1 and 0 of this octet have no accessor here, and fill() writes them
    // as they are held.
    bool hasClusterID() const { return _bools2.get(2); }
    // The getters do not test presence; ask the has-method to tell an absent property from one set
    // to an empty value.
    const std::string &contentType() const { return _contentType.value(); }
    void setContentType(std::string_view value)
    {
        // The value is built and stored before the bit is raised, so if that throws, the property
        // is not newly marked as present.
        _contentType = ShortString(value);
        // Without the bit, size() and fill() would leave the value out. It is raised for an empty
        // text too, which then goes out as a present, empty property.
        _bools1.set(7, true);
    }
    const std::string &contentEncoding() const { return _contentEncoding.value(); }
    void setContentEncoding(std::string_view value)
    {
        _contentEncoding = ShortString(value);
        _bools1.set(6, true);
    }
    const Table &headers() const { return _headers; }
    void setHeaders(const Table &value)
    {
        // Replaces the whole table; headers set earlier are not merged with the new ones.
        _headers = value;
        _bools1.set(5, true);
    }
    uint8_t deliveryMode() const { return _deliveryMode.value(); }
    void setDeliveryMode(uint8_t value)
    {
        _deliveryMode = UOctet(value);
        _bools1.set(4, true);
    }
    uint8_t priority() const { return _priority.value(); }
    void setPriority(uint8_t value)
    {
        _priority = UOctet(value);
        _bools1.set(3, true);
    }
    const std::string &correlationID() const { return _correlationID.value(); }
    void setCorrelationID(std::string_view value)
    {
        _correlationID = ShortString(value);
        _bools1.set(2, true);
    }
    const std::string &replyTo() const { return _replyTo.value(); }
    void setReplyTo(std::string_view value)
    {
        _replyTo = ShortString(value);
        _bools1.set(1, true);
    }
    // The expiration is a text on the wire, not a number, and is handed on without parsing.
    const std::string &expiration() const { return _expiration.value(); }
    void setExpiration(std::string_view value)
    {
        _expiration = ShortString(value);
        _bools1.set(0, true);
    }
    /// A message that goes on elsewhere without the lifetime it had where it was.
    void removeExpiration()
    {
        // Clearing the bit is what takes the property off the wire; resetting the value keeps
        // expiration() from still giving the old text.
        _expiration = ShortString();
        _bools1.set(0, false);
    }
    const std::string &messageID() const { return _messageID.value(); }
    void setMessageID(std::string_view value)
    {
        _messageID = ShortString(value);
        // From here on the setters use the second flag set.
        _bools2.set(7, true);
    }
    uint64_t timestamp() const { return _timestamp.value(); }
    void setTimestamp(uint64_t value)
    {
        // Stored as the given 64-bit number, with no conversion of units.
        _timestamp = Timestamp(value);
        _bools2.set(6, true);
    }
    const std::string &typeName() const { return _typeName.value(); }
    void setTypeName(std::string_view value)
    {
        _typeName = ShortString(value);
        _bools2.set(5, true);
    }
    const std::string &userID() const { return _userID.value(); }
    void setUserID(std::string_view value)
    {
        _userID = ShortString(value);
        _bools2.set(4, true);
    }
    const std::string &appID() const { return _appID.value(); }
    void setAppID(std::string_view value)
    {
        _appID = ShortString(value);
        _bools2.set(3, true);
    }
    const std::string &clusterID() const { return _clusterID.value(); }
    void setClusterID(std::string_view value)
    {
        _clusterID = ShortString(value);
        _bools2.set(2, true);
    }

    /// Encoded octets: the two flag octets and the present properties.
    size_t size() const;
    // Writes the flags and the present values without a length in front, so a caller that needs
    // the length takes it from size().
    void fill(OutBuffer &buffer) const;
};

} // namespace AMQP
