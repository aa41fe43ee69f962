#pragma once
/*
 * The latency case of the delivery driver: from intake to arrival at a fixed offered rate, below what either system
 * can deliver. Each message carries its submission time in "X-Bench-Sent" (wall clock, nanoseconds, stamped by the
 * feeder as it hands the message over); the sinks dump every message into a tmpfs of the driver's namespace, and a
 * dump's modification time is its arrival. The program takes its records from the outbox, Postfix its messages
 * from its own smtpd on 127.0.0.1:25; both against the same sinks, zone and mix.
 */
#include "common.h"

#include <cstddef>

namespace Bench
{

class Postfix;

/// Prints p50 and p99 in ms of the program and, when `postfix` runs, of Postfix, after a warm-up of a few seconds
/// at the same rate; the sinks count again afterwards.
void latency(E2e::Harness &harness, Postfix *postfix, const Mix &mix, double rate, double seconds,
             const Layout &cores);

} // namespace Bench
