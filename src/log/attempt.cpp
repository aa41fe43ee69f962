#include "log/attempt.h"

#include "email/message.h"
#include "ferrolyn/record.h"
#include "log/attemptjson.h"
#include "log/attemptqrv.h"
#include "log/json.h"
#include "log/members.h"
#include "mime/address.h"

#include <cstring>
#include <exception>
#include <utility>

namespace Log
{

std::string domain(const char *text, size_t size)
{
    if (text == nullptr) return {};
    try
    {
        // Strict: text without an at sign, malformed parts and anything after the address are refused.
        const Norvander::Mime::Address address(text, size, true);
        const char *utf8 = address.hostname.utf8();
        return utf8 != nullptr ? utf8 : "";
    }
    catch (const std::exception &)
    {
        return {};
    }
}

AttemptQrv::AttemptQrv(const Ferrolyn::Record &record) : _record(record), _time(text(0)) {}

const char *AttemptQrv::text(size_t n) const
{
    if (n >= _record.count()) return nullptr;
    return _record.scalar(n).data();
}

const char *AttemptQrv::domain() const
{
    if (!_domain)
    {
        if (_record.count() <= 5 || _record.scalar(5).data() == nullptr) return nullptr;
        const auto &recipient = _record.scalar(5);
        std::string found = Log::domain(recipient.data(), recipient.length());
        if (found.empty()) return nullptr;
        _domain = std::move(found);
    }
    return _domain->c_str();
}

Norvander::JSON::Value AttemptQrv::tags() const
{
    if (!_tags)
    {
        const char *tags = text(8);
        const size_t length = tags != nullptr ? _record.scalar(8).length() : 0;
        // parse() takes a size of 0 as "up to the NUL"; an empty text is no JSON either way.
        _tags = length > 0 ? Norvander::JSON::parse(tags, length) : Norvander::JSON::Value();
    }
    return *_tags;
}

AttemptJson::AttemptJson(const Email::Message &message, unsigned long attempt, const Norvander::JSON::Value &result)
    : _json(fjson_type_object)
{
    // One walk of the result, and members added to a fresh object without looking for them first: this is built
    // for every attempt written while a monitor is attached.
    const Members members(result);
    const Norvander::JSON::Value number(static_cast<int64_t>(attempt));
    auto add = [this](const char *name, const Norvander::JSON::Value &value) { insert(_json, name, value); };
    static constexpr std::pair<Members::Name, const char *> copied[] = {
        {Members::Time, "time"},         {Members::State, "state"},   {Members::Result, "result"},
        {Members::Attempt, "attempt"},   {Members::From, "from"},     {Members::To, "to"},
        {Members::Code, "code"},         {Members::Status, "status"}, {Members::Description, "description"},
        {Members::Messages, "messages"}, {Members::Size, "bytes"},    {Members::Pool, "pool"},
    };
    // "attempt" is this view's own number, in the place of the result's (or last, when the result has none).
    for (const auto &[member, name] : copied)
        if (members.present(member)) add(name, member == Members::Attempt ? number : members.value(member));
    add("envelope", message.envelope.value());
    add("recipient", message.recipient.value());
    add("tags", message.record.value()["tags"]);
    const Norvander::JSON::Value &recipient = message.recipient.value();
    if (const char *text = recipient.c_str(); text != nullptr)
    {
        const size_t size = recipient.type() == fjson_type_string ? recipient.size() : std::strlen(text);
        const std::string found = Log::domain(text, size);
        if (!found.empty()) add("domain", Norvander::JSON::Value(found));
    }
    if (!members.present(Members::Attempt)) add("attempt", number);
}

double AttemptJson::time() const
{
    return Norvander::Toolbox::DateTime(_json["time"].c_str()).time();
}

} // namespace Log
