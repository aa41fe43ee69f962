#pragma once
/*
 * Sending capacity: the capacities, their schedules with rules, steps and states, and the flood patterns, to view
 * and to edit.
 */
#include "web/console/handlers.h"

namespace Web
{

void handle_get_patterns(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_capacities(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_capacity(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_capacity_schedules(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_capacity_schedule_rules(Context *context, Connection &connection,
                                        const Norvander::Httpd::Header &header);
void handle_get_capacity_schedule_steps(Context *context, Connection &connection,
                                        const Norvander::Httpd::Header &header);
void handle_get_capacity_schedule_states(Context *context, Connection &connection,
                                         const Norvander::Httpd::Header &header);
void handle_post_capacity(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                          const Norvander::Httpd::Variables &variables);
void handle_post_capacities(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                            const Norvander::Httpd::Variables &variables);
void handle_post_capacity_rule(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                               const Norvander::Httpd::Variables &variables);
void handle_post_capacity_schedule(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                   const Norvander::Httpd::Variables &variables);
void handle_post_capacity_schedule_rule(Context *context, Connection &connection,
                                        const Norvander::Httpd::Header &header,
                                        const Norvander::Httpd::Variables &variables);
void handle_post_capacity_schedule_step(Context *context, Connection &connection,
                                        const Norvander::Httpd::Header &header,
                                        const Norvander::Httpd::Variables &variables);
void handle_post_capacity_schedule_state(Context *context, Connection &connection,
                                         const Norvander::Httpd::Header &header,
                                         const Norvander::Httpd::Variables &variables);
void handle_post_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
void handle_delete_capacity_rule(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                 const Norvander::Httpd::Variables &variables);
void handle_delete_capacity(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                            const Norvander::Httpd::Variables &variables);
void handle_delete_capacity_schedule(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                     const Norvander::Httpd::Variables &variables);
void handle_delete_capacity_schedule_rule(Context *context, Connection &connection,
                                          const Norvander::Httpd::Header &header,
                                          const Norvander::Httpd::Variables &variables);
void handle_delete_capacity_schedule_step(Context *context, Connection &connection,
                                          const Norvander::Httpd::Header &header,
                                          const Norvander::Httpd::Variables &variables);
void handle_delete_capacity_schedule_state(Context *context, Connection &connection,
                                           const Norvander::Httpd::Header &header,
                                           const Norvander::Httpd::Variables &variables);
void handle_delete_capacity_schedule_states(Context *context, Connection &connection,
                                            const Norvander::Httpd::Header &header,
                                            const Norvander::Httpd::Variables &variables);
void handle_delete_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                           const Norvander::Httpd::Variables &variables);

} // namespace Web
