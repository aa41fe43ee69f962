#pragma once
#include "web/sockets/sockets.h"

namespace Web
{

/**
 * The console's WebSocket pool: the websockets thread and the spy registry. The application makes it before the web
 * server and the SMTP workers and hands it to both; it lives until the application ends.
 */
class Pool : public Sockets
{
public:
    Pool() = default;
    ~Pool() override = default;
};

} // namespace Web
