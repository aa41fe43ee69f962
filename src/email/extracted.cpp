#include "email/extracted.h"

#include "email/address.h"
#include "email/message.h"
#include "mail/message.h"
#include "mime/header.h"
#include "mime/mailbox.h"
#include "mime/targets.h"
#include "mime/value.h"

#include <cctype>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Email
{

namespace
{
Norvander::JSON::Value text(const Norvander::Mime::String &string)
{
    return Norvander::JSON::Value(string.data == nullptr ? "" : string.data, string.size);
}
} // namespace

Extracted::Extracted(const Norvander::Mime::Mailbox *mailbox)
{
    if (mailbox != nullptr) _value = Norvander::JSON::Value(mailbox->address.utf8);
}

Extracted::Extracted(const Norvander::Mime::Targets &targets) : _value(fjson_type_array)
{
    for (const auto &target : targets.items)
        for (const auto &mailbox : target->members)
            _value.append(Norvander::JSON::Value(mailbox->address.utf8));
}

Extracted::Extracted(const Address &address) : _value(fjson_type_object)
{
    parseAddress(address);
}

Extracted::Extracted(const Address *address)
{
    if (address == nullptr) return;
    _value = Norvander::JSON::Value(fjson_type_object);
    parseAddress(*address);
}

Extracted::Extracted(const Norvander::Mime::Value &value)
{
    if (value.size > 0) _value = text(value);
}

Extracted::Extracted(const Norvander::Mime::Header &header) : _value(fjson_type_object)
{
    // Names are grouped here first: looking each one up in the object would cost the number of names so far, and a
    // header of many distinct names would take quadratic time.
    std::vector<std::pair<std::string, std::vector<Norvander::JSON::Value>>> fields;
    std::unordered_map<std::string, size_t> positions;
    for (const Norvander::Mime::Line &line : header.lines)
    {
        std::string name(line.key.data, line.key.size);
        for (char &byte : name)
            byte = static_cast<char>(std::tolower(static_cast<unsigned char>(byte)));
        auto found = positions.find(name);
        if (found == positions.end())
        {
            if (fields.size() == names) continue;
            found = positions.emplace(name, fields.size()).first;
            fields.emplace_back(std::move(name), std::vector<Norvander::JSON::Value>());
        }
        fields[found->second].second.push_back(text(line.value));
    }
    for (auto &[name, values] : fields)
    {
        if (values.size() == 1)
        {
            _value.insert(name.c_str(), values.front());
            continue;
        }
        Norvander::JSON::Value array(fjson_type_array);
        for (const auto &value : values)
            array.append(value);
        _value.insert(name.c_str(), array);
    }
}

Extracted::Extracted(const Norvander::Mail::Message &message) : _value(fjson_type_object)
{
    // the tree as it stands: extracting must not start the signing that the message's own object() would
    const Norvander::Mime::Object *tree = message.Base::object();
    bool subject = !message.subject().empty() || tree->header.contains("Subject");
    _value.set("subject", subject ? Norvander::JSON::Value(message.subject()) : Norvander::JSON::Value());
    _value.set("to", Extracted(message.targets("To")).value());
    _value.set("from", Extracted(message.from()).value());
    _value.set("headers", Extracted(tree->header).value());
}

void Extracted::add(const char *name, const Norvander::JSON::Value &value)
{
    if (!_value.contains(name))
    {
        _value.set(name, value);
        return;
    }
    Norvander::JSON::Value member = _value[name];
    if (member.type() == fjson_type_array)
    {
        member.append(value);
        return;
    }
    Norvander::JSON::Value array(fjson_type_array);
    array.append(member);
    array.append(value);
    _value.set(name, array);
}

void Extracted::parseAddress(const Address &address)
{
    const char *domain = address.domain().utf8();
    _value.set("domain", Norvander::JSON::Value(domain == nullptr ? "" : domain));
    const std::string_view local = address.local();
    _value.set("local", Norvander::JSON::Value(local.data(), local.size()));
}

Extracted::Extracted(const Message &message)
{
    if (message.parsed == nullptr) return;
    _value = Extracted(*message.parsed).value();
    if (message.envelope.valid()) _value.set("envelope", Extracted(message.envelope.address()).value());
    if (message.recipient.valid()) _value.set("recipient", Extracted(message.recipient.address()).value());
}

} // namespace Email
