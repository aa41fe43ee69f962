#pragma once
#include "amqp/exception.h"

namespace AMQP
{

/// A decoding or dispatch failure; caught by the connection's parse loop and never seen by users.
class ProtocolException : public Exception
{
public:
    explicit ProtocolException(const std::string &what) : Exception(what) {}
};

} // namespace AMQP
