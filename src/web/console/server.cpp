#include "web/console/server.h"

#include "config/web.h"
#include "foundation/toolbox/threadproperties.h"
#include "httpd/connection.h"
#include "httpd/features.h"
#include "httpd/header.h"
#include "httpd/server.h"
#include "log/files.h"
#include "log/www.h"

#include <ev.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace Web
{

Server::Server(Norvander::Event::MainLoop *, Owner *application, Pool &, const Config::Web &web,
               Config::DirectoryPool *)
    : _log(std::make_unique<Log::Www>(application->files(), web.log())), _stop(&_loop, this),
      _server(std::make_unique<Norvander::Httpd::Server>(
          &_loop, nullptr, static_cast<Norvander::Httpd::Handler *>(this), web.connections()))
{
    for (const auto &address : web.ips())
        for (uint16_t port : web.ports())
        {
            if (_server->listen(address, port, false)) continue;
            std::string message = "Could not listen on port " + std::to_string(port);
            if (port <= 1024 && getuid() != 0) message += ", Kestrom must be started as root";
            throw std::runtime_error(message);
        }
    _port = _server->port(false);
    _thread = std::thread(&Server::run, this);
    Norvander::Toolbox::ThreadProperties(_thread).setName("webserver");
}

Server::~Server()
{
    stop();
}

void Server::stop()
{
    if (!_thread.joinable()) return;
    _stop.synchronize();
    _thread.join();
}

void Server::run()
{
    ev_run(_loop.loop(), 0);
}

void Server::onSynchronize()
{
    // Without listeners and this wake-up the loop ends by itself once the last connection has gone, which every
    // answer closes and the idle limit ends otherwise; a connection torn down under its peer would lose its answer.
    _server->close();
    _stop.stop();
}

Norvander::Httpd::Pending *Server::onFetch(Norvander::Httpd::Connection *connection,
                                           const Norvander::Httpd::Header &header)
{
    return refuse(connection, header);
}

Norvander::Httpd::Pending *Server::onSubmit(Norvander::Httpd::Connection *connection,
                                            const Norvander::Httpd::Header &header, const Norvander::Httpd::Variables &)
{
    return refuse(connection, header);
}

Norvander::Httpd::Pending *Server::onSubmit(Norvander::Httpd::Connection *connection,
                                            const Norvander::Httpd::Header &header, const char *, size_t)
{
    return refuse(connection, header);
}

void Server::onUpgrade(Norvander::Httpd::Connection *connection, const Norvander::Httpd::Header &header)
{
    refuse(connection, header);
}

Norvander::Httpd::Pending *Server::refuse(Norvander::Httpd::Connection *connection,
                                          const Norvander::Httpd::Header &header)
{
    // nobody can log in to a console that is not there
    _log->append(&_loop, connection, header, "none");
    connection->close(Norvander::Httpd::Features(header), 503, unavailable);
    return nullptr;
}

} // namespace Web
