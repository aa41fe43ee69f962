#include "email/message.h"

#include "config/email.h"
#include "email/extracted.h"
#include "email/handler.h"
#include "email/headers.h"
#include "email/identifier.h"
#include "foundation/toolbox/datetime.h"
#include "mail/message.h"
#include "mime/object.h"

#include <cmath>

namespace Email
{

namespace
{

Norvander::JSON::Value content(const Norvander::JSON::Value &record)
{
    return record.contains("mime") ? record["mime"] : record["body"];
}

/// "ips" when named; none when only a pool is named; else the configured defaults.
Norvander::JSON::Value sources(const Norvander::JSON::Value &record, const Config::Email &email)
{
    if (record.contains("ips")) return record["ips"];
    if (record.contains("pool")) return {};
    return email.defaultIps();
}

std::string text(const Norvander::JSON::Value &record, const char *name)
{
    return record[name].str();
}

/// A record's date: a non-string is read as its JSON text, which no format matches, so it is now.
double date(const Norvander::JSON::Value &value)
{
    return Norvander::Toolbox::DateTime(value.str().c_str()).time();
}

Norvander::JSON::Value written(double time)
{
    return Norvander::Toolbox::DateTime(std::floor(time)).sql();
}

} // namespace

Message::Message(Handler *handler, const Config::Rabbit &rabbit, const Config::Email &email, double now,
                 Norvander::JSON::Value record, unsigned long tag, unsigned char priority)
    : document(std::move(record)), record(document), envelope(document["envelope"], email.validateEnvelope()),
      recipient(document["recipient"], email.validateRecipient()), results(document, "results"),
      preferences(document["nextattempt"]), nextattempt(document), interval(document["retries"], email.intervals()),
      content(Email::content(document)), handler(handler), consumed(now), attempt(now),
      maxattempts(email.maxAttempts()), tag(tag), priority(priority), routingkeys(document["queues"], rabbit),
      dsn(envelope, document["dsn"], routingkeys, email.dsn()), smarthost(document["smarthost"], email),
      ips(sources(document, email)),
      security(document.contains("security") ? text(document, "security").c_str() : nullptr), dkim(document["dkim"]),
      seen(document.contains("seen"))
{
    if (email.messageTracing() || document["tracing"].boolean()) trace.emplace(document, "trace");
    if (preferences.time() > 0) attempt = preferences.time();

    // A message that comes back within five minutes of its scheduled time may be
    // continuing the attempt it was sent back from (a reschedule, a parking).
    if (attempt >= now - 300)
        results.update(attempt);
    else
        results.advance();

    auto limit = document["maxdelivertime"];
    if (limit.type() == fjson_type_null)
    {
        deadline = now + static_cast<double>(email.maxDeliverTime());
        document.set("maxdelivertime", written(deadline));
    }
    else
        deadline = date(limit);

    if (!seen) document.set("seen", written(now));
    if (document["message-id"].type() == fjson_type_null)
        document.set("message-id",
                     Norvander::JSON::Value(Identifier(static_cast<long>(now), email.identifier()).text()));
}

Message::~Message()
{
    settle();
}

void Message::settle()
{
    if (_settled) return;
    _settled = true;
    if (processed)
        handler->ack(tag);
    else
        handler->reject(tag);
}

std::shared_ptr<Message> Message::prepare(long when)
{
    nextattempt.prepare(static_cast<double>(when));
    auto time = nextattempt.object()["time"];
    attempt = time.type() == fjson_type_string ? date(time) : 0.0;
    record.revert();
    return shared_from_this();
}

void Message::assign(std::unique_ptr<Norvander::Mail::Message> message)
{
    if (parsed != nullptr) return;
    parsed = std::move(message);
    if (document["inlinecss"].boolean()) parsed->inlinize();

    // the tree as it stands: the editor's own object() would sign it first
    Norvander::Mime::Object *tree = parsed->Norvander::Mail::Base::object();
    auto headers = document["headers"];
    if (headers.type() == fjson_type_object) Headers(headers).apply(tree->header);
    if (tree->header.contains("Bcc"))
    {
        tree->header.remove("Bcc");
        parsed->markChanged();
    }
    document.set("extracted", Extracted(*parsed).value());
}

void Message::reschedule()
{
    processed = true;
    long delay = attempt > consumed ? static_cast<long>(std::floor(attempt - consumed)) : 0;
    handler->toOutbox(shared_from_this(), false, delay);
}

} // namespace Email
