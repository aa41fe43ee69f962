/*
 * Declares the GET handlers under one common signature, so that a single function pointer type
 * fits them all. Each returns nothing and reports its result, failures included, through the
 * connection it is given. The context is passed as a pointer and the request's header as a const
 * reference; a handler that defers work must copy what it needs from the header before it returns,
 * as the frame in getframe.h expects.
 */
#pragma once
/*
 * The GET handlers of the console's views, in the order of their routes. A view that is not built yet
 * answers 503 with an empty body.
 */
#include "web/console/handlers.h"

namespace Web
{

void handle_get_loggedon(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_mtas(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
// Singular and plural names are separate handlers throughout this list, not overloads, so a route
// bound to the wrong one of a pair still compiles.
void handle_get_mta(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_domains(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_tags(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_paused(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_dkimkeys(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_dkimkey(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_ip_range_groups(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_ip_ranges(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_mx_pattern_groups(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_mx_patterns(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_newkey(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_publickey(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_matches(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_patterns(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_crosses(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_cross(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_actions(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_action(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_rest_tokens(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_vapid(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_subscriptions(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_pools(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_pool(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_pool_ips(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
// Not to be confused with handle_get_response_patterns and handle_get_response_pattern above: the
// signatures are the same, so the compiler does not notice a mix-up.
void handle_get_patterns(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_logfiles(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_capacities(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_capacity(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_capacity_schedules(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_capacity_schedule_rules(Context *context, Connection &connection,
                                        const Norvander::Httpd::Header &header);
void handle_get_capacity_schedule_steps(Context *context, Connection &connection,
                                        const Norvander::Httpd::Header &header);
void handle_get_capacity_schedule_states(Context *context, Connection &connection,
                                         const Norvander::Httpd::Header &header);
void handle_get_cluster(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_rewrite_triggers(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_rewrite_conditions(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
// Differs from handle_get_response_actions only in its name, so here too the compiler cannot tell
// a wrong binding.
void handle_get_rewrite_actions(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_suppressions(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_external_mtas(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_locals(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_connections(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_start(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_hostnames(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_hostname(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_dns(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_errors(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_error(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_validation(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_config(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_useragent(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_navigation_options(Context *context, Connection &connection, const Norvander::Httpd::Header &header);

} // namespace Web
