/*
 * Builds the broker settings from the options: the main connection, the delayed queues, the
 * parking queues and the cluster exchange. Much of the work lies in the fallbacks, where a key
 * that is not given takes the value of another key and only then a fixed default. Each class reads
 * the shared "rabbitmq-" keys from the proxy itself, so none needs another to be built first.
 * Impossible combinations are refused by exceptions from the constructors.
 */
#include "config/rabbit.h"

#include "config/proxy.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace Config
{

namespace
{

// The login is the default one (AMQP::Address::defaultLogin()), as for every address without one.
const char *defaultAddress = "amqp://localhost/";

// The adjacent literals join into one template. Log compiles it whenever "send-log-format" is not
// given, so a syntax error here makes the constructor of Rabbit throw.
const char *sendFormat =
    "[{$date}] {$result.state}:{$result.result} {$attempt} <{if $email.envelope}{$email.envelope}{/if}> "
    "<{$email.recipient}> [{$result.from}] [{$result.to}] {$email.tags} {$result.code} {$result.status} "
    "{$result.description}";

RabbitMQ::Addresses addresses(const Proxy &proxy, const char *name, const std::string &fallback)
{
    // the error of AMQP::Address names the schemes only, never the text
    return named(name, [&] { return RabbitMQ::Addresses(proxy.get(name, fallback)); });
}

// Zero, negative numbers and text without a number all become 1.
long atLeastOne(const Proxy &proxy, const char *name, const std::string &fallback)
{
    return std::max(1L, integer(proxy.get(name, fallback)));
}

// A boolean whose default is another key's value.
bool following(const Proxy &proxy, const char *name, const char *other, const char *fallback)
{
    // The other key is read only for its text; an error carries the name of the following key even
    // when the bad text came from the other one.
    return boolean(name, proxy.get(name, proxy.get(other, fallback)));
}

} // namespace

// Members are initialised in the order of their declaration in the class, and several use earlier
// ones: _outbox must precede _queue, _inbox and _dsn, _inbox must precede _local, and _qos must
// precede _minqos. With only "rabbitmq-outbox" set to "mail", all four dependent names become
// "mail"; adding "rabbitmq-inbox" as "in" changes _local to "in" too. A qos of 50 pulls the
// default minqos of 100 down to 50.
Rabbit::Rabbit(const Proxy &proxy)
    : _addresses(Config::addresses(proxy, "rabbitmq-address", defaultAddress)),
      _verify(proxy.boolean("rabbitmq-verify", "true")), _persistent(proxy.boolean("rabbitmq-persistent", "false")),
      _encoding(proxy.get("rabbitmq-encoding")), _exchange(proxy.get("rabbitmq-exchange")),
      _outbox(proxy.get("rabbitmq-outbox", "outbox")), _queue(proxy.get("rabbitmq-queue", _outbox)),
      _retries(proxy.get("rabbitmq-retries", "retries")), _inbox(proxy.get("rabbitmq-inbox", _outbox)),
      _local(proxy.get("rabbitmq-local", _inbox)), _dsn(proxy.get("rabbitmq-dsn", _outbox)),
      _reports(proxy.get("rabbitmq-reports")), _refused(proxy.get("rabbitmq-refused")),
      _success(proxy.get("rabbitmq-success")), _failure(proxy.get("rabbitmq-failure")),
      _unroutable(proxy.get("rabbitmq-unroutable")),
      _qos(atLeastOne(proxy, "rabbitmq-qos", proxy.get("max-messages", "1000"))),
      _minqos(std::min(_qos, atLeastOne(proxy, "rabbitmq-minqos", "100"))),
      _flush(atLeastOne(proxy, "rabbitmq-flush", "1000")),
      _throttle(std::max(0L, proxy.integer("rabbitmq-throttle", "100"))),
      _consumers(atLeastOne(proxy, "rabbitmq-consumers", "1")),
      _publishers(atLeastOne(proxy, "rabbitmq-publishers", "1")),
      // an octet on the wire: larger values wrap, as the broker would see them
      _maxPriority(static_cast<uint8_t>(proxy.integer("rabbitmq-maxpriority", "0"))),
      _durable(proxy.boolean("rabbitmq-durable", "true")), _lazy(proxy.boolean("rabbitmq-lazy", "false")),
      _declare(proxy.boolean("rabbitmq-declare", "true")), _type(proxy.get("rabbitmq-type")),
      _log(proxy, "send", sendFormat)
{
    // The default applies only when the key is absent, so this catches a "rabbitmq-outbox" that
    // was given empty.
    if (_outbox.empty()) throw std::runtime_error("no outbox available");
    if (!_unroutable.empty() && _exchange.empty())
        throw std::runtime_error("rabbitmq-exchange needs to be set to capture unroutable messages");
}

// _type reads _durable, which therefore has to stay declared before it. A type that is given wins
// whatever the durability.
Delayed::Delayed(const Proxy &proxy)
    : _exchange(proxy.get("delayed-exchange", proxy.get("rabbitmq-exchange"))),
      _routingKey(proxy.get("delayed-routingkey")), _replyTo(proxy.get("delayed-replyto")),
      _queues(std::max(0L, proxy.integer("delayed-queues", "11"))),
      _durable(following(proxy, "delayed-durable", "rabbitmq-durable", "true")),
      _lazy(following(proxy, "delayed-lazy", "rabbitmq-lazy", "false")),
      _declare(following(proxy, "delayed-declare", "rabbitmq-declare", "true")),
      _type(proxy.get("delayed-type", proxy.get("rabbitmq-type", _durable ? "quorum" : "classic")))
{
}

Temporary::Temporary(const Proxy &proxy)
    : _exchange(proxy.get("temporary-exchange", proxy.get("rabbitmq-exchange", "kestrom"))),
      _declare(following(proxy, "temporary-declare", "rabbitmq-declare", "true")),
      _durable(following(proxy, "temporary-durable", "rabbitmq-durable", "true")), _expires(3600)
{
    // quorum queues have no priorities: with them the parking queues stay classic
    const bool priorities = static_cast<uint8_t>(proxy.integer("rabbitmq-maxpriority", "0")) != 0;
    // Assigned in the body because it depends on the priorities. They are cast to an octet as in
    // Rabbit, so 256 counts as no priorities in both places.
    _type = proxy.get("temporary-type", proxy.get("rabbitmq-type", _durable && !priorities ? "quorum" : "classic"));
    const std::string &text = proxy.get("temporary-expires");
    char *end = nullptr;
    errno = 0;
    long value = strtol(text.c_str(), &end, 10);
    // An absent key gives an empty text, where end stays at the start and 3600 remains. "60s" is
    // taken as 60, and a negative number in range is accepted.
    if (end != text.c_str() && errno != ERANGE && value >= INT32_MIN && value <= INT32_MAX)
        _expires = static_cast<int32_t>(value);
}

// The addresses fall back to those of the main broker and then to the default address.
Cluster::Cluster(const Proxy &proxy)
    : _addresses(Config::addresses(proxy, "cluster-address", proxy.get("rabbitmq-address", defaultAddress))),
      _exchange(proxy.get("cluster-exchange", "cluster")),
      _timeout(std::max(0L, proxy.integer("cluster-timeout", "1"))),
      _verify(following(proxy, "cluster-verify", "rabbitmq-verify", "true"))
{
    // The main exchange is read without a default, so an empty "cluster-exchange" is refused too
    // when "rabbitmq-exchange" is not set.
    if (_exchange == proxy.get("rabbitmq-exchange"))
        throw std::runtime_error("cluster-exchange may not be the same as rabbitmq-exchange");
}

} // namespace Config
