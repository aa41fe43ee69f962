#pragma once
/*
 * The views of the settings rows that the console lists and shows one by one: pauses, REST tokens, push keys and
 * subscriptions, pools and their IPs, suppressions, external MTAs and delivery errors.
 */
#include "web/console/handlers.h"

namespace Web
{

void handle_get_paused(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_rest_tokens(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_vapid(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_subscriptions(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_pools(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_pool(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_pool_ips(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_suppressions(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_external_mtas(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_errors(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_error(Context *context, Connection &connection, const Norvander::Httpd::Header &header);

} // namespace Web
