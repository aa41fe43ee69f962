/*
 * Builds a tree of display conditions from JSON and evaluates it against a recipient's data.
 * Groups create their members through the same factory as the root, so they can nest to any depth.
 * Operators and fixed values are read once at construction, which leaves match() to fill in the
 * field's template and compare.
 */
#include "responsive/conditionbase.h"

#include "responsive/jsontext.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace Norvander::Responsive
{

namespace
{

Condition::Operator operatorOf(const JSON::Value &value)
{
    static const struct
    {
        const char *text;
        Condition::Operator op;
    } names[] = {{"==", Condition::Equal},      {"!=", Condition::NotEqual},       {"<>", Condition::NotEqual},
                 {">", Condition::Greater},     {">=", Condition::GreaterOrEqual}, {"<", Condition::Less},
                 {"<=", Condition::LessOrEqual}};
    std::string text = compactText(value);
    for (const auto &name : names)
        if (strcasecmp(text.c_str(), name.text) == 0) return name.op;
    // An absent or unlisted operator, such as "=", compares for equality.
    return Condition::Equal;
}

/// Only decimal, and cut to 32 bits, unlike the field's number.
int64_t numberOf(const JSON::Value &value)
{
    switch (value.type())
    {
    case fjson_type_boolean:
        return value.boolean() ? 1 : 0;
    case fjson_type_int:
    case fjson_type_double:
        return value.numeric();
    case fjson_type_string:
        // Reading stops at the first character that is no digit: "12px" gives 12, and "abc" gives
        // 0.
        return static_cast<int32_t>(strtol(value.c_str(), nullptr, 10));
    default:
        return 0;
    }
}

} // namespace

std::shared_ptr<const ConditionBase> ConditionBase::create(const Version &version, const JSON::Value &json)
{
    // The key alone decides: a "statements" that is no array still makes a group, which stays
    // empty and therefore holds.
    if (json.contains("statements")) return std::make_shared<const Conditions>(version, json);
    return std::make_shared<const Condition>(version, json);
}

Conditions::Conditions(const Version &version, const JSON::Value &json)
    : _or(strcasecmp(compactText(json.get("operator")).c_str(), "OR") == 0)
{
    if (!json.contains("statements")) return;
    JSON::Value statements = json.get("statements");
    if (statements.type() != fjson_type_array) return;
    _statements.reserve(statements.size());
    for (size_t i = 0, size = statements.size(); i < size; ++i)
    {
        auto statement = ConditionBase::create(version, statements.get(int(i)));
        if (statement) _statements.push_back(std::move(statement));
    }
}

bool Conditions::match(const Tessarin::Data *data) const
{
    for (const auto &statement : _statements)
    {
        bool holds = statement->match(data);
        if (_or && holds) return true;
        if (!_or && !holds) return false;
    }
    // Reached when no statement settled the result: in an AND group all held, in an OR group none
    // did. The second test lets an empty OR group hold too.
    return !_or || _statements.empty();
}

Condition::Condition(const Version &version, const JSON::Value &json)
    : _operator(operatorOf(json.get("operator"))), _field(version, json.get("field")),
      _text(compactText(json.get("value"))), _number(numberOf(json.get("value")))
{
}

bool Condition::match(const Tessarin::Data *data) const
{
    // Quiet: a field that fails to compile or run compares its raw text, and compiles again next time.
    std::string field = _field.process(data, true);
    const char *start = field.c_str();
    char *end = nullptr;
    // strtoll sets errno only on failure, so an old ERANGE would make a good number look too
    // large.
    errno = 0;
    long long number = strtoll(start, &end, 0);
    // Base 0 reads "0x1F" as 31, and trailing text is ignored, so "12 items" counts as 12. A field
    // without a leading number, an empty one included, or beyond 64 bits is compared as text.
    if (end == start || errno == ERANGE)
    {
        // Text is only tested for equality; the ordering operators do not hold for it.
        switch (_operator)
        {
        case Equal:
            return field == _text;
        case NotEqual:
            return field != _text;
        default:
            return false;
        }
    }
    int64_t n = number;
    switch (_operator)
    {
    case Equal:
        return n == _number;
    case NotEqual:
        return n != _number;
    case Greater:
        return n > _number;
    case GreaterOrEqual:
        return n >= _number;
    case Less:
        return n < _number;
    case LessOrEqual:
        return n <= _number;
    }
    return false;
}

} // namespace Norvander::Responsive
