#pragma once
/*
 * The cluster: several instances that share a cluster broker and exchange learn
 * about each other, ask each other to reload settings and forward outgoing
 * messages to the instance that owns their sending address.
 *
 * Every cluster message is a small JSON object published without properties to
 * the fanout exchange "cluster-exchange": an instance's node message (message.h),
 * the reload message ({"reload": mask}) and the ping ({"hello": true}). The link
 * (connection.h) runs on the main loop and keeps the peers (node.h); the tools
 * (ping.h, notify.h) run private loops on the calling thread.
 *
 * What an instance announces never carries a secret: its broker address goes
 * without login, its settings database and message store without password.
 * Forwarding instances therefore log in to each other's brokers with their own
 * broker account, which they must share.
 */
#include "foundation/json/value.h"

#include <optional>
#include <string>

namespace AMQP
{
class Address;
}

namespace Config
{
class File;
}

namespace Status
{
class Mtas;
}

namespace Cluster
{

/// The "ips" member of a node message: each available sending MTA's address text to its host name, or null.
class Ips : public Norvander::JSON::Value
{
public:
    /// Throws std::runtime_error with the system's text when an address has no text form.
    explicit Ips(const Status::Mtas &mtas);
};

/// The node message that announces this instance (main loop: it reads the MTAs).
class Message : public Norvander::JSON::Value
{
public:
    /// Throws what Ips throws.
    Message(const std::string &id, const Config::File &config, const Status::Mtas &mtas, bool close, bool hello);
};

/// The truth of a received member: true, a number with a non-zero integer part, or any string.
bool truth(const Norvander::JSON::Value &value);

/// A received member as text: a string as it is, null as nothing, any other value as its JSON text.
std::optional<std::string> text(const Norvander::JSON::Value &value);

/// A broker address as the cluster announces it: without its login, the port when it is not 5672.
std::string announced(const AMQP::Address &address);

} // namespace Cluster
