/*
 * Accepts raw octets by wrapping them in a ByteBuffer for the parser.
 */
#include "amqp/connection.h"
#include "amqp/bytebuffer.h"

namespace AMQP
{

uint64_t Connection::parse(const char *data, size_t size)
{
    return _implementation.parse(ByteBuffer(data, size));
}

} // namespace AMQP
