#pragma once
/*
 * The WebSocket streams of delivery-state events and of the logs.
 */
#include "web/console/handlers.h"

namespace Web
{

Norvander::Httpd::Endpoint *handle_connect_events(Context *context, Pool &pool, const Norvander::Httpd::Header &header);
Norvander::Httpd::Endpoint *handle_connect_logfile(Context *context, Pool &pool,
                                                   const Norvander::Httpd::Header &header);
Norvander::Httpd::Endpoint *handle_connect_log(Context *context, Pool &pool, const Norvander::Httpd::Header &header);

} // namespace Web
