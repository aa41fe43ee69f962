#pragma once
/*
 * The broker address lists of the configuration ("rabbitmq-address",
 * "cluster-address"): one text, many brokers, tried in order by whoever
 * connects. Built once while the configuration is read, on the start thread,
 * and never changed after; any thread may read it then. It sits below the
 * broker layer so that the configuration can hold it without depending on
 * the broker connections that read the configuration.
 *
 * The broker address lists of the configuration (namespace `RabbitMQ`): `Addresses`, one `AMQP::Address` per piece
 * of a text split where a comma, one optional blank and another scheme follow; below the broker layer so that the
 * configuration can hold it.
 *
 * It links: amqp.
 */
#include "amqp/address.h"

#include <string>
#include <vector>

namespace RabbitMQ
{

/**
 * A list is split at every comma that one optional blank and "amqp://" or
 * "amqps://" (any letter case) follow; any other comma stays inside its
 * address, where it may belong to a password. Each piece must pass
 * AMQP::Address, whose error ("AMQP address should start with ...") passes
 * through; an empty text is one empty address and so refused too.
 */
class Addresses : public std::vector<AMQP::Address>
{
public:
    explicit Addresses(const std::string &text);
    virtual ~Addresses() = default;
};

} // namespace RabbitMQ
