#pragma once
#include "foundation/json/value.h"
#include "tessarin/data.h"

#include <memory>

namespace Tessarin
{
class Value;
}

namespace Norvander::Responsive
{

/// Template data whose variables are the members of a JSON object (any other value gives none).
class Variables : public Tessarin::Data
{
public:
    explicit Variables(const JSON::Value &json);
};

/// A JSON value as a template value: null, bool, integer, double, string, map or list.
Tessarin::VariantValue convert(const JSON::Value &json);
std::shared_ptr<Tessarin::Value> processObject(const JSON::Value &json);
std::shared_ptr<Tessarin::Value> processArray(const JSON::Value &json);

} // namespace Norvander::Responsive
