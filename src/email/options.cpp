#include "email/options.h"

#include "config/email.h"
#include "config/rabbit.h"
#include "email/jsonaddress.h"

namespace Email
{

Options::Options(const Norvander::JSON::Value &record, const JsonAddress &envelope, const Config::Rabbit &rabbit,
                 const Config::Email &email)
    : routingkeys(record["queues"], rabbit), interval(record["retries"], email.intervals()),
      dsn(envelope, record["dsn"], routingkeys, email.dsn()),
      security(record.contains("security") ? record["security"].str().c_str() : nullptr)
{
}

std::shared_ptr<const Options> Options::of(const Norvander::JSON::Value &record, const JsonAddress &envelope,
                                           const Config::Rabbit &rabbit, const Config::Email &email)
{
    for (const char *name : {"queues", "retries", "dsn", "security"})
        if (record.contains(name)) return std::make_shared<const Options>(record, envelope, rabbit, email);
    // The defaults depend on the configuration and on whether the envelope parsed (no notification without one).
    // A configuration made anew in the same place is told by the texts the defaults point into.
    thread_local std::shared_ptr<const Options> made[2];
    std::shared_ptr<const Options> &cached = made[envelope.valid() ? 1 : 0];
    const Config::Dsn &defaults = email.dsn();
    if (cached == nullptr || &cached->routingkeys.rabbit() != &rabbit ||
        cached->dsn.notify != defaults.notify().c_str() || cached->dsn.ret != defaults.ret().c_str() ||
        &cached->interval.configured() != &email.intervals())
        cached = std::make_shared<const Options>(record, envelope, rabbit, email);
    return cached;
}

} // namespace Email
