/*
 * Declares one function per console form, all with the same parameter list, so that a route can
 * call any of them in the same way. The answer goes out on the connection, which is why it is the
 * one parameter passed as a non-const reference, and nothing is returned. Header and variables are
 * const references to the request's data: a handler that hands work to another thread or to the
 * main loop copies what it needs first, as the ones in push.cpp do.
 */
#pragma once
/*
 * The POST handlers of the console's forms, in the order of their routes. A form that is not built yet
 * answers 503 with an empty body.
 */
#include "web/console/handlers.h"

namespace Web
{

// The verdict of a real credential check comes later on the web loop, so such a handler returns
// before the answer is sent. LoginHandler keeps its own Connection for that purpose.
void handle_post_login(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
void handle_post_logout(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                        const Norvander::Httpd::Variables &variables);
void handle_post_paused(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                        const Norvander::Httpd::Variables &variables);
// The singular and plural names are separate functions with the same parameter types, so a route
// bound to the wrong one still compiles.
void handle_post_capacity(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                          const Norvander::Httpd::Variables &variables);
void handle_post_capacities(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                            const Norvander::Httpd::Variables &variables);
void handle_post_capacity_rule(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                               const Norvander::Httpd::Variables &variables);
void handle_post_capacity_schedule(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                   const Norvander::Httpd::Variables &variables);
// The rule, step and state handlers have no parameter for the schedule they concern. Whatever
// identifies it has to come from the request's variables or header.
void handle_post_capacity_schedule_rule(Context *context, Connection &connection,
                                        const Norvander::Httpd::Header &header,
                                        const Norvander::Httpd::Variables &variables);
void handle_post_capacity_schedule_step(Context *context, Connection &connection,
                                        const Norvander::Httpd::Header &header,
                                        const Norvander::Httpd::Variables &variables);
void handle_post_capacity_schedule_state(Context *context, Connection &connection,
                                         const Norvander::Httpd::Header &header,
                                         const Norvander::Httpd::Variables &variables);
void handle_post_dkimkey(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
// A separate function from the one that takes the key, so switching a key does not require posting
// it again.
void handle_post_dkimkey_toggle(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                const Norvander::Httpd::Variables &variables);
void handle_post_dkimpattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                             const Norvander::Httpd::Variables &variables);
void handle_post_ip_range_group(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                const Norvander::Httpd::Variables &variables);
void handle_post_ip_range(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                          const Norvander::Httpd::Variables &variables);
void handle_post_mx_pattern_group(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);
void handle_post_mx_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                            const Norvander::Httpd::Variables &variables);
// Returns void like the rest, so any outcome of a match can reach the browser only through the
// connection.
void handle_post_mx_pattern_match(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);
void handle_post_response_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);
void handle_post_response_patterns(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                   const Norvander::Httpd::Variables &variables);
void handle_post_response_cross(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                const Norvander::Httpd::Variables &variables);
void handle_post_response_crosses(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);
void handle_post_response_action(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                 const Norvander::Httpd::Variables &variables);
void handle_post_rest_token(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                            const Norvander::Httpd::Variables &variables);
void handle_post_pool(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                      const Norvander::Httpd::Variables &variables);
void handle_post_pool_ip(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
// Not to be confused with the MX, DKIM and response pattern handlers: the parameter types are the
// same, so only the name tells them apart.
void handle_post_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
void handle_post_match(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
void handle_post_rewrite_trigger(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                 const Norvander::Httpd::Variables &variables);
void handle_post_rewrite_triggers(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);
void handle_post_rewrite_condition(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                   const Norvander::Httpd::Variables &variables);
// Has a plural counterpart directly below. The two differ by one letter and the compiler would
// accept either in a route.
void handle_post_rewrite_action(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                const Norvander::Httpd::Variables &variables);
void handle_post_rewrite_actions(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                 const Norvander::Httpd::Variables &variables);
void handle_post_suppression(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                             const Norvander::Httpd::Variables &variables);
void handle_post_external_mta(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                              const Norvander::Httpd::Variables &variables);
void handle_post_local(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
void handle_post_mta(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                     const Norvander::Httpd::Variables &variables);
void handle_post_hostname(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                          const Norvander::Httpd::Variables &variables);
void handle_post_error(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
// push.h declares this function as well, and also the two that follow. The parameter types must
// stay the same in both headers: a change in only one would declare a second overload instead of
// giving a compile error here.
void handle_post_revive(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                        const Norvander::Httpd::Variables &variables);
void handle_post_subscription(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                              const Norvander::Httpd::Variables &variables);
void handle_post_test_notification(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                   const Norvander::Httpd::Variables &variables);

} // namespace Web
