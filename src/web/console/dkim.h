#pragma once
/*
 * DKIM signing keys and their patterns: the list and one key, new key pairs and public keys, and the forms that
 * store, toggle and remove them.
 */
#include "web/console/handlers.h"

namespace Web
{

void handle_get_dkimkeys(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_dkimkey(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_newkey(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_publickey(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_post_dkimkey(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
void handle_post_dkimkey_toggle(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                const Norvander::Httpd::Variables &variables);
void handle_post_dkimpattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                             const Norvander::Httpd::Variables &variables);
void handle_delete_dkimkey(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                           const Norvander::Httpd::Variables &variables);
void handle_delete_dkimpattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                               const Norvander::Httpd::Variables &variables);

} // namespace Web
