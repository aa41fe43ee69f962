#pragma once

namespace AMQP
{

// The event bits of the transport; equal to libev's EV_READ and EV_WRITE.
constexpr int readable = 1;
constexpr int writable = 2;

} // namespace AMQP
