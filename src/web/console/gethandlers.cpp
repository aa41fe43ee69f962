/*
 * Answers each of the console's GET views declared in the header with the same status, 503. The
 * handlers share no state and call none of each other, so each body can be replaced by itself.
 * Neither the context nor the request is looked at, and no work is handed to a worker: the answer
 * is given before the handler returns.
 */
#include "web/console/gethandlers.h"

#include "web/console/connection.h"

namespace Web
{

// The context and header parameters are unnamed because the body uses neither; a body that reads
// the request has to name them, while their types must stay as declared for the definition to
// match.
void handle_get_loggedon(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_mtas(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

// No id is read from the request, so a missing, malformed or unknown one gets the same answer as a
// valid one; a 404 cannot come from here.
void handle_get_mta(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_domains(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_tags(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_paused(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_dkimkeys(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_dkimkey(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_ip_range_groups(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_ip_ranges(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_mx_pattern_groups(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_mx_patterns(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

// Nothing is generated or stored by this request, and repeating it changes nothing.
void handle_get_newkey(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_publickey(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_response_matches(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_response_patterns(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_response_pattern(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_response_crosses(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_response_cross(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_response_actions(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_response_action(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_rest_tokens(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_vapid(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_subscriptions(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_pools(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_pool(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

// The pool is not looked up first, so the answer says nothing about whether it exists.
void handle_get_pool_ips(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_patterns(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_pattern(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_logfiles(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_capacities(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_capacity(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_capacity_schedules(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_capacity_schedule_rules(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_capacity_schedule_steps(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_capacity_schedule_states(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_cluster(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_rewrite_triggers(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_rewrite_conditions(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_rewrite_actions(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_suppressions(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_external_mtas(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_locals(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_connections(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

// Answers without touching the database or the delivery state, so the status does not tell whether
// either can be reached.
void handle_get_start(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_hostnames(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_hostname(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_dns(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_errors(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_error(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_validation(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_config(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void handle_get_useragent(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

// As with the others, query variables have no influence on the result.
void handle_get_navigation_options(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

} // namespace Web
