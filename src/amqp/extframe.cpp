#include "amqp/extframe.h"
#include "amqp/protocolexception.h"
#include <string>

namespace AMQP
{

bool ExtFrame::process(ConnectionImpl *)
{
    throw ProtocolException("unimplemented frame type " + std::to_string(type()));
}

} // namespace AMQP
