#pragma once
/*
 * The browser push subscriptions of the console's users with their test notification, and ending an MTA's offline
 * state, flood reduction or pause at once. A stored or removed subscription is announced for reload, since the
 * notification context pushes only to the subscriptions of the settings it was last given.
 */
#include "web/console/handlers.h"

namespace Web
{

void handle_post_subscription(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                              const Norvander::Httpd::Variables &variables);
void handle_post_test_notification(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                   const Norvander::Httpd::Variables &variables);
void handle_delete_subscription(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                const Norvander::Httpd::Variables &variables);
void handle_post_revive(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                        const Norvander::Httpd::Variables &variables);

} // namespace Web
