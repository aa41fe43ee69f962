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
    : record(this, std::move(record)), envelope(this->record.value()["envelope"], email.validateEnvelope()),
      recipient(this->record.value()["recipient"], email.validateRecipient()), results(this->record, "results"),
      preferences(this->record.value()["nextattempt"]), nextattempt(this->record),
      interval(this->record.value()["retries"], email.intervals()), _content(Email::content(this->record.value())),
      handler(handler), consumed(now), attempt(now),
      maxattempts(email.maxAttempts()), tag(tag), priority(priority),
      routingkeys(this->record.value()["queues"], rabbit),
      dsn(envelope, this->record.value()["dsn"], routingkeys, email.dsn()),
      smarthost(this->record.value()["smarthost"], email), ips(sources(this->record.value(), email)),
      security(this->record.value().contains("security") ? text(this->record.value(), "security").c_str() : nullptr),
      dkim(this->record.value()["dkim"]), seen(this->record.value().contains("seen"))
{
    Norvander::JSON::Value &document = this->record.document();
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

bool Message::compact()
{
    if (trace) return false;
    Norvander::JSON::Value document = record.value();
    if (!record.compact()) return false;
    _tags = document["tags"];
    _pool = document["pool"];
    _extracted = document.contains("extracted");
    results.release();
    nextattempt.release();
    envelope.release();
    recipient.release();
    _content = Norvander::JSON::Value();
    return true;
}

void Message::onExpanded(Norvander::JSON::Value &document)
{
    // What the options hold of the old tree takes its place again in the new one (a member's place in the object
    // stays), so that edits there reach them as before. They are few: most records have none of these members.
    const std::pair<const char *, Norvander::JSON::Value> held[] = {
        {"queues", routingkeys.value()}, {"dsn", dsn.json},       {"smarthost", smarthost.recorded() ? smarthost.value() : Norvander::JSON::Value()},
        {"retries", interval.value()},   {"dkim", dkim.source()}, {"tags", _tags},
        {"pool", _pool}};
    for (const auto &[name, value] : held)
        if (value.type() != fjson_type_null) document.set(name, value);
    _tags = Norvander::JSON::Value();
    _pool = Norvander::JSON::Value();
    results.rebind();
    nextattempt.rebind();
    envelope.rebind(document["envelope"]);
    recipient.rebind(document["recipient"]);
    _content = Email::content(document);
}

void Message::assign(std::unique_ptr<Norvander::Mail::Message> message)
{
    if (parsed != nullptr) return;
    Norvander::JSON::Value &document = record.document();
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
