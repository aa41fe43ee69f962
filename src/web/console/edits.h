#pragma once
/*
 * The forms that add, change and remove pauses, REST tokens, pools and pool IPs, suppressions, MTA names, external
 * MTAs and delivery errors.
 */
#include "web/console/handlers.h"

namespace Web
{

void handle_post_paused(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                        const Norvander::Httpd::Variables &variables);
void handle_post_rest_token(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                            const Norvander::Httpd::Variables &variables);
void handle_post_pool(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                      const Norvander::Httpd::Variables &variables);
void handle_post_pool_ip(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
void handle_post_suppression(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                             const Norvander::Httpd::Variables &variables);
void handle_post_external_mta(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                              const Norvander::Httpd::Variables &variables);
void handle_post_mta(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                     const Norvander::Httpd::Variables &variables);
void handle_post_error(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
void handle_delete_paused(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                          const Norvander::Httpd::Variables &variables);
void handle_delete_rest_token(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                              const Norvander::Httpd::Variables &variables);
void handle_delete_pool(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                        const Norvander::Httpd::Variables &variables);
void handle_delete_pool_ip(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                           const Norvander::Httpd::Variables &variables);
void handle_delete_suppression(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                               const Norvander::Httpd::Variables &variables);
void handle_delete_external_mta(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                const Norvander::Httpd::Variables &variables);
void handle_delete_error(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);

} // namespace Web
