#include "rewrites/condition.h"

#include "database/queries.h"
#include "email/message.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <fnmatch.h>
#include <strings.h>

#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>

namespace Rewrites
{

namespace
{

/// A string's characters, the JSON text of anything else ("null" for a missing member).
std::string text(const Norvander::JSON::Value &value)
{
    if (value.type() == fjson_type_string) return std::string(value.c_str(), value.size());
    const char *serialised = value.c_str();
    return serialised == nullptr ? std::string("null") : std::string(serialised);
}

const Norvander::JSON::Pointer &subject()
{
    static const Norvander::JSON::Pointer pointer("/extracted/subject");
    return pointer;
}

/// The subject once the body was loaded, else nothing.
bool subject(const std::shared_ptr<Email::Message> &message, std::string &result)
{
    Norvander::JSON::Value value = subject().apply(message->record.value());
    if (value.type() == fjson_type_null) return false;
    result = text(value);
    return true;
}

template <typename Kind> std::shared_ptr<const Condition> make(const Norvander::JSON::Value &value)
{
    return std::make_shared<const Kind>(value);
}

} // namespace

PropertyCondition::PropertyCondition(const Norvander::JSON::Value &value) : _path(text(value["property"]), true) {}

bool PropertyCondition::simple() const
{
    return _path.first() != "extracted";
}

PropertyEqualsCondition::PropertyEqualsCondition(const Norvander::JSON::Value &value)
    : PropertyCondition(value), _value(value["value"])
{
}

bool PropertyEqualsCondition::matches(const std::shared_ptr<Email::Message> &message) const
{
    return _path.resolve(message->record.value()).equals(_value);
}

PropertyContainsCondition::PropertyContainsCondition(const Norvander::JSON::Value &value)
    : PropertyCondition(value), _value(value["value"]), _text(text(_value))
{
}

bool PropertyContainsCondition::matches(const std::shared_ptr<Email::Message> &message) const
{
    Norvander::JSON::Value found = _path.resolve(message->record.value());
    switch (found.type())
    {
    case fjson_type_string:
        return std::string_view(found.c_str(), found.size()).find(_text) != std::string_view::npos;
    case fjson_type_object:
        return found.contains(_text.c_str());
    case fjson_type_array:
        for (size_t i = 0; i < found.size(); ++i)
            if (found.get(static_cast<int>(i)).equals(_value)) return true;
        return false;
    default:
        return false;
    }
}

PropertyMatchesCondition::PropertyMatchesCondition(const Norvander::JSON::Value &value)
    : PropertyCondition(value), _pattern(text(value["pattern"]))
{
    std::string type = text(value["pattern-type"]);
    if (type == "exact")
        _type = Exact;
    else if (type == "regex")
    {
        _type = Regex;
        _regex = boost::regex(_pattern, boost::regex::perl | boost::regex::icase | boost::regex::nosubs);
    }
    else if (type == "fnmatch")
        _type = Fnmatch;
    else if (type == "substr")
        _type = Substr;
    else
        throw std::runtime_error("invalid pattern type");
}

bool PropertyMatchesCondition::matches(const std::shared_ptr<Email::Message> &message) const
{
    Norvander::JSON::Value found = _path.resolve(message->record.value());
    if (found.type() == fjson_type_null) return false;
    std::string subject = text(found);
    switch (_type)
    {
    case Exact:
        return subject == _pattern;
    case Regex:
        try
        {
            return boost::regex_match(subject, _regex);
        }
        catch (const std::exception &)
        {
            // the expression's complexity limit: a text that is too costly to decide does not match
            return false;
        }
    case Fnmatch:
        return fnmatch(_pattern.c_str(), subject.c_str(), FNM_CASEFOLD) == 0;
    case Substr:
        return strcasestr(subject.c_str(), _pattern.c_str()) != nullptr;
    default:
        return false;
    }
}

EnvelopeEqualsCondition::EnvelopeEqualsCondition(const Norvander::JSON::Value &value) : _address(value["value"], true)
{
    if (!_address.valid()) throw std::runtime_error("valid address required");
}

bool EnvelopeEqualsCondition::matches(const std::shared_ptr<Email::Message> &message) const
{
    const Email::JsonAddress &envelope = message->envelope;
    if (!envelope.valid() || envelope.local() != _address.local()) return false;
    const char *own = envelope.domain().ascii(), *stored = _address.domain().ascii();
    return strcasecmp(own == nullptr ? "" : own, stored == nullptr ? "" : stored) == 0;
}

EnvelopeContainsCondition::EnvelopeContainsCondition(const Norvander::JSON::Value &value) : _text(text(value["value"]))
{
}

bool EnvelopeContainsCondition::matches(const std::shared_ptr<Email::Message> &message) const
{
    return message->envelope.valid() && message->envelope.utf8().find(_text) != std::string::npos;
}

SubjectEqualsCondition::SubjectEqualsCondition(const Norvander::JSON::Value &value) : _text(text(value["value"])) {}

bool SubjectEqualsCondition::matches(const std::shared_ptr<Email::Message> &message) const
{
    std::string found;
    return subject(message, found) && found == _text;
}

SubjectContainsCondition::SubjectContainsCondition(const Norvander::JSON::Value &value) : _text(text(value["value"])) {}

bool SubjectContainsCondition::matches(const std::shared_ptr<Email::Message> &message) const
{
    std::string found;
    return subject(message, found) && found.find(_text) != std::string::npos;
}

std::shared_ptr<const Condition> condition(const std::string &type, const Norvander::JSON::Value &value)
{
    using Factory = std::shared_ptr<const Condition> (*)(const Norvander::JSON::Value &);
    static const std::pair<const char *, Factory> kinds[] = {
        {"json-property-equals", make<PropertyEqualsCondition>},
        {"json-property-not-equals", make<NegatedCondition<PropertyEqualsCondition>>},
        {"json-property-contains", make<PropertyContainsCondition>},
        {"json-property-not-contains", make<NegatedCondition<PropertyContainsCondition>>},
        {"json-property-matches", make<PropertyMatchesCondition>},
        {"envelope-equals", make<EnvelopeEqualsCondition>},
        {"envelope-contains", make<EnvelopeContainsCondition>},
        {"subject-equals", make<SubjectEqualsCondition>},
        {"subject-contains", make<SubjectContainsCondition>},
    };
    for (const auto &[keyword, factory] : kinds)
        if (type == keyword) return factory(value);
    throw std::range_error("no matching class type found");
}

Conditions::Conditions(Norvander::Sql::Connection *connection, unsigned long trigger)
{
    Norvander::Sql::Statement statement(connection, Database::q_select_rewrite_trigger_conditions);
    statement << trigger;
    for (const auto &row : Norvander::Sql::Rows(statement))
    {
        std::string type = row["type"].str();
        try
        {
            _conditions.push_back(condition(type, Norvander::JSON::parse(row["value"].str().c_str())));
        }
        catch (const std::exception &error)
        {
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
                << "Failed to construct rewrite condition of type \"" << type << "\": " << error.what();
            throw;
        }
    }
}

bool Conditions::simple() const
{
    for (const auto &condition : _conditions)
        if (!condition->simple()) return false;
    return true;
}

bool Conditions::matches(const std::shared_ptr<Email::Message> &message) const
{
    for (const auto &condition : _conditions)
        if (!condition->matches(message)) return false;
    return true;
}

} // namespace Rewrites
