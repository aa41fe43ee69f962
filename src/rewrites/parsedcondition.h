#pragma once
/*
 * The console's rewrite-condition form: the posted variables of
 * "/rewritecondition" turned into the type and the JSON value that a
 * `rewrite_conditions` row stores. A value that the loader would refuse is
 * refused here, because a condition that cannot be built takes its whole trigger
 * out of the loaded rules.
 */
#include "foundation/json/value.h"

namespace Norvander::Httpd
{
class Variables;
}

namespace Rewrites
{

class ParsedCondition
{
public:
    /**
     * Throws std::runtime_error "type not set", "invalid parameters" and the property's "Invalid JSON pointer" and
     * "No fields to access.", and std::logic_error for a property kind without "property".
     */
    explicit ParsedCondition(const Norvander::Httpd::Variables &variables);
    virtual ~ParsedCondition() = default;

    /// Points into the variables, which must outlive this object.
    const char *type() const { return _type; }
    /// Always an object.
    const Norvander::JSON::Value &value() const { return _value; }

private:
    const char *_type;
    Norvander::JSON::Value _value;
};

} // namespace Rewrites
