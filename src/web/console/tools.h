#pragma once
/*
 * The console's tools: the attempt log's files, DNS lookups, host-name checks, the configuration with its secrets
 * masked, and the settings that decide whether rendered messages may be shown.
 */
#include "web/console/handlers.h"

namespace Web
{

void handle_get_logfiles(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_dns(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_validation(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_config(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_useragent(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_navigation_options(Context *context, Connection &connection, const Norvander::Httpd::Header &header);

} // namespace Web
