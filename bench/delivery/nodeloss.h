#pragma once
/*
 * The node-loss case of the delivery driver: the program's broker node (its only one here) killed for 20 s in the
 * middle of a drain and started again on its data, with the program under a loop that starts it again a second after
 * it ends, as systemd's Restart=always does. What that costs, for the classic outbox of the main case and for the
 * quorum outbox (every queue a quorum queue) side by side: records lost and delivered twice (by the results'
 * recipients), the longest stretch without a delivery, and the time from the node's return to the next delivery.
 * Last of the sections: the node it kills is no longer the one the others measured.
 */
#include "cases.h"

namespace Bench
{

/// The section "nodeloss".
void nodeloss(Context &context);

} // namespace Bench
