#pragma once
#include "smtp/suspectedips.h"

#include <atomic>

namespace Norvander::Event
{
class Loop;
}

namespace Config
{
class Identifier;
class SMTP;
} // namespace Config

namespace RabbitMQ
{
class Publishers;
}

namespace Status
{
class MtaData;
}

namespace Smtp
{

/**
 * What every incoming session of the process shares: the MTA data that names
 * the server at each local address, the SMTP section, the server identifier of
 * new message identifiers, the table of login failures and the publishers that
 * take the received records. Made on the main loop before the workers start.
 */
class Server
{
public:
    Server(Norvander::Event::Loop *loop, const Status::MtaData &mtas, const Config::SMTP &config,
           const Config::Identifier &identifier);
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;
    virtual ~Server() = default;

    const Status::MtaData &mtas() const { return _mtas; }
    const Config::SMTP &config() const { return _config; }
    const Config::Identifier &identifier() const { return _identifier; }
    SuspectedIps &suspects() { return _suspects; }

    /// Any thread; null until the broker's publishers exist: every message then fails to be stored.
    RabbitMQ::Publishers *publishers() const { return _publishers.load(); }
    void publishers(RabbitMQ::Publishers *publishers) { _publishers.store(publishers); }

private:
    const Status::MtaData &_mtas;
    const Config::SMTP &_config;
    const Config::Identifier &_identifier;
    SuspectedIps _suspects;
    std::atomic<RabbitMQ::Publishers *> _publishers{nullptr};
};

} // namespace Smtp
