#pragma once
/*
 * The response rules (patterns, crosses, actions and what they match) and the rewrite rules (triggers, conditions,
 * actions), to view and to edit.
 */
#include "web/console/handlers.h"

namespace Web
{

void handle_get_response_matches(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_patterns(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_crosses(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_cross(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_actions(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_response_action(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_rewrite_triggers(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_rewrite_conditions(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_rewrite_actions(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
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
void handle_post_rewrite_trigger(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                 const Norvander::Httpd::Variables &variables);
void handle_post_rewrite_triggers(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);
void handle_post_rewrite_condition(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                   const Norvander::Httpd::Variables &variables);
void handle_post_rewrite_action(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                const Norvander::Httpd::Variables &variables);
void handle_post_rewrite_actions(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                 const Norvander::Httpd::Variables &variables);
void handle_delete_response_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                    const Norvander::Httpd::Variables &variables);
void handle_delete_response_cross(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);
void handle_delete_response_action(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                   const Norvander::Httpd::Variables &variables);
void handle_delete_rewrite_trigger(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                   const Norvander::Httpd::Variables &variables);
void handle_delete_rewrite_condition(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                     const Norvander::Httpd::Variables &variables);
void handle_delete_rewrite_conditions(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                      const Norvander::Httpd::Variables &variables);
void handle_delete_rewrite_action(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);

} // namespace Web
