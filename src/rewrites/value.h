#pragma once
/*
 * The console's rewrite-action form: the posted variables of "/rewriteaction"
 * turned into the keyword and the JSON value that a `rewrite_actions` row stores
 * and the loader reads back. Built and dropped within one request.
 */
#include "foundation/json/value.h"

namespace Norvander::Httpd
{
class Variables;
}

namespace Rewrites
{

class Value
{
public:
    /// Throws std::runtime_error "action not set" and "invalid parameters".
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

} // namespace Rewrites
