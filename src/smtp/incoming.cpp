#include "smtp/incoming.h"

#include "config/smtp.h"
#include "email/received.h"
#include "smtp/command.h"

namespace Smtp
{

Incoming::Incoming(const Config::SMTP &config) : data(config.maxSize()), _strict(config.validateAddress()) {}

bool Incoming::mailfrom(const Command &command)
{
    if (command.invalid) return false;
    envelope.emplace(command.address);
    return true;
}

void Incoming::clear(bool full)
{
    envelope.reset();
    recipients.clear();
    data.clear();
    accepted = true;
    parsed = false;
    if (!full) return;
    helo.clear();
    hasHelo = false;
}

bool Incoming::send(Owner &owner, const Norvander::JSON::Value &connection, double now)
{
    const std::string &text = data.text();
    try
    {
        // only proves that the text is a message; the records carry it as it came
        Email::Received message(now, text.data(), text.size());
        parsed = true;
    }
    catch (const std::exception &)
    {
        parsed = false;
        return false;
    }
    size_t index = 0;
    for (auto &recipient : recipients)
    {
        Norvander::JSON::Value record(fjson_type_object);
        record.set("mime", Norvander::JSON::Value(text));
        record.set("envelope", envelope && envelope->address() ? Norvander::JSON::Value(envelope->address()->utf8())
                                                               : Norvander::JSON::Value(""));
        record.set("recipient", Norvander::JSON::Value(recipient->address()->utf8()));
        record.set("message-id", Norvander::JSON::Value(recipient->identifier()));
        record.set("connection", connection);
        recipient->record = record;
        if (accepted) owner.onReceived(index, *recipient, recipient->record);
        else owner.onRejected(index, recipient->record);
        ++index;
    }
    return true;
}

} // namespace Smtp
