#include "auth/httpoperation.h"

#include "browse/connection.h"
#include "browse/header.h"
#include "browse/url.h"
#include "httpd/descriptions.h"
#include "openssl/base64.h"

#include <ctime>

namespace Norvander::Auth::Http
{

namespace
{

std::string credentials(const char *user, const char *password)
{
    std::string text(user);
    text.append(":").append(password);
    return text;
}

} // namespace

Authorization::Authorization(const char *user, const char *password)
    : _value("Basic " + OpenSSL::Base64::encode(credentials(user, password)))
{
}

Operation::Operation(Auth::Handler *handler, const char *user, const char *password, const Browse::Url *url)
    : Auth::Operation(handler, user), _url(url), _authorization(user, password)
{
}

void Operation::onAvailable(Browse::Connection *connection)
{
    std::string target = _url->path();
    // "http://host?query" has a query but no path
    if (target.empty() && _url->pointers().query != nullptr) target = "/?" + _url->query();
    connection->request("GET", target.data(), target.size());
    const char *host = _url->hostname().ascii();
    connection->header("Host", host == nullptr ? "" : host);
    Httpd::Timestamp date(static_cast<double>(time(nullptr)));
    connection->header("Date", date.c_str());
    connection->header("Authorization", _authorization.value().c_str());
    connection->emptyline();
}

void Operation::onHeader(Browse::Connection *, const Browse::Header &header)
{
    _status = static_cast<int>(header.code());
}

void Operation::onReceived(Browse::Connection *, const char *, size_t) {}

void Operation::onFailed(const char *)
{
    finish();
}

void Operation::onExpired(Browse::Connection *)
{
    finish();
}

void Operation::onCompleted(Browse::Connection *)
{
    finish();
}

void Operation::onClosed(Browse::Connection *)
{
    finish();
}

void Operation::onLost(Browse::Connection *)
{
    // a 2xx head of a response that never arrived whole proves nothing
    _status = 0;
    finish();
}

void Operation::finish()
{
    verdict(_status >= 200 && _status <= 299);
    delete this;
}

} // namespace Norvander::Auth::Http
