#include "log/attempt.h"

#include "email/message.h"
#include "ferrolyn/record.h"
#include "log/attemptjson.h"
#include "log/attemptqrv.h"
#include "mime/address.h"

#include <cstring>
#include <exception>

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

AttemptQrv::AttemptQrv(const Ferrolyn::Record &record) : _record(record), _time(text(0))
{
}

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
    for (const char *name :
         {"time", "state", "result", "attempt", "from", "to", "code", "status", "description", "messages"})
        if (result.contains(name)) _json.set(name, result[name]);
    if (result.contains("size")) _json.set("bytes", result["size"]);
    if (result.contains("pool")) _json.set("pool", result["pool"]);
    _json.set("envelope", message.envelope.value());
    _json.set("recipient", message.recipient.value());
    _json.set("tags", message.record.value()["tags"]);
    const Norvander::JSON::Value &recipient = message.recipient.value();
    if (const char *text = recipient.c_str(); text != nullptr)
    {
        const size_t size = recipient.type() == fjson_type_string ? recipient.size() : std::strlen(text);
        const std::string found = Log::domain(text, size);
        if (!found.empty()) _json.set("domain", Norvander::JSON::Value(found));
    }
    // Replaces the copied number where it stands.
    _json.set("attempt", Norvander::JSON::Value(static_cast<int64_t>(attempt)));
}

double AttemptJson::time() const
{
    return Norvander::Toolbox::DateTime(_json["time"].c_str()).time();
}

} // namespace Log
