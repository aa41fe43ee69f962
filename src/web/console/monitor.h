#pragma once
/*
 * The WebSocket stream of live SMTP traffic: one spy per stream (web/sockets/spy.h), built on the main loop from the
 * request's variables, while the web configuration lets the console show message traffic.
 */
#include "web/console/handlers.h"

namespace Web
{

/// 403 when "render-enabled" is off, 400 for variables that name no address or domain, 503 without the main loop.
Norvander::Httpd::Endpoint *handle_connect_monitor(Context *context, Pool &pool,
                                                   const Norvander::Httpd::Header &header);

} // namespace Web
