/*
 * Stores references to its arguments, which must outlive it, and enables the suspects table only
 * when auth is non-empty and protection is on.
 */
#include "smtp/server.h"

#include "config/smtp.h"

namespace Smtp
{

Server::Server(Norvander::Event::Loop *loop, const Status::MtaData &mtas, const Config::SMTP &config,
               const Config::Identifier &identifier)
    : _mtas(mtas), _config(config), _identifier(identifier),
      _suspects(loop, !config.auth().empty() && config.protection())
{
}

} // namespace Smtp
