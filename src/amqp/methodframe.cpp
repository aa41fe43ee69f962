/*
 * Fallback for method frames whose class supplies no process of its own: it throws a
 * ProtocolException naming the type, class and method ids.
 */
#include "amqp/methodframe.h"
#include "amqp/protocolexception.h"
#include <string>

namespace AMQP
{

bool MethodFrame::process(ConnectionImpl *)
{
    throw ProtocolException("unimplemented frame type " + std::to_string(type()) + " class " +
                            std::to_string(classID()) + " method " + std::to_string(methodID()));
}

} // namespace AMQP
