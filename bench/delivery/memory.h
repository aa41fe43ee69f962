#pragma once
/*
 * The memory case of the delivery driver: what the program needs per message it holds. Delivery to one domain is
 * stopped by a stored pause, the outbox prefetch is raised so that the program may take every record, a burst of
 * 1 KB records is published and, once the broker reports them taken, the program's resident size is compared with
 * its size before; the broker's beside it.
 */
#include "cases.h"

namespace Bench
{

/// The section "memory": 100,000 records (scaled) held, the figure per message and its goal.
void memory(Context &context);

} // namespace Bench
