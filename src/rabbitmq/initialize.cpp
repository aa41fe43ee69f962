#include "rabbitmq/initialize.h"
#include "amqp/deferredqueue.h"
#include "amqp/exchangetype.h"
#include "amqp/flags.h"
#include "amqp/numericfield.h"
#include "amqp/stringfield.h"
#include "amqp/table.h"
#include "amqp/tcpchannel.h"
#include "config/rabbit.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "rabbitmq/check.h"
#include "rabbitmq/deadletters.h"
#include "rabbitmq/outboxes.h"

#include <limits>
#include <string_view>

namespace RabbitMQ
{

namespace
{

/// An error report that logs "<what> <name>: <reason>" (or with " to exchange <exchange>" before the colon).
std::function<void(const char *)> report(const char *what, const std::string &name, const std::string &exchange = {})
{
    return [what, name, exchange](const char *message)
    {
        Norvander::Logging::Proxy line(Global::log, Norvander::Logging::critical);
        line << what << name;
        if (!exchange.empty()) line << " to exchange " << exchange;
        line << ": " << message;
    };
}

int flags(bool durable)
{
    return durable ? AMQP::durable : 0;
}

/// The type the broker names for the existing queue in a refusal of an "x-queue-type" that differs ("... received
/// none but current is the value 'quorum' of type 'longstr'"), else empty.
std::string currentType(std::string_view text)
{
    if (text.find("inequivalent arg 'x-queue-type'") == text.npos) return {};
    constexpr std::string_view current = "current is the value '";
    const size_t begin = text.find(current);
    if (begin == text.npos) return {};
    const size_t end = text.find('\'', begin + current.size());
    if (end == text.npos) return {};
    return std::string(text.substr(begin + current.size(), end - begin - current.size()));
}

/// Whether a refusal names what a queue of another type differs in besides its type: a quorum queue is durable
/// and has neither priorities nor a lazy mode, and the broker names the first difference it finds.
bool companion(std::string_view text)
{
    for (const char *argument : {"'x-max-priority'", "'x-queue-mode'", "'durable'"})
        if (text.find(std::string("inequivalent arg ") + argument) != text.npos) return true;
    return false;
}

} // namespace

Initialize::Initialize(const Config::Rabbit &rabbit, const Config::Delayed &delayed, const Config::Temporary &temporary)
    : _rabbit(rabbit), _delayed(delayed), _temporary(temporary)
{
}

std::string Initialize::refusal(std::string &queue) const
{
    // the broker refuses these on a quorum queue (406); better to stop before anything is declared
    if (_delayed.declare() && _delayed.queues() > 0 && quorum(_delayed.type()) && !_delayed.durable())
    {
        queue = Outboxes::name(_rabbit.queue(), Outboxes::seconds(0));
        return "quorum queues must be durable (delayed-durable is false)";
    }
    if (quorum(_temporary.type()))
    {
        queue = "(temporary)";
        if (!_temporary.durable()) return "quorum queues must be durable (temporary-durable is false)";
        if (_rabbit.maxPriority() != 0)
            return "quorum queues have no priorities (rabbitmq-maxpriority is " +
                   std::to_string(unsigned(_rabbit.maxPriority())) + ")";
    }
    return {};
}

AMQP::Table Initialize::queueArguments(uint8_t maxpriority) const
{
    AMQP::Table arguments;
    if (maxpriority != 0) arguments.set("x-max-priority", AMQP::ULongLong(maxpriority));
    if (_rabbit.lazy()) arguments.set("x-queue-mode", "lazy");
    return arguments;
}

std::string Initialize::foreign(Check &check, const std::string &name, const AMQP::Table &arguments) const
{
    // asked as it would be declared; a refusal closes only its own channel
    auto ask = [&check, &name](int flags, const AMQP::Table &table)
    {
        std::string refusal;
        check.aside({[&](AMQP::TcpChannel &channel) {
            channel.declareQueue(name, flags, table).onError([&refusal](const char *message) { refusal = message; });
        }});
        return refusal;
    };
    const std::string refusal = ask(flags(_rabbit.durable()), arguments);
    if (refusal.empty() || !currentType(refusal).empty()) return currentType(refusal);
    // The first difference named is one that goes with another type, or with other settings of the same type:
    // asked without them, a queue of another type is refused for its type. A queue that differs otherwise is
    // declared again with the rest, and refused there, which ends the start as before.
    if (!companion(refusal)) return {};
    return currentType(ask(AMQP::durable, AMQP::Table()));
}

bool Initialize::declare(Check &check) const
{
    _taken->clear();
    // settings the broker would refuse stop the start before anything is asked
    std::string refused;
    if (_rabbit.declare() && refusal(refused).empty())
    {
        std::set<std::string> asked;
        auto survey = [&](const std::string &name, const AMQP::Table &table)
        {
            if (name.empty() || !asked.insert(name).second) return;
            const std::string type = foreign(check, name, table);
            if (type.empty()) return;
            _taken->insert(name);
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::info)
                << "Queue " << name << " exists as a " << type << " queue: taken as it is";
        };
        survey(_rabbit.unroutable(), queueArguments(0));
        for (const std::string *name : {&_rabbit.queue(), &_rabbit.inbox(), &_rabbit.local(), &_rabbit.dsn(),
                                        &_rabbit.reports(), &_rabbit.refused(), &_rabbit.failure(), &_rabbit.success()})
            survey(*name, queueArguments(_rabbit.maxPriority()));
    }
    return check.run(*this);
}

bool Initialize::operator()(AMQP::TcpChannel &channel) const
{
    std::string queue;
    std::string reason = refusal(queue);
    if (!reason.empty())
    {
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::critical)
            << "Unable to declare queue " << queue << ": " << reason;
        return false;
    }

    if (_rabbit.declare())
    {
        AMQP::Table arguments;
        if (!_rabbit.unroutable().empty())
        {
            // before the main exchange, so that its alternate exchange exists when it is named
            unroutable(channel, _rabbit.unroutable());
            arguments.set("alternate-exchange", AMQP::LongString(_rabbit.unroutable()));
        }
        declarequeue(channel, _rabbit.queue(), _rabbit.maxPriority());
        const std::string &exchange = _rabbit.exchange();
        if (!exchange.empty()) channel.declareExchange(exchange, AMQP::direct, flags(_rabbit.durable()), arguments);
        for (const std::string *name : {&_rabbit.inbox(), &_rabbit.local(), &_rabbit.dsn(), &_rabbit.reports(),
                                        &_rabbit.refused(), &_rabbit.failure(), &_rabbit.success()})
            regular(channel, *name, _rabbit.maxPriority());
        if (!exchange.empty())
        {
            if (!_rabbit.retries().empty()) channel.bindQueue(exchange, _rabbit.queue(), _rabbit.retries());
            if (!_rabbit.outbox().empty()) channel.bindQueue(exchange, _rabbit.queue(), _rabbit.outbox());
        }
    }

    if (_delayed.declare())
        for (long i = 0; i < _delayed.queues(); ++i)
            delayed(channel, Outboxes::seconds(i));

    if (_temporary.declare() && !_temporary.exchange().empty())
        channel.declareExchange(_temporary.exchange(), AMQP::direct, flags(_temporary.durable()));
    return true;
}

void Initialize::unroutable(AMQP::TcpChannel &channel, const std::string &name) const
{
    // fanout: the alternate exchange gets every message with the key it was published with, and each of
    // them must land in the capture queue, not only those whose key happens to be its name
    channel.declareExchange(name, AMQP::fanout, flags(_rabbit.durable()))
        .onError(report("Unable to declare unroutable exchange ", name));
    if (!taken(name))
        channel.declareQueue(name, flags(_rabbit.durable()), queueArguments(0))
            .onError(report("Unable to declare unroutable queue ", name));
    channel.bindQueue(name, name, name).onError(report("Unable to bind unroutable queue ", name, name));
}

bool Initialize::declarequeue(AMQP::TcpChannel &channel, const std::string &name, uint8_t maxpriority) const
{
    if (name.empty()) return false;
    // bound all the same: the binding is the program's, the queue the operator's
    if (taken(name)) return true;
    channel.declareQueue(name, flags(_rabbit.durable()), queueArguments(maxpriority))
        .onError(report("Unable to declare queue ", name));
    return true;
}

void Initialize::regular(AMQP::TcpChannel &channel, const std::string &name, uint8_t maxpriority) const
{
    if (!declarequeue(channel, name, maxpriority) || _rabbit.exchange().empty()) return;
    channel.bindQueue(_rabbit.exchange(), name, name)
        .onError(report("Unable to bind queue ", name, _rabbit.exchange()));
}

void Initialize::delayed(AMQP::TcpChannel &channel, uint64_t seconds) const
{
    std::string name = Outboxes::name(_rabbit.queue(), seconds);
    constexpr uint64_t most = std::numeric_limits<uint64_t>::max();
    AMQP::Table arguments;
    arguments.set("x-message-ttl", AMQP::ULongLong(seconds > most / 1000 ? most : seconds * 1000));
    deadLetters(arguments, _delayed.type(), _rabbit, _delayed.lazy());
    auto refused = report("Unable to declare queue ", name);
    channel.declareQueue(name, flags(_delayed.durable()), arguments)
        .onError(
            [refused, name, type = _delayed.type()](const char *message)
            {
                // A queue of an earlier version, which dead-lettered at most once: the broker names the first
                // argument that differs, and a queue cannot change these while it exists.
                std::string_view text(message);
                bool earlier = false;
                for (const char *argument : {"'x-queue-type'", "'x-overflow'", "'x-dead-letter-strategy'"})
                    earlier = earlier || text.find(std::string("inequivalent arg ") + argument) != text.npos;
                if (!earlier) return refused(message);
                std::string explained = std::string(message) + " (it exists in another form than delayed-type \"" +
                                        type + "\" asks; see \"Upgrading\" in the README: empty and delete the " +
                                        "delayed queues, or keep classic ones with delayed-type \"classic\")";
                refused(explained.c_str());
            });
    if (_delayed.exchange().empty()) return;
    channel.bindQueue(_delayed.exchange(), name, name)
        .onError(report("Unable to bind queue ", name, _delayed.exchange()));
}

} // namespace RabbitMQ
