#pragma once
#include "amqp/addresses/addresses.h"
#include "config/encoding.h"
#include "config/log.h"

#include <cstdint>
#include <string>

namespace Config
{

class Proxy;

/**
 * The broker: its addresses (the one in use is chosen by the start-up check,
 * Config::File::rabbit), the exchange and queue names, prefetch and
 * throttling, queue options, and the attempt log "send".
 */
class Rabbit
{
public:
    /// Refuses "no outbox available", "rabbitmq-exchange needs to be set to capture unroutable messages",
    /// a bad address or encoding.
    explicit Rabbit(const Proxy &proxy);
    virtual ~Rabbit() = default;

    const RabbitMQ::Addresses &addresses() const { return _addresses; }
    /// The position of the address in use in addresses().
    size_t index() const { return _index; }
    const AMQP::Address &address() const { return _addresses[_index]; }

    bool verify() const { return _verify; }
    bool persistent() const { return _persistent; }
    const Encoding &encoding() const { return _encoding; }
    /// Empty: the broker's default exchange.
    const std::string &exchange() const { return _exchange; }
    const std::string &outbox() const { return _outbox; }
    const std::string &queue() const { return _queue; }
    const std::string &retries() const { return _retries; }
    const std::string &inbox() const { return _inbox; }
    const std::string &local() const { return _local; }
    const std::string &dsn() const { return _dsn; }
    const std::string &reports() const { return _reports; }
    const std::string &refused() const { return _refused; }
    const std::string &success() const { return _success; }
    const std::string &failure() const { return _failure; }
    const std::string &unroutable() const { return _unroutable; }

    /// Prefetch of the outbox, at least 1.
    long qos() const { return _qos; }
    /// At least 1, at most qos().
    long minqos() const { return _minqos; }
    long flush() const { return _flush; }
    /// Unconfirmed publications; 0: no limit.
    long throttle() const { return _throttle; }
    long consumers() const { return _consumers; }
    long publishers() const { return _publishers; }

    uint8_t maxPriority() const { return _maxPriority; }
    bool durable() const { return _durable; }
    bool lazy() const { return _lazy; }
    bool declare() const { return _declare; }
    const std::string &type() const { return _type; }

    /// The attempt log.
    const Log &log() const { return _log; }

private:
    friend class File;

    RabbitMQ::Addresses _addresses;
    size_t _index = 0;
    bool _verify;
    bool _persistent;
    Encoding _encoding;
    std::string _exchange;
    std::string _outbox;
    std::string _queue;
    std::string _retries;
    std::string _inbox;
    std::string _local;
    std::string _dsn;
    std::string _reports;
    std::string _refused;
    std::string _success;
    std::string _failure;
    std::string _unroutable;
    long _qos;
    long _minqos;
    long _flush;
    long _throttle;
    long _consumers;
    long _publishers;
    uint8_t _maxPriority;
    bool _durable;
    bool _lazy;
    bool _declare;
    std::string _type;
    Log _log;
};

/// The delayed retry queues; unset keys follow their "rabbitmq-" keys.
class Delayed
{
public:
    explicit Delayed(const Proxy &proxy);
    virtual ~Delayed() = default;

    const std::string &exchange() const { return _exchange; }
    /// Empty: a key per queue.
    const std::string &routingKey() const { return _routingKey; }
    const std::string &replyTo() const { return _replyTo; }
    long queues() const { return _queues; }
    bool durable() const { return _durable; }
    bool lazy() const { return _lazy; }
    bool declare() const { return _declare; }
    /// "quorum" unless the queues are not durable (or "rabbitmq-type" or "delayed-type" names another).
    const std::string &type() const { return _type; }

private:
    std::string _exchange;
    std::string _routingKey;
    std::string _replyTo;
    long _queues;
    bool _durable;
    bool _lazy;
    bool _declare;
    std::string _type;
};

/// The parking queues; unset keys follow their "rabbitmq-" keys, the exchange with the default "kestrom".
class Temporary
{
public:
    explicit Temporary(const Proxy &proxy);
    virtual ~Temporary() = default;

    const std::string &exchange() const { return _exchange; }
    /// "quorum" unless the queues are not durable or have priorities ("rabbitmq-maxpriority").
    const std::string &type() const { return _type; }
    bool declare() const { return _declare; }
    bool durable() const { return _durable; }
    /// Seconds a parked message lives; 3600 unless a number in the 32-bit signed range is given.
    int32_t expires() const { return _expires; }

private:
    std::string _exchange;
    bool _declare;
    bool _durable;
    std::string _type;
    int32_t _expires;
};

/// The cluster exchange and its brokers (the one in use is chosen at start-up, Config::File::cluster).
class Cluster
{
public:
    /// Refuses "cluster-exchange may not be the same as rabbitmq-exchange" and a bad address.
    explicit Cluster(const Proxy &proxy);
    virtual ~Cluster() = default;

    const RabbitMQ::Addresses &addresses() const { return _addresses; }
    size_t index() const { return _index; }
    const AMQP::Address &address() const { return _addresses[_index]; }
    const std::string &exchange() const { return _exchange; }
    /// Whole seconds that --list-cluster waits for answers.
    long timeout() const { return _timeout; }
    bool verify() const { return _verify; }

private:
    friend class File;

    RabbitMQ::Addresses _addresses;
    size_t _index = 0;
    std::string _exchange;
    long _timeout;
    bool _verify;
};

} // namespace Config
