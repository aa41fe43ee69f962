#include "rewrites/value.h"

#include "foundation/json/parsed.h"
#include "foundation/json/patch.h"
#include "foundation/json/pointer.h"
#include "httpd/variables.h"
#include "local/pool.h"
#include "rewrites/action.h"
#include "web/form/fields.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Rewrites
{

namespace
{

using Json = Norvander::JSON::Value;

Json object()
{
    return Json(fjson_type_object);
}

/// {name: the variable's text}, or null when the form lacks it.
Json required(const Norvander::Httpd::Variables &variables, const char *name)
{
    if (variables.get(name) == nullptr) return Json();
    return Web::texts(variables, {name});
}

Json smarthost(const Norvander::Httpd::Variables &variables)
{
    Json result = Web::texts(variables, {"hostname"});
    result.set("port", Json(Web::number(variables, "port")));
    for (const char *name : {"username", "password"})
    {
        const char *text = variables.get(name);
        if (text != nullptr && *text != '\0') result.set(name, Json(text));
    }
    return result;
}

Json delay(const Norvander::Httpd::Variables &variables)
{
    // the form's one unit: "30s" is the 30 seconds it says, any other trailing text is refused
    std::string text = Web::posted(variables, "delay");
    if (text.size() > 1 && text.back() == 's') text.pop_back();
    int32_t seconds = Web::number(text.c_str(), "delay");
    if (seconds <= 0) return Json();
    Json result = object();
    result.set("delay", Json(seconds));
    return result;
}

/// Whether a strictly parsed null came from the word "null" and not from empty or cut-short text.
bool null(const char *text)
{
    std::string_view view(text);
    const char *blanks = " \t\r\n";
    auto begin = view.find_first_not_of(blanks);
    if (begin == std::string_view::npos) return false;
    auto end = view.find_last_not_of(blanks);
    return view.substr(begin, end - begin + 1) == "null";
}

} // namespace

Json SetPoolAction::parse(const Norvander::Httpd::Variables &variables)
{
    const char *pool = variables.get("pool");
    if (pool == nullptr) return Json();
    try
    {
        Local::Pool::check(pool);
    }
    catch (const std::exception &)
    {
        return Json();
    }
    return Web::texts(variables, {"pool"});
}

Json SetJsonPropertyAction::parse(const Norvander::Httpd::Variables &variables)
{
    const char *path = variables.get("path");
    const char *text = variables.get("value");
    if (path == nullptr || text == nullptr) return Json();
    try
    {
        Norvander::JSON::Pointer pointer(path);
        Norvander::JSON::Parsed parsed(text);
        if (parsed.value().type() == fjson_type_null && !null(text)) return Json();
        Json result = object();
        result.set("path", Json(path));
        result.set("value", parsed.value());
        return result;
    }
    catch (const std::exception &)
    {
        return Json();
    }
}

Json PatchJsonAction::parse(const Norvander::Httpd::Variables &variables)
{
    Json patch = Norvander::JSON::parse(variables.get("patch"));
    try
    {
        Norvander::JSON::Patch checked(patch);
    }
    catch (const std::exception &)
    {
        return Json();
    }
    Json result = object();
    result.set("patch", patch);
    return result;
}

Value::Value(const Norvander::Httpd::Variables &variables) : ActionForm(variables)
{
    if (is("addip") || is("setip"))
        _value = Web::texts(variables, {"ipaddress"});
    else if (is("removeip"))
        _value = Web::texts(variables, {"iprange"});
    else if (is("smarthost"))
        _value = smarthost(variables);
    else if (is("setpool"))
        _value = SetPoolAction::parse(variables);
    else if (is("unsetpool") || is("fail"))
        _value = object();
    else if (is("addtag") || is("removetag"))
        _value = required(variables, "tag");
    else if (is("delay"))
        _value = delay(variables);
    else if (is("setjsonproperty"))
        _value = SetJsonPropertyAction::parse(variables);
    else if (is("unsetjsonproperty"))
        _value = Web::texts(variables, {"path"});
    else if (is("patchjson"))
        _value = PatchJsonAction::parse(variables);
    check();
}

} // namespace Rewrites
