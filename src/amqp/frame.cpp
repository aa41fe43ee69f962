/*
 * Makes process() throw for every frame class that does not override it.
 */
#include "amqp/frame.h"
#include "amqp/protocolexception.h"

namespace AMQP
{

bool Frame::process(ConnectionImpl *)
{
    throw ProtocolException("unimplemented frame");
}

} // namespace AMQP
