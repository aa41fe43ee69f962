/*
 * Turns the posted variables of an action form into the JSON value to be stored. The constructor
 * picks a branch by keyword, and the branch calls a static `parse`, a local helper or a shared
 * form helper to check and collect that kind's parameters. A refusal is thrown, so no object with
 * a half-checked value comes into being. The helpers at the top give numbers and flags one reading
 * across the kinds that use them.
 */
#include "responses/value.h"

#include "foundation/json/pointer.h"
#include "httpd/variables.h"
#include "responses/action.h"
#include "rewrites/action.h"
#include "rewrites/condition.h"
#include "web/form/boolean.h"
#include "web/form/fields.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace Responses
{

namespace
{

using Json = Norvander::JSON::Value;
using Variables = Norvander::Httpd::Variables;

Json object()
{
    return Json(fjson_type_object);
}

/// A fraction cut toward 0 and held to the 32-bit range.
int32_t whole(double number)
{
    // Cutting comes before the range checks: -0.9 becomes 0, and 3000000000 is held to 2147483647.
    number = std::trunc(number);
    // The negated comparison also catches NaN, for which every ordered comparison is false; it
    // becomes the minimum. Casting NaN or an out-of-range double to an integer would be undefined
    // behaviour.
    if (!(number >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (number > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(number);
}

/// True for JSON true, a number that is not 0 once cut to a whole one, and any string.
bool flag(const Variables &variables, const char *name)
{
    // The variable is read as JSON, so its type decides: 0.5 is false because it is cut to 0, and
    // -1 is true.
    Json value = Norvander::JSON::parse(variables.get(name));
    switch (value.type())
    {
    case fjson_type_boolean:
        return value.boolean();
    case fjson_type_int:
    case fjson_type_double:
        return whole(value.decimal()) != 0;
    // The content is not looked at, so a quoted "false" counts as true.
    case fjson_type_string:
        return true;
    // Null, arrays and objects count as false.
    default:
        return false;
    }
}

/// The property's form; a set also needs a first part that names a member, since setting through an array index
/// (or an empty name) would make the whole record or result an array.
Json property(const Variables &variables, bool set)
{
    Json result = Rewrites::PropertyCondition::parse(variables);
    // An unset stops here: it stores no value and its first part is not restricted.
    if (!set) return result;
    Norvander::JSON::Pointer pointer(variables.get("property"));
    const auto &first = pointer.parts().front();
    // Only the first part is examined, so an index further down, as in "/tags/0", passes, while
    // "//x" is refused for its empty first name.
    if (first.token().empty() || first.container() == fjson_type_array)
        throw std::runtime_error("first field must be a member name");
    // Parsed as JSON, so a posted 5 is stored as a number and a quoted "5" as a string.
    result.set("value", Norvander::JSON::parse(variables.get("value")));
    return result;
}

} // namespace

Json PatchAction::parse(const Variables &variables)
{
    return Rewrites::PatchJsonAction::parse(variables);
}

Json PatchResultAction::parse(const Variables &variables)
{
    return Rewrites::PatchJsonAction::parse(variables);
}

Json SetPoolAction::parse(const Variables &variables)
{
    return Rewrites::SetPoolAction::parse(variables);
}

Json RetryAction::parse(const Variables &variables)
{
    Json delay = Norvander::JSON::parse(variables.get("delay"));
    int32_t seconds = 0;
    // The delay may arrive as a number, a string or a boolean: 90.7 gives 90 and true gives 1.
    // Null, arrays and objects leave 0, which is refused below.
    switch (delay.type())
    {
    case fjson_type_boolean:
        seconds = delay.boolean() ? 1 : 0;
        break;
    case fjson_type_int:
    case fjson_type_double:
        seconds = whole(delay.decimal());
        break;
    case fjson_type_string:
        seconds = Web::number(delay.c_str());
        break;
    default:
        break;
    }
    // Zero is refused too, and with it false and fractions such as 0.9 that were cut to 0.
    if (seconds <= 0) throw std::runtime_error("delay cannot be negative");
    Json result = object();
    result.set("individual", Json(flag(variables, "individual")));
    result.set("delay", Json(seconds));
    result.set("bind_source_ip", Json(flag(variables, "bind_source_ip")));
    result.set("bind_target_ip", Json(flag(variables, "bind_target_ip")));
    return result;
}

Json CompositeAction::parse(const Variables &variables)
{
    // Only the shape is checked here. Whether the ids exist or form a cycle is settled when
    // `Settings` loads the rows and attaches the children.
    Json ids = Norvander::JSON::parse(variables.get("ids"));
    if (ids.type() != fjson_type_array) throw std::runtime_error("ids are not valid");
    // One element that is not an integer refuses the whole list: [3, 1.5] fails, as does ["3"]. An
    // empty array passes, since there is nothing to check.
    for (size_t i = 0, n = ids.size(); i < n; ++i)
        if (ids.get(static_cast<int>(i)).type() != fjson_type_int)
            throw std::runtime_error("array must have purely numeric contents");
    Json result = object();
    result.set("ids", ids);
    return result;
}

Json AddSuppressionAction::parse(const Variables &variables)
{
    return Web::texts(variables, {"code", "extended", "description"});
}

Json PauseAction::parse(const Variables &variables)
{
    // One side that reads as true is enough; both checks fall back to false.
    if (!Web::Boolean(variables.get("source"), false) && !Web::Boolean(variables.get("target"), false))
        throw std::runtime_error("Source and target cannot both be false");
    // Zero is accepted; only values below it are refused.
    if (Web::number(variables, "expire") < 0) throw std::runtime_error("Expire cannot be negative");
    return Web::texts(variables, {"source", "target", "cluster", "expire"});
}

Value::Value(const Variables &variables) : ActionForm(variables)
{
    // The set and unset kinds share one helper, and its flag decides whether a value is required
    // and stored. Kinds without parameters still store an empty object.
    if (is("setresultproperty") || is("setproperty"))
        _value = property(variables, true);
    else if (is("unsetresultproperty") || is("unsetproperty"))
        _value = property(variables, false);
    else if (is("patch"))
        _value = PatchAction::parse(variables);
    else if (is("patchresult"))
        _value = PatchResultAction::parse(variables);
    else if (is("addip"))
        _value = Web::texts(variables, {"ipaddress"});
    else if (is("removeip"))
        _value = Web::texts(variables, {"iprange"});
    else if (is("addtag") || is("removetag"))
        _value = Web::texts(variables, {"tag"});
    else if (is("retry"))
        _value = RetryAction::parse(variables);
    else if (is("fail") || is("unsetpool"))
        _value = object();
    else if (is("setpool"))
        _value = SetPoolAction::parse(variables);
    else if (is("composite"))
        _value = CompositeAction::parse(variables);
    else if (is("addsuppression"))
        _value = AddSuppressionAction::parse(variables);
    else if (is("pause"))
        _value = PauseAction::parse(variables);
    // Has to come last, when the branch has filled `_value`; for a keyword that no branch knows,
    // it is still as the base class left it.
    check();
}

} // namespace Responses
