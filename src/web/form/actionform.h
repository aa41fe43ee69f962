#pragma once
/*
 * A console form that names an action by its keyword ("action") and stores the
 * action's parameters as one JSON object; the rule forms derive from it and
 * fill the object by keyword.
 *
 * How the console reads posted variables, shared with the settings that keep such texts: `Web::Boolean` (a yes/no
 * word: "yes", "true", "on" in any case, or a leading integer other than 0; an absent field gives the fallback, the
 * empty text is no); `Web::ActionForm` (the base of the rule forms: the "action" keyword and its parameters as one
 * JSON object, with the "action not set" and "invalid parameters" refusals); `Web::text`/`texts` (a variable's text
 * as a JSON string, null when the form lacks it) and `Web::number` (strtol, held to the 32-bit range); plain values
 * on any thread.
 *
 * It links: httpd, foundation_json.
 */
#include "foundation/json/value.h"

#include <cstring>

namespace Norvander::Httpd
{
class Variables;
}

namespace Web
{

class ActionForm
{
public:
    virtual ~ActionForm() = default;

    /// Points into the variables, which must outlive this object.
    const char *action() const { return _action; }
    /// Always an object.
    const Norvander::JSON::Value &value() const { return _value; }

protected:
    /// Throws std::runtime_error "action not set" when the form names no action.
    explicit ActionForm(const Norvander::Httpd::Variables &variables);

    bool is(const char *keyword) const { return std::strcmp(_action, keyword) == 0; }
    /// Throws std::runtime_error "invalid parameters" unless the keyword gave an object.
    void check() const;

    const char *_action;
    Norvander::JSON::Value _value;
};

} // namespace Web
