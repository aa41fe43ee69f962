#pragma once
/*
 * The forms that add, change and remove pauses, REST tokens, pools and pool IPs, suppressions, MTA names, external
 * MTAs and delivery errors.
 *
 * The work of each POST is a function of its own (namespace `Edits`): it reads the posted fields, runs its statements
 * on the request's settings-database connection and returns the id to answer, or throws the status to answer (a
 * runtime error is a 500 with its text logged). Works of rows that apply to one instance take this instance's server
 * id, since they run on a worker after the handler has returned.
 */
#include "web/console/handlers.h"

#include <cstdint>

namespace Database
{
class Connection;
}

namespace Web
{

namespace Edits
{

/// A new pool (name and description) or a new description; no reload: pools matter only through their IPs.
int pool(Database::Connection &database, const Norvander::Httpd::Variables &variables);
/// {"id": n, "result": "created"}, or "stolen" with "from" the pool that held the address until now.
Norvander::JSON::Value poolIp(Database::Connection &database, const Norvander::Httpd::Variables &variables);
/// Replaces the name of the MTA of "ip"; an empty name only removes it. Answers 0.
int mta(Database::Connection &database, const Norvander::Httpd::Variables &variables);
int externalMta(Database::Connection &database, const Norvander::Httpd::Variables &variables, int32_t server);
int error(Database::Connection &database, const Norvander::Httpd::Variables &variables, int32_t server);
/// Always a new pause.
int paused(Database::Connection &database, const Norvander::Httpd::Variables &variables, int32_t server);
int suppression(Database::Connection &database, const Norvander::Httpd::Variables &variables);
/// {"id": n, "token": the new token} once, when the token is made; {"id": n} when it is renamed or switched.
Norvander::JSON::Value restToken(Database::Connection &database, const Norvander::Httpd::Variables &variables);

} // namespace Edits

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
