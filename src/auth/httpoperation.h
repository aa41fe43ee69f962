#pragma once
#include "auth/operation.h"
#include "browse/handler.h"

#include <string>

namespace Norvander::Browse
{
class Url;
}

namespace Norvander::Auth::Http
{

/// The value of the Authorization header: "Basic " and the base64 of "user:password".
class Authorization
{
public:
    Authorization(const char *user, const char *password);
    virtual ~Authorization() = default;

    /// Secret: never to be logged or put into an error text.
    const std::string &value() const { return _value; }

private:
    std::string _value;
};

/**
 * One check: a GET with the credentials, and the status of the response head as
 * verdict (2xx admits). The verdict is given once, when the request ends: a
 * completed, expired or closed request keeps the status it saw, a lost or broken
 * one counts as no answer. cancel() only forgets the handler; the request runs
 * on and the operation still deletes itself at its end.
 */
class Operation : public Auth::Operation, public Browse::Handler
{
public:
    /// The URL is the engine's and must outlive the operation.
    Operation(Auth::Handler *handler, const char *user, const char *password, const Browse::Url *url);
    ~Operation() override = default;

private:
    void onFailed(const char *message) override;
    void onExpired(Browse::Connection *connection) override;
    void onAvailable(Browse::Connection *connection) override;
    void onHeader(Browse::Connection *connection, const Browse::Header &header) override;
    void onReceived(Browse::Connection *connection, const char *data, size_t size) override;
    void onCompleted(Browse::Connection *connection) override;
    void onLost(Browse::Connection *connection) override;
    void onClosed(Browse::Connection *connection) override;
    /// Reports the verdict (unless cancelled) and deletes the operation.
    void finish();

    const Browse::Url *_url;
    Authorization _authorization;
    int _status = 0;
};

} // namespace Norvander::Auth::Http
