#pragma once
/*
 * The WebSocket stream of live SMTP traffic.
 */
#include "web/console/handlers.h"

namespace Web
{

Norvander::Httpd::Endpoint *handle_connect_monitor(Context *context, Pool &pool,
                                                   const Norvander::Httpd::Header &header);

} // namespace Web
