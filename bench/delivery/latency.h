#pragma once
/*
 * The latency case of the delivery driver: from intake to arrival at a fixed offered rate, below what either system
 * can deliver. Each message carries its submission time in "X-Bench-Sent" (wall clock, nanoseconds, stamped by the
 * feeder as it hands the message over); the sinks dump every message into a tmpfs of the driver's namespace, and a
 * dump's modification time is its arrival. The program takes its records from the outbox, Postfix its messages
 * from its own smtpd on 127.0.0.1:25; both against the same sinks, zone and mix.
 */
#include "cases.h"

namespace Bench
{

/// The section "latency": p50 and p99 in ms of the program and, unless --no-postfix, of Postfix, at 200 msg/s
/// for 30 s (scaled, at least 10 s) after a warm-up of 5 s at the same rate; the sinks count again afterwards.
void latency(Context &context);

} // namespace Bench
