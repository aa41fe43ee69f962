#pragma once
#include "amqp/tcpstate.h"

namespace AMQP
{

/// The final state: no socket, nothing sent.
class TcpClosed : public TcpState
{
public:
    using TcpState::TcpState;
    bool closed() const override { return true; }
};

} // namespace AMQP
