#pragma once
// Monitor lives with the Watchable it watches.
#include "amqp/watchable.h"
