#pragma once
/*
 * The handlers of the console's WebSocket streams, in the order of their routes. A stream that is not built yet
 * refuses its upgrade with 503.
 */
#include "web/console/handlers.h"

namespace Web
{

Norvander::Httpd::Endpoint *handle_connect_events(Context *context, Pool &pool, const Norvander::Httpd::Header &header);
Norvander::Httpd::Endpoint *handle_connect_monitor(Context *context, Pool &pool,
                                                   const Norvander::Httpd::Header &header);
Norvander::Httpd::Endpoint *handle_connect_logfile(Context *context, Pool &pool,
                                                   const Norvander::Httpd::Header &header);
Norvander::Httpd::Endpoint *handle_connect_log(Context *context, Pool &pool, const Norvander::Httpd::Header &header);

} // namespace Web
