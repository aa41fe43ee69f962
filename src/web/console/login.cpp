#include "web/console/login.h"

#include "httpd/cookies.h"
#include "httpd/variables.h"
#include "web/console/connection.h"
#include "web/console/context.h"
#include "web/console/loginhandler.h"
#include "web/console/sessions.h"

namespace Web
{

void handle_post_login(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                       const Norvander::Httpd::Variables &variables)
{
    const char *username = variables.get("username");
    const char *password = variables.get("password");
    LoginHandler::start(context, connection, username == nullptr || *username == '\0' ? "kestrom" : username,
                        password == nullptr ? "" : password);
}

void handle_post_logout(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                        const Norvander::Httpd::Variables &)
{
    const Norvander::Httpd::Cookies cookies(header);
    const char *id = cookies.get("session");
    if (id == nullptr || *id == '\0') return connection.response(400);
    context->sessions()->remove(id);
    connection.logout(id);
}

} // namespace Web
