/*
 * Declares the functions that answer the console's DELETE routes. They have one signature in
 * common: the context for settings and the main loop, the connection to answer on, and the header
 * and posted variables of the request. None returns a value, so the outcome reaches the client
 * through the connection alone. The parameter types come in through handlers.h, the single
 * include.
 */
#pragma once
/*
 * The DELETE handlers of the console's forms, in the order of their routes. A form that is not built yet
 * answers 503 with an empty body.
 */
#include "web/console/handlers.h"

namespace Web
{

// The context comes as a pointer and the rest as references; a handler that runs a statement
// passes the context on, for its database connections and for announcing the change.
void handle_delete_capacity_rule(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                 const Norvander::Httpd::Variables &variables);
void handle_delete_paused(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                          const Norvander::Httpd::Variables &variables);
// The connection is not const because the methods that answer are not. A copy of it is a further
// handle on the same request, not a second request.
void handle_delete_capacity(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                            const Norvander::Httpd::Variables &variables);
void handle_delete_capacity_schedule(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                     const Norvander::Httpd::Variables &variables);
// The header and the variables are references to request data. Work that moves to a worker must
// not keep these references; it captures copies, such as an id read beforehand and held by value.
void handle_delete_capacity_schedule_rule(Context *context, Connection &connection,
                                          const Norvander::Httpd::Header &header,
                                          const Norvander::Httpd::Variables &variables);
void handle_delete_capacity_schedule_step(Context *context, Connection &connection,
                                          const Norvander::Httpd::Header &header,
                                          const Norvander::Httpd::Variables &variables);
void handle_delete_capacity_schedule_state(Context *context, Connection &connection,
                                           const Norvander::Httpd::Header &header,
                                           const Norvander::Httpd::Variables &variables);
// The name differs from the one above by a single letter and the signature is the same, so the
// compiler does not notice when a route is given the wrong one of the two.
void handle_delete_capacity_schedule_states(Context *context, Connection &connection,
                                            const Norvander::Httpd::Header &header,
                                            const Norvander::Httpd::Variables &variables);
void handle_delete_dkimkey(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                           const Norvander::Httpd::Variables &variables);
void handle_delete_dkimpattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                               const Norvander::Httpd::Variables &variables);
// Group and single range have separate handlers with equal types; an id posted to one is not
// interchangeable with an id for the other.
void handle_delete_ip_range_group(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);
void handle_delete_ip_range(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                            const Norvander::Httpd::Variables &variables);
void handle_delete_mx_pattern_group(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                    const Norvander::Httpd::Variables &variables);
void handle_delete_mx_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                              const Norvander::Httpd::Variables &variables);
void handle_delete_response_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                    const Norvander::Httpd::Variables &variables);
void handle_delete_response_cross(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);
void handle_delete_response_action(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                   const Norvander::Httpd::Variables &variables);
// A failure cannot be returned to the caller: it has to be sent as a status, or thrown inside work
// given to a worker, where a thrown int becomes the status.
void handle_delete_rest_token(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                              const Norvander::Httpd::Variables &variables);
void handle_delete_pool(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                        const Norvander::Httpd::Variables &variables);
void handle_delete_pool_ip(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                           const Norvander::Httpd::Variables &variables);
void handle_delete_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                           const Norvander::Httpd::Variables &variables);
void handle_delete_rewrite_trigger(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                   const Norvander::Httpd::Variables &variables);
void handle_delete_rewrite_condition(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                     const Norvander::Httpd::Variables &variables);
// Again a plural beside its singular with equal types; check the spelling when wiring a route.
void handle_delete_rewrite_conditions(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                      const Norvander::Httpd::Variables &variables);
void handle_delete_rewrite_action(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);
void handle_delete_suppression(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                               const Norvander::Httpd::Variables &variables);
void handle_delete_external_mta(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                const Norvander::Httpd::Variables &variables);
void handle_delete_local(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
void handle_delete_hostname(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                            const Norvander::Httpd::Variables &variables);
void handle_delete_error(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
// A new declaration belongs where its route stands, as the list follows the route order. Its
// definition must repeat the parameter types exactly: with other types it becomes an overload, and
// the function declared here stays undefined at link time.
void handle_delete_subscription(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                const Norvander::Httpd::Variables &variables);

} // namespace Web
