#pragma once
/*
 * The console's response-action form: the posted variables of "/responseaction"
 * turned into the keyword and the JSON value that a `response_actions` row
 * stores and the loader reads back. Built and dropped within one request.
 */
#include "foundation/json/value.h"

namespace Norvander::Httpd
{
class Variables;
}

namespace Responses
{

class Value
{
public:
    /**
     * Throws std::runtime_error with the form's words ("action not set", "invalid parameters", the property's,
     * retry's, composite's and pause's), and std::logic_error for a property kind without "property".
     */
    explicit Value(const Norvander::Httpd::Variables &variables);
    virtual ~Value() = default;

    /// Points into the variables, which must outlive this object.
    const char *action() const { return _action; }
    /// Always an object.
    const Norvander::JSON::Value &value() const { return _value; }

private:
    const char *_action;
    Norvander::JSON::Value _value;
};

} // namespace Responses
