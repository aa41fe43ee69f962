#include "email/message.h"

#include "config/email.h"
#include "email/extracted.h"
#include "email/handler.h"
#include "email/headers.h"
#include "email/identifier.h"
#include "foundation/toolbox/datetime.h"
#include "mail/message.h"
#include "mime/object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Email
{

namespace
{

Norvander::JSON::Value content(const Norvander::JSON::Value &record)
{
    return record.contains("mime") ? record["mime"] : record["body"];
}

/// Runs make, and names the member in what it throws, so that the consumer can tell which one was unreadable.
template <typename Make> auto member(const char *name, Make &&make)
{
    try
    {
        return make();
    }
    catch (const std::exception &error)
    {
        throw InvalidMember(name, error.what());
    }
}

/// A retry carries "nextattempt" and a final record has it removed: a record without it that has results came
/// back after its end (a success or failure record routed into the outbox), once per result at least.
bool returned(const Norvander::JSON::Value &record, long bound)
{
    if (record["nextattempt"].type() != fjson_type_null) return false;
    const Norvander::JSON::Value results = record["results"];
    return results.type() == fjson_type_array && results.size() >= static_cast<size_t>(bound);
}

/// A looping record's own "queues" are what brings it back: its end goes where the configuration says.
std::shared_ptr<const Options> options(const Norvander::JSON::Value &record, const JsonAddress &envelope,
                                       const Config::Rabbit &rabbit, const Config::Email &email)
{
    if (!returned(record, email.maxReturns())) return Options::of(record, envelope, rabbit, email);
    Norvander::JSON::Value unrouted = record.clone(false);
    unrouted.remove("queues");
    return Options::of(unrouted, envelope, rabbit, email);
}

/// "ips" when named; none when only a pool is named; else the configured defaults.
Norvander::JSON::Value sources(const Norvander::JSON::Value &record, const Config::Email &email)
{
    if (record.contains("ips")) return record["ips"];
    if (record.contains("pool")) return {};
    return email.defaultIps();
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

InvalidMember::InvalidMember(const char *member, const char *text)
    : std::runtime_error(std::string("\"") + member + "\": " + text), member(member)
{
}

Message::Message(Handler *handler, const Config::Rabbit &rabbit, const Config::Email &email, double now,
                 Norvander::JSON::Value record, unsigned long tag, unsigned char priority)
    : record(this, std::move(record)),
      envelope(
          member("envelope", [&] { return JsonAddress(this->record.value()["envelope"], email.validateEnvelope()); })),
      recipient(member("recipient",
                       [&] { return JsonAddress(this->record.value()["recipient"], email.validateRecipient()); })),
      _options(Email::options(this->record.value(), envelope, rabbit, email)), results(this->record, "results"),
      preferences(this->record.value()["nextattempt"]), nextattempt(this->record), interval(_options->interval),
      _content(Email::content(this->record.value())), _handler(handler), consumed(now), attempt(now),
      _maxattempts(email.maxAttempts()), tag(tag), routingkeys(_options->routingkeys), dsn(_options->dsn),
      smarthost(member("smarthost", [&] { return Smarthost(this->record.value()["smarthost"], email); })),
      ips(sources(this->record.value(), email)), security(_options->security), dkim(this->record.value()["dkim"]),
      priority(priority), seen(this->record.value().contains("seen")),
      looping(!preferences.asked() && results.size() >= static_cast<size_t>(email.maxReturns()))
{
    Norvander::JSON::Value &document = this->record.document();
    if (email.messageTracing() || document["tracing"].boolean()) trace = std::make_unique<Trace>(document, "trace");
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
        _handler->ack(tag);
    else
        _handler->reject(tag);
}

void Message::keep()
{
    if (_settled) return;
    _settled = true;
    _handler->keep(tag);
}

std::shared_ptr<Message> Message::prepare(long when)
{
    nextattempt.prepare(static_cast<double>(when));
    auto time = nextattempt.object()["time"];
    attempt = time.type() == fjson_type_string ? date(time) : 0.0;
    record.revert();
    return shared_from_this();
}

namespace
{
/// What intake writes into a record, in its order; most of it at the record's end.
const char *const intake[] = {"results", "nextattempt", "maxdelivertime", "seen", "message-id"};
constexpr int intakes = 5;
} // namespace

Norvander::JSON::Value Message::intaken(int member) const
{
    switch (member)
    {
    case 0:
        return Norvander::JSON::Value(fjson_type_array);
    case 1:
        return Norvander::JSON::Value(fjson_type_object);
    case 2:
        return written(deadline);
    case 3:
        return written(consumed);
    default:
        return Norvander::JSON::Value(_identifier, _identifierlength);
    }
}

bool Message::intact(int member, const Norvander::JSON::Value &value) const
{
    // as value.equals(intaken(member)), without making the value first
    switch (member)
    {
    case 0:
        return value.type() == fjson_type_array && value.size() == 0;
    case 1:
        return value.type() == fjson_type_object && value.size() == 0;
    case 2:
    case 3:
    {
        if (value.type() != fjson_type_string) return false;
        Norvander::Toolbox::DateTime date(std::floor(member == 2 ? deadline : consumed));
        const char *text = date.sql();
        return value.size() == strlen(text) && memcmp(value.c_str(), text, value.size()) == 0;
    }
    default:
        return value.type() == fjson_type_string && value.size() == _identifierlength &&
               memcmp(value.c_str(), _identifier, _identifierlength) == 0;
    }
}

void Message::omit(Norvander::JSON::Value &document)
{
    // the last members' names (they live as long as the tree)
    const char *tail[intakes] = {};
    size_t count = 0;
    document.members(
        [&](const char *name, const Norvander::JSON::Value &)
        {
            if (count == intakes) std::copy(tail + 1, tail + intakes, tail);
            tail[count < intakes ? count++ : intakes - 1] = name;
        });
    auto id = document["message-id"];
    if (id.type() == fjson_type_string && id.size() <= sizeof _identifier)
    {
        _identifierlength = static_cast<uint8_t>(id.size());
        std::copy(id.c_str(), id.c_str() + id.size(), _identifier);
    }
    // A member goes when the text of the tree written again after the rest is the same: what intake left there
    // and nobody changed since. From the end, in intake's order.
    _omitted = 0;
    for (int member = intakes - 1; member >= 0 && count > 0; --member)
    {
        if (strcmp(tail[count - 1], intake[member]) != 0) continue;
        if (!intact(member, document[intake[member]])) break;
        _omitted = static_cast<uint8_t>(_omitted | 1u << member);
        --count;
    }
    for (int member = 0; member < intakes; ++member)
        if ((_omitted & 1u << member) != 0) document.remove(intake[member]);
}

bool Message::compact()
{
    if (record.compacted()) return true;
    if (trace || !record.compactable()) return false;
    _limit = attemptlimit();
    Norvander::JSON::Value &document = record.document();
    omit(document);
    _tags = document["tags"];
    _pool = document["pool"];
    _extracted = document.contains("extracted");
    // nothing else holds the tree when it goes, so that the text takes the room it leaves
    results.release();
    nextattempt.release();
    envelope.release();
    recipient.release();
    _content = Norvander::JSON::Value();
    record.compact();
    return true;
}

void Message::onExpanded(Norvander::JSON::Value &document)
{
    for (int member = 0; member < intakes; ++member)
        if ((_omitted & 1u << member) != 0) document.insert(intake[member], intaken(member));
    _omitted = 0;
    // What the options hold of the old tree takes its place again in the new one (a member's place in the object
    // stays), so that edits there reach them as before. They are few: most records have none of these members.
    const std::pair<const char *, Norvander::JSON::Value> held[] = {
        {"queues", routingkeys.value()},
        {"dsn", dsn.json},
        {"smarthost", smarthost.recorded() ? smarthost.value() : Norvander::JSON::Value()},
        {"retries", interval.value()},
        {"dkim", dkim.source()},
        {"tags", _tags},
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
    _handler->toOutbox(shared_from_this(), false, delay);
}

void Message::reschedule(long seconds)
{
    processed = true;
    _handler->toOutbox(prepare(static_cast<long>(consumed) + seconds), false, seconds);
}

} // namespace Email
