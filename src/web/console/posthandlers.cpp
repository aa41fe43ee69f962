/*
 * Answers every form POST at once with 503 on the request's own connection. The handlers share no
 * state and call nothing but the connection, so they can run in any order and a repeated post
 * changes nothing. Context, header and variables stay unnamed because they are not used, yet they
 * remain in the signatures, which must match the declarations in the header. A handler that starts
 * to need one of them only has to name it.
 */
#include "web/console/posthandlers.h"

#include "web/console/connection.h"

namespace Web
{

// Reads neither user name nor password and starts no LoginHandler, so no session is opened and no
// cookie is set. Right and wrong credentials get the same answer.
void handle_post_login(Context *, Connection &connection, const Norvander::Httpd::Header &,
                       const Norvander::Httpd::Variables &)
{
    // In HTTP 503 says that the service is unavailable, whereas 401 would tell the browser that
    // its credentials were refused, which nobody has checked here.
    connection.response(503);
}

// Ends no session: neither the context nor the request's header is looked at, so a client must not
// take this answer as a completed logout.
void handle_post_logout(Context *, Connection &connection, const Norvander::Httpd::Header &,
                        const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Neither sets nor lifts a pause. The context is the handler's way to the main loop, and it is not
// used here.
void handle_post_paused(Context *, Connection &connection, const Norvander::Httpd::Header &,
                        const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// The answer does not depend on the form: an empty or malformed post gets 503 as well, never 400.
void handle_post_capacity(Context *, Connection &connection, const Norvander::Httpd::Header &,
                          const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Nothing is parsed, so a post with several values cannot be applied in part: none of them takes
// effect.
void handle_post_capacities(Context *, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_capacity_rule(Context *, Connection &connection, const Norvander::Httpd::Header &,
                               const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Returns no id of a new schedule, since none is stored. A caller cannot go on to post rules or
// steps for it.
void handle_post_capacity_schedule(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                   const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Does not check that the schedule a rule would belong to exists, so an unknown one gets 503 too
// and not 404.
void handle_post_capacity_schedule_rule(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                        const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_capacity_schedule_step(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                        const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Leaves the schedule's state as it was, whatever state the form asks for.
void handle_post_capacity_schedule_state(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                         const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// No key is stored or generated, and posted key material is not read from the variables here.
void handle_post_dkimkey(Context *, Connection &connection, const Norvander::Httpd::Header &,
                         const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Flips nothing, so posting twice leaves the same state as posting once. A handler that really
// toggles would lose that property, and a client's retry would then matter.
void handle_post_dkimkey_toggle(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_dkimpattern(Context *, Connection &connection, const Norvander::Httpd::Header &,
                             const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Creates no group, so there is no group id in the answer that a following post of a range could
// use.
void handle_post_ip_range_group(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Addresses are not parsed, so a range with a bad or reversed bound is not told apart from a good
// one.
void handle_post_ip_range(Context *, Connection &connection, const Norvander::Httpd::Header &,
                          const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_mx_pattern_group(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                  const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_mx_pattern(Context *, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Runs no match. The body is empty, so a caller has to look at the status and must not read the
// lack of a result as "no match".
void handle_post_mx_pattern_match(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                  const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_response_pattern(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                  const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// As with the other handlers for several entries, no entry is read, so the order of the entries
// and duplicates among them have no effect.
void handle_post_response_patterns(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                   const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_response_cross(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_response_crosses(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                  const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_response_action(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                 const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Issues no token: the empty body holds none, and nothing is left behind that would have to be
// revoked.
void handle_post_rest_token(Context *, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_pool(Context *, Connection &connection, const Norvander::Httpd::Header &,
                      const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Does not check that the address or its pool exists, and changes the membership of neither.
void handle_post_pool_ip(Context *, Connection &connection, const Norvander::Httpd::Header &,
                         const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_pattern(Context *, Connection &connection, const Norvander::Httpd::Header &,
                         const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Like the MX pattern match, this computes nothing, and its status says nothing about the posted
// text.
void handle_post_match(Context *, Connection &connection, const Norvander::Httpd::Header &,
                       const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_rewrite_trigger(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                 const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_rewrite_triggers(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                  const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Conditions, triggers and actions are separate posts without a common transaction, so each one is
// answered on its own, whatever became of the others.
void handle_post_rewrite_condition(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                   const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_rewrite_action(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_rewrite_actions(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                 const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Stores no suppression, so a client that gets this answer must not count on the recipient being
// held back.
void handle_post_suppression(Context *, Connection &connection, const Norvander::Httpd::Header &,
                             const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_external_mta(Context *, Connection &connection, const Norvander::Httpd::Header &,
                              const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_local(Context *, Connection &connection, const Norvander::Httpd::Header &,
                       const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

// Queues no task for the main loop, so the status objects of the running application stay
// untouched.
void handle_post_mta(Context *, Connection &connection, const Norvander::Httpd::Header &,
                     const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_hostname(Context *, Connection &connection, const Norvander::Httpd::Header &,
                          const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_error(Context *, Connection &connection, const Norvander::Httpd::Header &,
                       const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_revive(Context *, Connection &connection, const Norvander::Httpd::Header &,
                        const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_subscription(Context *, Connection &connection, const Norvander::Httpd::Header &,
                              const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void handle_post_test_notification(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                   const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

} // namespace Web
