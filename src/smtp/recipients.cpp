#include "smtp/recipients.h"

#include "email/extracted.h"
#include "foundation/filter/string.h"
#include "foundation/filter/utf8addrdecode.h"
#include "smtp/command.h"
#include "smtp/envelope.h"

#include <strings.h>

#include <cstring>

namespace Smtp
{

namespace
{

Norvander::JSON::Value text(const char *value)
{
    return value != nullptr ? Norvander::JSON::Value(value) : Norvander::JSON::Value();
}

/// The whole parameter decoded, its address type along with the rest.
std::string decode(const char *orcpt)
{
    const size_t size = std::strlen(orcpt);
    if (strncasecmp(orcpt, "utf-8;", 6) != 0) return Command::xtext(orcpt, size);
    std::string decoded;
    Norvander::Filter::String sink(&decoded);
    {
        Norvander::Filter::Utf8AddrDecode decoder(&sink);
        decoder.process(orcpt, size, false);
    }
    return decoded;
}

} // namespace

Recipient::Recipient(std::string identifier, std::shared_ptr<Email::Address> address, const char *notify,
                     const char *orcpt, std::shared_ptr<const Local::Addresses> rules, const Local::Address *rule)
    : _identifier(std::move(identifier)), _address(std::move(address)), _notify(text(notify)), _rules(std::move(rules)),
      _rule(rule), _local(rule != nullptr)
{
    if (orcpt == nullptr) return;
    const char *separator = std::strrchr(orcpt, ';');
    _orcpt = Norvander::JSON::Value(separator != nullptr ? separator + 1 : orcpt);
}

const char *Recipient::email() const
{
    if (!record.object() || !record.contains("recipient")) return _address ? _address->utf8().c_str() : nullptr;
    _text = record["recipient"].str();
    return _text.c_str();
}

Recipient *Recipients::add(const std::string &identifier, const Command &command,
                           const std::shared_ptr<const Local::Addresses> &rules, const Local::Address *rule,
                           std::shared_ptr<Email::Address> address)
{
    if (!address) address = command.address;
    if (command.invalid || !address) return nullptr;
    const char *orcpt = command["ORCPT"];
    const std::string decoded = orcpt != nullptr ? decode(orcpt) : std::string();
    _list.push_back(std::make_unique<Recipient>(identifier, std::move(address), command["NOTIFY"],
                                                orcpt != nullptr ? decoded.c_str() : nullptr, rules, rule));
    return _list.back().get();
}

Norvander::JSON::Value Recipients::copy(const Recipient &recipient, const Norvander::JSON::Value &record,
                                        const Norvander::JSON::Value &ret, const Norvander::JSON::Value &envid) const
{
    Norvander::JSON::Value result = record.clone(false);
    result.set("message-id", Norvander::JSON::Value(recipient.identifier()));
    result.set("recipient", Norvander::JSON::Value(recipient.address()->utf8()));
    if (!_dsn || result.contains("dsn")) return result;
    Norvander::JSON::Value dsn(fjson_type_object);
    const std::pair<const char *, const Norvander::JSON::Value *> members[] = {
        {"notify", &recipient.notify()}, {"orcpt", &recipient.orcpt()}, {"ret", &ret}, {"envid", &envid}};
    bool any = false;
    for (const auto &[name, value] : members)
    {
        if (value->type() != fjson_type_string) continue;
        dsn.set(name, *value);
        any = true;
    }
    if (any) result.set("dsn", dsn);
    return result;
}

void Recipients::accept(RecordOwner &owner, bool local, const Norvander::JSON::Value &record,
                        const Norvander::JSON::Value &ret, const Norvander::JSON::Value &envid,
                        const Envelope &envelope)
{
    const Norvander::JSON::Value extracted = record["extracted"];
    // the sender's form is the same for every recipient; "<>" has an empty one
    const Norvander::JSON::Value sender =
        envelope.address() ? Email::Extracted(*envelope.address()).value() : Norvander::JSON::Value(fjson_type_object);
    for (size_t index = 0; index < _list.size(); ++index)
    {
        Recipient &recipient = *_list[index];
        if (recipient.local() != local) continue;
        Norvander::JSON::Value copied = copy(recipient, record, ret, envid);
        Norvander::JSON::Value own =
            extracted.type() == fjson_type_object ? extracted.clone(false) : Norvander::JSON::Value(fjson_type_object);
        own.set("recipient", Email::Extracted(*recipient.address()).value());
        own.set("envelope", sender);
        copied.set("extracted", own);
        recipient.record = copied;
        owner.onReceived(index, recipient, recipient.record);
    }
}

void Recipients::reject(RecordOwner &owner, bool local, const Norvander::JSON::Value &record,
                        const Norvander::JSON::Value &ret, const Norvander::JSON::Value &envid)
{
    for (size_t index = 0; index < _list.size(); ++index)
    {
        Recipient &recipient = *_list[index];
        if (recipient.local() != local) continue;
        recipient.record = copy(recipient, record, ret, envid);
        owner.onRejected(index, recipient.record);
    }
}

size_t Recipients::local() const
{
    size_t count = 0;
    for (const auto &recipient : _list)
        if (recipient->local()) ++count;
    return count;
}

size_t Recipients::notifications() const
{
    size_t count = 0;
    for (const auto &recipient : _list)
        if (recipient->local() && recipient->notify().type() == fjson_type_string &&
            std::strstr(recipient->notify().str().c_str(), "SUCCESS") != nullptr)
            ++count;
    return count;
}

} // namespace Smtp
