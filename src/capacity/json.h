#pragma once
#include "foundation/json/value.h"

namespace Capacity
{

class Setting;

/// The JSON object of a setting, as the console's live capacity events carry it.
class Json : public Norvander::JSON::Value
{
public:
    /// With full, "retry_bind_errors" and "maxqueue" follow the other keys.
    Json(const Setting &setting, bool full);
};

} // namespace Capacity
