#include "web/console/server.h"
#include "web/form/fields.h"

#include "application/application.h"
#include "config/directorypool.h"
#include "config/file.h"
#include "config/watchedfile.h"
#include "config/web.h"
#include "database/snapshot.h"
#include "foundation/json/value.h"
#include "foundation/toolbox/threadproperties.h"
#include "global/log.h"
#include "httpd/connection.h"
#include "httpd/directory.h"
#include "httpd/features.h"
#include "httpd/header.h"
#include "httpd/server.h"
#include "httpd/variables.h"
#include "local/tokens.h"
#include "log/www.h"
#include "mime/contenttype.h"
#include "openssl/sslcontext.h"
#include "web/console/admission.h"
#include "web/console/authenticated.h"
#include "web/console/connection.h"
#include "web/console/loginhandler.h"

#include <ev.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace Web
{

namespace
{

/// A refusal of the dispatch: the status with an empty body.
Norvander::Httpd::Pending *refuse(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header,
                                  int status)
{
    connection->response(Norvander::Httpd::Features(header), status);
    return nullptr;
}

/// The request path, without its query string.
Norvander::Httpd::Resource::Text path(const Norvander::Httpd::Header &header)
{
    return header.resource().path();
}

/// The REST row whose prefix the request path has; null, answered with 404, when no row has it.
template <typename Row>
const Row *rest(const Row *rows, Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header)
{
    const auto where = path(header);
    const Row *row = prefix(rows, where.data, where.size);
    if (row == nullptr) refuse(connection, header, 404);
    return row;
}

/// What the www log records of the request: the method and the whole target, except the query of /publickey,
/// which holds a private key.
std::string request(const Norvander::Httpd::Header &header)
{
    const auto where = path(header);
    if (header.method().method == Norvander::Httpd::Method::GET && where.size == 10 &&
        memcmp(where.data, "/publickey", 10) == 0)
        return "GET /publickey";
    return Log::Www::request(header);
}

/// Whether a POST or DELETE may change anything: not with the session's cookie from a page of another origin,
/// which the cookie accompanies when the page is of the same site (another port of the host); answered 403 if not.
bool admitted(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header)
{
    const int method = header.method().method;
    if (method != Norvander::Httpd::Method::POST && method != Norvander::Httpd::Method::DELETE) return true;
    if (!foreign(header, connection->secure())) return true;
    refuse(connection, header, 403);
    return false;
}

/// Runs a route's handler on the web thread: a request it refuses while reading it is answered 400 with the reason.
template <typename Call> void handled(Connection &handle, Call &&call)
{
    try
    {
        call();
    }
    catch (const Refused &refused)
    {
        handle.close(400, refused.text.c_str());
    }
}

} // namespace

Server::Server(Norvander::Event::MainLoop *loop, Application *application, Pool &pool, const Config::Web &config,
               Config::DirectoryPool *directories, const Routes &routes, const Config::Database *sessions)
    : _loop(loop, 0), _stop(nullptr, this), _install(nullptr, this), _config(config), _pool(pool), _routes(routes),
      _sessions(&_loop, sessions != nullptr ? *sessions : application->config().database()),
      _context(loop, &_loop, application, config, &_sessions)
{
    // Only with a secure port and both files: without a pair there is no secure listener and no redirect.
    if (!config.securePorts().empty() && !config.certificate().empty() && !config.privateKey().empty())
        if (auto context = tls()) _contexts.push_back(std::move(context));
    Norvander::OpenSSL::SslContext *context = _contexts.empty() ? nullptr : _contexts.back().get();
    _server = std::make_unique<Norvander::Httpd::Server>(
        &_loop, context, static_cast<Norvander::Httpd::Handler *>(this), config.connections());
    _log = std::make_unique<Log::Www>(application->files(), config.log());
    try
    {
        auto directory = std::make_unique<Norvander::Httpd::Directory>(config.directory().c_str());
        if (!config.cacheControl().empty()) directory->headers.push_back("cache-control: " + config.cacheControl());
        _directory = std::move(directory);
    }
    catch (const std::runtime_error &error)
    {
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
            << "Webserver directory " << config.directory() << ": " << error.what();
    }
    listen(config.ports(), false);
    _port = _server->port(false);
    if (context != nullptr)
    {
        listen(config.securePorts(), true);
        _securePort = _server->port(true);
    }
    for (const std::string *file : {&config.certificate(), &config.privateKey()})
        if (!file->empty())
            _watched.push_back(
                std::make_unique<Config::WatchedFile>(directories, *file, static_cast<Config::FileHandler *>(this)));
    _stop.start(_loop.loop());
    _install.start(_loop.loop());
    _thread = std::thread(&Server::run, this);
    Norvander::Toolbox::ThreadProperties(_thread).setName("web");
}

Server::~Server()
{
    stop();
}

int64_t Server::connections() const
{
    return _server->connections();
}

void Server::listen(const Config::PortRange &ports, bool secure)
{
    for (uint16_t port : ports)
        for (const auto &address : _config.ips())
        {
            if (_server->listen(address, port, secure)) continue;
            std::string message = "Port " + std::to_string(port) + " for the internal webserver could not be opened";
            if (port <= 1023 && getuid() != 0) message += ": Kestrom must be started by root";
            throw std::runtime_error(message);
        }
}

std::unique_ptr<Norvander::OpenSSL::SslContext> Server::tls() const
{
    auto context =
        std::make_unique<Norvander::OpenSSL::SslContext>(_config.certificate().c_str(), _config.privateKey().c_str());
    context->set_security_level(1);
    if (!context->check_private_key()) return nullptr;
    if (!_config.ciphers().empty()) context->set_cipher_list(_config.ciphers().c_str());
    return context;
}

void Server::stop()
{
    if (!_thread.joinable()) return;
    // A worker or handler waiting for a main-loop task is released first: the main loop that would run it is here.
    _context.close();
    _stop.synchronize();
    _thread.join();
}

void Server::run()
{
    ev_run(_loop.loop(), 0);
}

void Server::onSynchronize(Norvander::Event::SyncWatcher *watcher)
{
    if (watcher == &_install)
    {
        std::lock_guard lock(_lock);
        if (_next != nullptr) _server->context(_next);
        _next = nullptr;
        return;
    }
    // Without listeners and these wake-ups the loop ends by itself once the last connection has gone; a login
    // still being checked would hold it until its verdict.
    LoginHandler::cancel(_context.logins(), true);
    _server->close();
    _stop.stop();
    _install.stop();
}

void Server::onModified(const std::string &)
{
    // Only a server that had a pair at start-up has secure listeners to give a new one to.
    if (_contexts.empty()) return;
    auto context = tls();
    if (!context) return;
    std::lock_guard lock(_lock);
    _next = context.get();
    _contexts.push_back(std::move(context));
    _install.synchronize();
}

Authenticated Server::enter(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header)
{
    Authenticated authenticated = [&]
    {
        const auto snapshot = _context.snapshot();
        return Authenticated(_sessions, snapshot ? snapshot->tokens().get() : nullptr, header);
    }();
    _log->append(&_loop, connection, request(header), authenticated.user().c_str());
    return authenticated;
}

Norvander::Httpd::Pending *Server::onFetch(Norvander::Httpd::Connection *connection,
                                           const Norvander::Httpd::Header &header)
{
    const Authenticated authenticated = enter(connection, header);
    const auto where = path(header);
    if (const GetRoute *row = exact(_routes.get, where.data, where.size))
    {
        if (row->login && !authenticated.authenticated()) return refuse(connection, header, 401);
        if (!whole(header)) return refuse(connection, header, 400);
        Connection handle(connection, header);
        handled(handle, [&] { row->handler(&_context, handle, header); });
        return nullptr;
    }
    if (_directory && _directory->process(connection, header)) return nullptr;
    return refuse(connection, header, 404);
}

Norvander::Httpd::Pending *Server::onHead(Norvander::Httpd::Connection *connection,
                                          const Norvander::Httpd::Header &header)
{
    connection->close(Norvander::Httpd::Features(header), 501, "");
    return nullptr;
}

Norvander::Httpd::Pending *Server::onSubmit(Norvander::Httpd::Connection *connection,
                                            const Norvander::Httpd::Header &header,
                                            const Norvander::Httpd::Variables &variables)
{
    const Authenticated authenticated = enter(connection, header);
    if (!admitted(connection, header)) return nullptr;
    switch (header.method().method)
    {
    case Norvander::Httpd::Method::POST:
        onPost(connection, header, variables, authenticated);
        return nullptr;
    case Norvander::Httpd::Method::DELETE:
        onDelete(connection, header, variables, authenticated);
        return nullptr;
    default:
        return refuse(connection, header, 501);
    }
}

Norvander::Httpd::Pending *Server::onSubmit(Norvander::Httpd::Connection *connection,
                                            const Norvander::Httpd::Header &header, const char *data, size_t size)
{
    const Authenticated authenticated = enter(connection, header);
    if (!admitted(connection, header)) return nullptr;
    switch (header.method().method)
    {
    case Norvander::Httpd::Method::POST:
        onPost(connection, header, authenticated, data, size);
        return nullptr;
    case Norvander::Httpd::Method::DELETE:
        onDelete(connection, header, authenticated, data, size);
        return nullptr;
    default:
        return refuse(connection, header, 501);
    }
}

void Server::onPost(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header,
                    const Norvander::Httpd::Variables &variables, const Authenticated &authenticated)
{
    form(_routes.post, connection, header, variables, authenticated);
}

void Server::onDelete(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header,
                      const Norvander::Httpd::Variables &variables, const Authenticated &authenticated)
{
    form(_routes.remove, connection, header, variables, authenticated);
}

void Server::form(const FormRoute *rows, Norvander::Httpd::Connection *connection,
                  const Norvander::Httpd::Header &header, const Norvander::Httpd::Variables &variables,
                  const Authenticated &authenticated)
{
    const auto where = path(header);
    const FormRoute *row = exact(rows, where.data, where.size);
    if (row == nullptr)
    {
        refuse(connection, header, 404);
        return;
    }
    if (row->login && !authenticated.authenticated())
    {
        refuse(connection, header, 401);
        return;
    }
    // before any handler or login engine reads a field as a C string
    if (!whole(variables) || !whole(header))
    {
        refuse(connection, header, 400);
        return;
    }
    Connection handle(connection, header);
    handled(handle, [&] { row->handler(&_context, handle, header, variables); });
}

bool Server::json(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header,
                  const Authenticated &authenticated, const char *data, size_t size, Norvander::JSON::Value &value)
{
    if (!authenticated.authenticated())
    {
        refuse(connection, header, 401);
        return false;
    }
    const char *type = header.get("content-type");
    bool accepted = false;
    if (type != nullptr)
    {
        try
        {
            accepted = Norvander::Mime::ContentType(type, strlen(type), false).type.equals("application/json");
        }
        catch (const std::runtime_error &)
        {
        }
    }
    // a length of 0 would make the parser read up to a NUL that the body does not have
    if (accepted && size > 0 && whole(data, size) && whole(header)) value = Norvander::JSON::parse(data, size);
    if (value.object() == nullptr)
    {
        refuse(connection, header, 400);
        return false;
    }
    return true;
}

void Server::onPost(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header,
                    const Authenticated &authenticated, const char *data, size_t size)
{
    Norvander::JSON::Value value;
    if (!json(connection, header, authenticated, data, size, value)) return;
    const RestPostRoute *row = rest(_routes.postRest, connection, header);
    if (row == nullptr) return;
    Connection handle(connection, header);
    handled(handle, [&] { row->handler(&_context, handle, header, authenticated, value); });
}

void Server::onDelete(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header,
                      const Authenticated &authenticated, const char *data, size_t size)
{
    Norvander::JSON::Value value;
    if (!json(connection, header, authenticated, data, size, value)) return;
    const RestDeleteRoute *row = rest(_routes.deleteRest, connection, header);
    if (row == nullptr) return;
    Connection handle(connection, header);
    handled(handle, [&] { row->handler(&_context, handle, header, value); });
}

void Server::onUpgrade(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header)
{
    const Norvander::Httpd::Features features(header);
    // a stream is a request like any other: its line comes whatever the answer
    const Authenticated authenticated = enter(connection, header);
    if (_config.managementOnly()) return connection->close(features, 404, "");
    if (!authenticated.authenticated()) return connection->close(features, 403, "");
    if (!whole(header)) return connection->close(features, 400, "");
    // A stream carries what the console shows (the live log, the counters): a page of another origin on the same
    // site gets the session cookie along, so it may not open one with it, as it may not change anything.
    if (foreign(header, connection->secure())) return connection->close(features, 403, "");
    const auto where = path(header);
    try
    {
        for (const ConnectRoute *row = _routes.connect; (row = exact(row, where.data, where.size)) != nullptr; ++row)
            if (Norvander::Httpd::Endpoint *endpoint = row->handler(&_context, _pool, header))
            {
                connection->accept(header, endpoint);
                return;
            }
    }
    catch (int status)
    {
        return connection->close(features, status, "");
    }
    catch (...)
    {
        return connection->close(features, 500, "");
    }
    connection->close(features, 404, "");
}

} // namespace Web
