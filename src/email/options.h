#pragma once
#include "email/dsn.h"
#include "email/interval.h"
#include "email/routingkeys.h"
#include "email/security.h"

#include <memory>

namespace Config
{
class Email;
class Rabbit;
} // namespace Config

namespace Email
{

class JsonAddress;

/**
 * The options of a message that nothing changes once it is made: routing keys, retry delays, the DSN request and
 * the TLS requirement. Records that name none of "queues", "retries", "dsn" and "security" all have the same ones
 * (the configured defaults): a thread makes them once and its messages share them, read-only.
 */
class Options final
{
public:
    Options(const Norvander::JSON::Value &record, const JsonAddress &envelope, const Config::Rabbit &rabbit,
            const Config::Email &email);
    Options(const Options &) = delete;
    Options &operator=(const Options &) = delete;

    /// The options for a record: shared when the record names none of its own.
    static std::shared_ptr<const Options> of(const Norvander::JSON::Value &record, const JsonAddress &envelope,
                                             const Config::Rabbit &rabbit, const Config::Email &email);

    RoutingKeys routingkeys;
    Interval interval;
    Dsn dsn;
    Security security;
};

} // namespace Email
