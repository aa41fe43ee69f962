#include "web/console/loginhandler.h"

#include "auth/context.h"
#include "auth/operation.h"
#include "httpd/connection.h"
#include "web/console/context.h"
#include "web/console/sessions.h"

#include <exception>
#include <utility>

namespace Web
{

LoginHandler::LoginHandler(Context *context, const Connection &connection)
    : _context(context), _connection(connection), _monitor(connection.http())
{
}

LoginHandler::~LoginHandler()
{
    _context->logins().erase(this);
    if (_operation != nullptr) _operation->cancel();
}

void LoginHandler::start(Context *context, const Connection &connection, const std::string &username,
                         const std::string &password)
{
    auto *handler = new LoginHandler(context, connection);
    context->logins().insert(handler);
    try
    {
        // the verdict never comes from inside authenticate()
        handler->_operation = context->auth().authenticate(username.c_str(), password.c_str(), handler);
    }
    catch (const std::exception &)
    {
        // an engine that cannot even start the check has not admitted anybody
        delete handler;
        Connection(connection).response(401);
    }
}

void LoginHandler::cancel(std::set<LoginHandler *> &logins, bool answer)
{
    for (LoginHandler *login : std::exchange(logins, {}))
    {
        if (answer)
            if (Connection *connection = login->receiver()) connection->response(503);
        delete login;
    }
}

Connection *LoginHandler::receiver()
{
    if (!_monitor.valid()) return nullptr;
    Norvander::Httpd::Connection *http = _connection.http();
    if (http->state() != Norvander::Httpd::Premature::lost) return &_connection;
    // a lost connection waits for its answer to be written before it goes; it gets none
    http->close();
    return nullptr;
}

void LoginHandler::onSuccess(const Norvander::Auth::Operation *operation)
{
    // the operation frees itself after this call
    _operation = nullptr;
    if (Connection *connection = receiver())
    {
        const Sessions::Session session = _context->sessions()->add(operation->user().c_str());
        connection->login(session.id, _context->samesite(), static_cast<long>(session.expire));
    }
    delete this;
}

void LoginHandler::onFailed(const Norvander::Auth::Operation *)
{
    _operation = nullptr;
    if (Connection *connection = receiver()) connection->response(401);
    delete this;
}

} // namespace Web
