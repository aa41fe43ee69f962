#pragma once
/*
 * Logging in to the console and out of it: the session that the other routes' login flag asks for.
 */
#include "web/console/handlers.h"

namespace Web
{

void handle_post_login(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
void handle_post_logout(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                        const Norvander::Httpd::Variables &variables);

} // namespace Web
