#pragma once
/*
 * The forms of the console's handler functions, which the route tables name (routes.h). Every handler runs on the
 * web server's thread and answers through its Web::Connection, at once or later from the thread it moved its work
 * to (connection.h); GET, form and JSON handlers catch their own errors. A connect handler returns the endpoint that
 * takes the upgraded connection over, null to leave it to a later row, or throws an int status to refuse it.
 */
namespace Norvander::Httpd
{
class Endpoint;
class Header;
class Variables;
} // namespace Norvander::Httpd
namespace Norvander::JSON
{
class Value;
}

namespace Web
{

class Authenticated;
class Connection;
class Context;
class Pool;

using GetHandler = void (*)(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
using FormHandler = void (*)(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                             const Norvander::Httpd::Variables &variables);
using RestPostHandler = void (*)(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                 const Authenticated &authenticated, const Norvander::JSON::Value &body);
using RestDeleteHandler = void (*)(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                   const Norvander::JSON::Value &body);
using ConnectHandler = Norvander::Httpd::Endpoint *(*)(Context *context, Pool &pool,
                                                       const Norvander::Httpd::Header &header);

} // namespace Web
