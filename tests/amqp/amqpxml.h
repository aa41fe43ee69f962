#pragma once
// The AMQP 0-9-1 protocol definition (with the broker's extensions) read from its XML, so that ids and
// argument orders are checked against the published numbers rather than against the library itself.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace AmqpTest
{

struct XmlField
{
    std::string name;
    std::string type; // bit, octet, short, long, longlong, shortstr, longstr, table, timestamp
    bool reserved = false;
};

struct XmlMethod
{
    uint16_t classID = 0;
    uint16_t methodID = 0;
    std::vector<XmlField> fields;
};

struct XmlProtocol
{
    std::map<std::string, XmlMethod> methods; // by "class.method", e.g. "basic.ack"
    std::vector<XmlField> basicProperties;    // the content properties of class basic, in flag order
};

/// Parses amqp0-9-1.extended.xml from the vectors directory; throws when it cannot be read.
const XmlProtocol &xmlProtocol();

} // namespace AmqpTest
