#pragma once

namespace AMQP
{

// Operation flags of the channel operations, combined into one int.
inline constexpr int durable = 0x1;
inline constexpr int autodelete = 0x2;
inline constexpr int active = 0x4;
inline constexpr int passive = 0x8;
inline constexpr int ifunused = 0x10;
inline constexpr int ifempty = 0x20;
inline constexpr int global = 0x40;
inline constexpr int nolocal = 0x80;
inline constexpr int noack = 0x100;
inline constexpr int exclusive = 0x200;
inline constexpr int nowait = 0x400;
inline constexpr int mandatory = 0x800;
inline constexpr int immediate = 0x1000;
inline constexpr int redelivered = 0x2000;
inline constexpr int multiple = 0x4000;
inline constexpr int requeue = 0x8000;
inline constexpr int internal = 0x10000;

// Descriptor readiness of the transport, not operation flags.
inline constexpr int readable = 1;
inline constexpr int writable = 2;

} // namespace AMQP
