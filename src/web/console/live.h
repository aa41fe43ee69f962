#pragma once
/*
 * The running server's state: the sending MTAs, domains, tags, connections and cluster peers, the two routes that
 * the start page calls before a login, ending an MTA's offline state, flood reduction or pause at once, and the
 * browser push subscriptions with their test notification.
 */
#include "web/console/handlers.h"

namespace Web
{

void handle_get_loggedon(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_mtas(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_mta(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_domains(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_tags(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_cluster(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_connections(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_start(Context *context, Connection &connection, const Norvander::Httpd::Header &header);

} // namespace Web
