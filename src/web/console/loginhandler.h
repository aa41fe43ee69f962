#pragma once
/*
 * One login of the console's form: the check of a user name and password by the context's login engine, whose
 * verdict comes later on the web loop. A success opens a session and answers with its cookie, a failure 401. A
 * browser that left before the verdict gets nothing, and no session is made for it. Web thread; the handler frees
 * itself after the verdict, or is cancelled with its check when the console stops.
 */
#include "auth/handler.h"
#include "foundation/event/monitor.h"
#include "web/console/connection.h"

#include <set>
#include <string>

namespace Web
{

class Context;

class LoginHandler : public Norvander::Auth::Handler
{
public:
    /// Starts the check; the answer follows on the request's connection.
    static void start(Context *context, const Connection &connection, const std::string &username,
                      const std::string &password);
    /// Cancels the checks of `logins` and frees their handlers, without answering: the web loop has ended, or
    /// answers them 503 first when `answer`.
    static void cancel(std::set<LoginHandler *> &logins, bool answer = false);

    void onSuccess(const Norvander::Auth::Operation *operation) override;
    void onFailed(const Norvander::Auth::Operation *operation) override;
    /// Cancels the check when it still runs.
    virtual ~LoginHandler();

private:
    LoginHandler(Context *context, const Connection &connection);
    LoginHandler(const LoginHandler &) = delete;
    LoginHandler &operator=(const LoginHandler &) = delete;

    /// The connection to answer on; null when the browser has gone (then the connection is let go).
    Connection *receiver();

    Context *_context;
    Connection _connection;
    Norvander::Event::Monitor _monitor;
    Norvander::Auth::Operation *_operation = nullptr;
};

} // namespace Web
