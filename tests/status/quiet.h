#pragma once
// The connection counter's handler of the delivery-state tests: they never reach its limits, so it does nothing.
#include "threads/connections.h"

namespace Tests
{

class QuietConnections : public Smtp::Handler
{
public:
    void onOutOfConnections(Smtp::Connections *, bool, bool) override {}
    void onConnectionsAvailable(Smtp::Connections *, bool, bool) override {}
};

} // namespace Tests
