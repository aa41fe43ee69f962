/*
 * Builds the JSON object with which an instance announces itself to its peers, and holds the rules
 * for reading such objects back. The message is assembled in one pass from the configuration and
 * the current MTAs, so it is a snapshot: a later change shows only in a newly built message.
 * Broker address, database and storage each pass through a function that strips credentials before
 * they are set. The reading helpers accept a value of any JSON type, since received members come
 * from other instances.
 */
#include "cluster/message.h"

#include "amqp/address.h"
#include "browse/url.h"
#include "config/file.h"
#include "nosql/connection.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtas.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace Cluster
{

namespace
{

using Norvander::JSON::Value;

std::string address(const Norvander::Dns::IpAddress &ip)
{
    char buffer[INET6_ADDRSTRLEN];
    int family = ip.version() == 4 ? AF_INET : AF_INET6;
    // The buffer has the IPv6 text length, which also holds the shorter IPv4 form.
    if (inet_ntop(family, ip.data(), buffer, sizeof buffer) == nullptr) throw std::runtime_error(std::strerror(errno));
    return buffer;
}

/// The console URL read once; an unparsable one names no host and no port.
struct Console
{
    explicit Console(const std::string &url)
    {
        secure = url.size() >= 8 && strncasecmp(url.c_str(), "https://", 8) == 0;
        if (url.empty()) return;
        try
        {
            Norvander::Browse::Url parsed(url);
            if (parsed.hostname().utf8() != nullptr) host = parsed.hostname().utf8();
            port = parsed.port();
        }
        catch (const std::exception &)
        {
            // announced as it is written; the peers show no host for it
        }
    }

    std::optional<std::string> host;
    bool secure = false;
    unsigned port = 0;
};

} // namespace

Ips::Ips(const Status::Mtas &mtas) : Value(fjson_type_object)
{
    mtas(
        [this](const Status::Mta &mta)
        {
            // Peers forward by announced address, so an MTA that is unavailable now must not be
            // listed.
            if (!mta.available()) return;
            auto info = mta.info();
            const char *name = info == nullptr ? nullptr : info->hostname().utf8();
            set(address(mta.address()).c_str(), name == nullptr ? Value() : Value(name));
        });
}

Message::Message(const std::string &id, const Config::File &config, const Status::Mtas &mtas, bool close, bool hello)
    : Value(fjson_type_object)
{
    const auto &rabbit = config.rabbit();
    Console console(config.web().url());
    set("id", Value(id));
    set("ips", Ips(mtas));
    set("amqp", Value(announced(rabbit.address())));
    set("verify", Value(rabbit.verify()));
    set("exchange", Value(rabbit.exchange()));
    set("routingkey", rabbit.outbox().empty() ? Value() : Value(rabbit.outbox()));
    set("outbox", Value(rabbit.queue()));
    set("url", Value(config.web().url()));
    set("close", Value(close));
    set("database", Value(config.database().dsn().safe()));
    const auto &storage = config.storage().address();
    set("storage", storage.empty() ? Value() : Value(Norvander::NoSql::Connection::safe(storage)));
    set("hello", Value(hello));
    set("host", console.host ? Value(*console.host) : Value());
    set("secure", Value(console.secure));
    // Port 0 means that none was found; the member is then left out, whereas a missing host is
    // sent as null.
    if (console.port != 0) set("port", Value(static_cast<int64_t>(console.port)));
}

bool truth(const Value &value)
{
    switch (value.type())
    {
    case fjson_type_boolean:
    case fjson_type_int:
    case fjson_type_double:
    case fjson_type_string:
        return value.boolean();
    default:
        return false;
    }
}

std::optional<std::string> text(const Value &value)
{
    if (value.type() == fjson_type_null) return std::nullopt;
    return value.str();
}

std::string announced(const AMQP::Address &address)
{
    // the login stays home: every instance would otherwise broadcast its broker password
    std::string result = address.secure() ? "amqps://" : "amqp://";
    result.append(address.hostname());
    if (address.port() != 5672) result.append(":").append(std::to_string(address.port()));
    result.append("/");
    if (address.vhost() != "/") result.append(address.vhost());
    bool first = true;
    for (const auto &[name, value] : address.options())
    {
        result.append(first ? "?" : "&").append(name).append("=").append(value);
        first = false;
    }
    return result;
}

} // namespace Cluster
