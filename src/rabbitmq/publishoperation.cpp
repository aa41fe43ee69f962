#include "rabbitmq/publishoperation.h"

#include "amqp/array.h"
#include "amqp/envelope.h"
#include "amqp/flags.h"
#include "amqp/reliable.h"
#include "amqp/stringfield.h"
#include "config/email.h"
#include "config/rabbit.h"
#include "email/message.h"
#include "foundation/filter/gzip.h"
#include "foundation/logging/log.h"
#include "global/log.h"

#include <ev.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace RabbitMQ
{

/**
 * Streams serialised text into the compressor; the buffer holds the whole body
 * once the helper is gone. One deflate stream per thread is finished and reset
 * for every body: a fresh stream costs zlib the allocation and clearing of its
 * window and tables, several times the work of compressing a record.
 */
class Compressed::Helper : public Norvander::JSON::Processor
{
public:
    /// Throws std::runtime_error when zlib cannot be used.
    explicit Helper(Compressed *buffer) : _stream(stream()) { _stream.target = buffer; }
    ~Helper() override
    {
        _stream.gzip.finish();
        _stream.target = nullptr;
    }

    size_t process(const char *data, size_t size) override
    {
        _stream.gzip.process(data, size, false);
        return size;
    }

private:
    struct Stream : Norvander::Filter::Result
    {
        using Result::append;
        size_t append(const char *data, size_t size, bool) override
        {
            // the trailer of the unused stream that the thread's end finishes goes nowhere
            if (target != nullptr) target->append(data, size);
            return size;
        }
        std::string *target = nullptr;
        Norvander::Filter::Gzip gzip{false, this};
    };

    static Stream &stream()
    {
        thread_local Stream stream;
        return stream;
    }

    Stream &_stream;
};

namespace
{

/// The record's own "priority" (booleans, truncated numbers and leading digits), else the consumed one.
uint8_t priority(const Email::Message &message, const Norvander::JSON::Value &record)
{
    if (!record.contains("priority")) return message.priority;
    return static_cast<uint8_t>(record["priority"].numeric() & 0xff);
}

/// Whole seconds of the attempt time; a time before the epoch is sent as 0.
uint64_t timestamp(double attempt)
{
    return attempt > 0 ? static_cast<uint64_t>(std::floor(attempt)) : 0;
}

/// The milliseconds from now until a second after `deadline`, as the "expiration" property; "0" once it passed.
std::string expiration(double deadline)
{
    const double left = std::ceil((deadline - ev_time()) * 1000.0) + 1000.0;
    // the property is a short string, well below ten digits for any deadline of a record
    return std::to_string(static_cast<uint64_t>(std::clamp(left, 0.0, 4e9)));
}

} // namespace

LastOperation::LastOperation(Parent *parent, const std::shared_ptr<Email::Message> &message)
    : ExtOperation(parent), _parent(parent), _message(message), _json(message->record.value())
{
}

LastOperation::LastOperation(Parent *parent, const Norvander::JSON::Value &json)
    : ExtOperation(parent), _parent(parent), _json(json)
{
}

LastOperation::~LastOperation()
{
    if (_message != nullptr)
        _parent->onProcessed(std::shared_ptr<const Email::Message>(_message));
    else
        _parent->onProcessed(_json);
}

MessageHeaders::MessageHeaders(const Email::Message *message)
{
    const auto &record = message->record.value();
    if (message->recipient.valid())
    {
        const Email::Smarthost &smarthost = message->smarthost;
        const char *domain =
            smarthost.value().type() != fjson_type_null ? smarthost.hostname().utf8() : smarthost.configured().c_str();
        if (domain == nullptr || *domain == '\0') domain = message->recipient.domain().utf8();
        set("domain", AMQP::LongString(domain == nullptr ? "" : domain));
    }
    auto tags = record["tags"];
    if (tags.type() == fjson_type_array && tags.size() > 0)
    {
        AMQP::Array array;
        for (size_t i = 0; i < tags.size(); ++i)
            array.push_back(AMQP::LongString(tags.get(static_cast<int>(i)).str()));
        set("tags", array);
    }
}

PublishOperation::PublishOperation(LastOperation::Parent *parent, const std::shared_ptr<Email::Message> &message,
                                   AMQP::Reliable<AMQP::Throttle> *reliable, const Config::Rabbit &config,
                                   const std::string &exchange, const char *routingkey, const std::string &replyto,
                                   int flags, Caller *caller, bool requeue)
    : LastOperation(parent, message), _reliable(reliable), _config(config), _exchange(&exchange),
      _routingkey(routingkey), _replyto(replyto), _flags(flags), _caller(caller), _requeue(requeue)
{
}

PublishOperation::PublishOperation(LastOperation::Parent *parent, const Norvander::JSON::Value &json,
                                   AMQP::Reliable<AMQP::Throttle> *reliable, const Config::Rabbit &config,
                                   const std::string &exchange, const char *routingkey, const std::string &replyto,
                                   int flags, Caller *caller)
    : LastOperation(parent, json), _reliable(reliable), _config(config), _exchange(&exchange), _routingkey(routingkey),
      _replyto(replyto), _flags(flags), _caller(caller)
{
}

void PublishOperation::execute()
{
    char buffer[4096];
    std::string body;
    bool gzip = _config.encoding().gzip();
    if (gzip)
    {
        try
        {
            Compressed compressed;
            {
                Compressed::Helper helper(&compressed);
                _json.dumpto(helper, buffer, sizeof buffer);
            }
            body = std::move(compressed);
        }
        catch (const std::runtime_error &)
        {
            // without zlib no reader could inflate it either: the record goes as it is
            gzip = false;
        }
    }
    if (!gzip)
    {
        // a record that carries a message gets room for it at once: room never written costs no memory, while
        // growing by copies would hold the text twice over for a moment (escapes make it longer, rarely twice); the
        // room for the other fields is no larger than the text, since for the usual small message a block far
        // beyond its size costs the allocator more than the copy it would save
        const Norvander::JSON::Value mime = _json["mime"];
        if (mime.type() == fjson_type_string) body.reserve(2 * mime.size() + std::min<size_t>(mime.size(), 65536));
        Norvander::JSON::Appender text(body);
        _json.dumpto(text, buffer, sizeof buffer);
    }

    AMQP::Envelope envelope(body);
    envelope.setContentType("application/json");
    envelope.setContentEncoding(gzip ? "gzip" : "identity");
    if (_config.persistent()) envelope.setDeliveryMode(2);
    if (!_replyto.empty()) envelope.setReplyTo(_replyto);
    if (_message != nullptr)
    {
        envelope.setTimestamp(timestamp(_message->attempt));
        envelope.setPriority(priority(*_message, _json));
        envelope.setHeaders(MessageHeaders(_message.get()));
        if (_expiring) envelope.setExpiration(expiration(_message->deadline));
    }
    publish(envelope);
}

void PublishOperation::returnable(const char *kind, const std::string &configured)
{
    _kind = kind;
    _configured = &configured;
    _flags |= AMQP::mandatory;
}

void PublishOperation::publish(const AMQP::Envelope &envelope)
{
    auto &deferred = _reliable->publish(*_exchange, _routingkey, envelope, _flags);
    if (_kind != nullptr) deferred.onReturned([this](int16_t code, const std::string &text) { returned(code, text); });
    deferred.onAck(
        [this]()
        {
            // what takes the message over is safe at the broker: its delivery is settled now, not when the
            // attempt log lets go of it
            if (_requeue && _message != nullptr) _message->settle();
            if (_confirmed) _confirmed();
            if (_caller != nullptr) _caller->onPublished(this);
            delete this;
        });
    // a refusal is followed by the loss, which then is not the channel's
    deferred.onNack([this]() { _refused = true; });
    // last: a publication that could not be sent is lost at once, and the operation is gone
    deferred.onLost([this]() { lost(); });
}

void PublishOperation::lost()
{
    _gone = !_refused;
    if (_requeue && _message != nullptr) _message->processed = false;
    if (_caller != nullptr) _caller->onFailed(this);
    delete this;
}

void PublishOperation::fail()
{
    lost();
}

void PublishOperation::returned(int16_t code, const std::string &text)
{
    using Norvander::Logging::Proxy;
    Proxy warning(Global::log, Norvander::Logging::warning);
    // a notification is a record of its own, without the message's identifier: its recipient names it
    const auto id = _json["message-id"];
    warning << "No queue for the " << _kind << " result "
            << (id.type() == fjson_type_string ? "of message " + id.str() : "for " + _json["recipient"].str())
            << " on routing key \"" << _routingkey << "\" (" << code << " " << text << ")";
    if (!_configured->empty() && *_configured != _routingkey)
    {
        warning << ": published again to the configured " << _kind << " queue \"" << *_configured << "\"";
        warning << std::endl;
        // once: should the configured one be missing as well, the next return keeps the delivery
        _routingkey = *_configured;
        if (_expiring)
        {
            // on from a parking queue that is gone: in the outbox it would expire before its turn
            _exchange = &_config.exchange();
            _expiring = false;
        }
        execute();
        return;
    }
    warning << (_configured->empty() ? std::string(", and no ") + _kind + " queue is configured"
                                     : std::string(", which is the configured ") + _kind + " queue");
    warning << (_requeue && _message != nullptr ? ": its delivery stays unacknowledged at the broker"
                                                : ": the record is lost");
    warning << std::endl;
    // the result is safe nowhere: the delivery stays the broker's, neither done nor given out again at once
    if (_requeue && _message != nullptr) _message->keep();
    if (_caller != nullptr) _caller->onFailed(this);
    delete this;
}

void PublishOperation::onStored(const std::string &key)
{
    if (_json.type() != fjson_type_object) _json = Norvander::JSON::Value(fjson_type_object);
    _json.set("key", Norvander::JSON::Value(key));
    cleanup(false);
    execute();
}

void PublishOperation::onError()
{
    execute();
}

void PublishOperation::cleanup(bool key)
{
    if (_json.type() != fjson_type_object) return;
    _json.remove("body");
    _json.remove("mime");
    if (key) _json.remove("key");
}

AMQP::Envelope outbound(const AMQP::Envelope &parked)
{
    AMQP::Envelope envelope(parked);
    envelope.removeExpiration();
    return envelope;
}

} // namespace RabbitMQ
