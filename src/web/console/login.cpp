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
    const auto found = cookies.map().find("session");
    if (found == cookies.map().end() || found->second.empty()) return connection.response(400);
    // the whole value, as the cookie step read it
    context->sessions()->remove(found->second);
    connection.logout(found->second);
}

} // namespace Web
