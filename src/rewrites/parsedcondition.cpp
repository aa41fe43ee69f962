#include "rewrites/parsedcondition.h"

#include "foundation/json/pointer.h"
#include "httpd/variables.h"
#include "rewrites/condition.h"
#include "web/form/fields.h"

#include <cstring>
#include <exception>
#include <stdexcept>

namespace Rewrites
{

namespace
{

using Json = Norvander::JSON::Value;

/// The property's form with the pattern and its type; null for a type or regular expression the loader refuses.
Json matching(const Norvander::Httpd::Variables &variables)
{
    Json result = PropertyCondition::parse(variables);
    result.set("pattern", Web::text(variables, "pattern"));
    if (variables.get("pattern-type") == nullptr) return Json();
    result.set("pattern-type", Web::text(variables, "pattern-type"));
    try
    {
        PropertyMatchesCondition checked(result);
    }
    catch (const std::exception &)
    {
        return Json();
    }
    return result;
}

/// The property's form and the leniently parsed "value".
Json compared(const Norvander::Httpd::Variables &variables)
{
    Json result = PropertyCondition::parse(variables);
    result.set("value", Norvander::JSON::parse(variables.get("value")));
    return result;
}

} // namespace

Json PropertyCondition::parse(const Norvander::Httpd::Variables &variables)
{
    // Not a run-time error: the console's form always sends the field, so its absence is a fault of the caller.
    const char *property = variables.get("property");
    if (property == nullptr) throw std::logic_error("property not set");
    if (Norvander::JSON::Pointer(property).empty()) throw std::runtime_error("No fields to access.");
    Json result(fjson_type_object);
    result.set("property", Json(property));
    return result;
}

Json PropertyEqualsCondition::parse(const Norvander::Httpd::Variables &variables)
{
    return compared(variables);
}

Json PropertyContainsCondition::parse(const Norvander::Httpd::Variables &variables)
{
    return compared(variables);
}

ParsedCondition::ParsedCondition(const Norvander::Httpd::Variables &variables) : _type(variables.get("type"))
{
    if (_type == nullptr) throw std::runtime_error("type not set");
    auto is = [this](const char *keyword) { return std::strcmp(_type, keyword) == 0; };
    if (is("json-property-equals") || is("json-property-not-equals"))
        _value = PropertyEqualsCondition::parse(variables);
    else if (is("json-property-matches"))
        _value = matching(variables);
    else if (is("json-property-contains") || is("json-property-not-contains"))
        _value = PropertyContainsCondition::parse(variables);
    else if (is("envelope-equals") || is("envelope-contains") || is("subject-equals") || is("subject-contains"))
        _value = Web::texts(variables, {"value"});
    if (_value.type() != fjson_type_object) throw std::runtime_error("invalid parameters");
}

} // namespace Rewrites
