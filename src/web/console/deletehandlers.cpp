/*
 * Answers DELETE requests of the console's forms with a fixed 503 and an empty body. The functions
 * share one signature and leave the context, header and variables unnamed, as they read none of
 * them; control goes straight to Connection::response(int) and back. No worker is taken and no
 * statement runs, so no settings group changes and nothing is announced to the cluster. They keep
 * no state between calls and need no order among themselves.
 */
#include "web/console/deletehandlers.h"

#include "web/console/connection.h"

namespace Web
{

// The context stays unnamed because the answer needs neither the settings snapshot nor the main
// loop. A body that runs a statement needs it, since Connection::query() takes it as its first
// argument.
void handle_delete_capacity_rule(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                 const Norvander::Httpd::Variables &)
{
    // Answered directly on the calling thread, so the single hand-over to a worker that a request
    // is allowed stays unused.
    connection.response(503);
}

void handle_delete_paused(Context *, Connection &connection, const Norvander::Httpd::Header &,
                          const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// The posted fields are not looked at: a request with id 7, one with an unknown id and one with no
// id at all get the same answer.
void handle_delete_capacity(Context *, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_capacity_schedule(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                     const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_capacity_schedule_rule(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                          const Norvander::Httpd::Variables &)
{
    // response() and not close(): no text is sent, and the connection can serve the client's next
    // request when keep-alive allows.
    connection.response(503);
}

void handle_delete_capacity_schedule_step(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                          const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_capacity_schedule_state(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                           const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Differs from the singular form above in its name alone; through either one, no stored state is
// touched.
void handle_delete_capacity_schedule_states(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                            const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_dkimkey(Context *, Connection &connection, const Norvander::Httpd::Header &,
                           const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_dkimpattern(Context *, Connection &connection, const Norvander::Httpd::Header &,
                               const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Neither the group nor the ranges in it are touched, as no settings-database connection is
// opened.
void handle_delete_ip_range_group(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                  const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_ip_range(Context *, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_mx_pattern_group(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                    const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_mx_pattern(Context *, Connection &connection, const Norvander::Httpd::Header &,
                              const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_response_pattern(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                    const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_response_cross(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                  const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_response_action(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                   const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// The token's row stays in place, so a client must not take this answer for a revocation.
void handle_delete_rest_token(Context *, Connection &connection, const Norvander::Httpd::Header &,
                              const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_pool(Context *, Connection &connection, const Norvander::Httpd::Header &,
                        const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_pool_ip(Context *, Connection &connection, const Norvander::Httpd::Header &,
                           const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_pattern(Context *, Connection &connection, const Norvander::Httpd::Header &,
                           const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_rewrite_trigger(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                   const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_rewrite_condition(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                     const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Gives the same answer as the singular form, whatever number of conditions the request meant.
void handle_delete_rewrite_conditions(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                      const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_rewrite_action(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                  const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// The status alone tells the client that nothing was removed: a query() whose function returned 0
// also has an empty body, but with 200.
void handle_delete_suppression(Context *, Connection &connection, const Norvander::Httpd::Header &,
                               const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_external_mta(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_local(Context *, Connection &connection, const Norvander::Httpd::Header &,
                         const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_hostname(Context *, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_delete_error(Context *, Connection &connection, const Norvander::Httpd::Header &,
                         const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Nothing is queued for later either: a client that wants the row gone has to send the request
// again.
void handle_delete_subscription(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

} // namespace Web
