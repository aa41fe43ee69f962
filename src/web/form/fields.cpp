#include "web/form/fields.h"

#include "httpd/variables.h"

#include <cstdlib>
#include <limits>

namespace Web
{

Norvander::JSON::Value text(const Norvander::Httpd::Variables &variables, const char *name)
{
    return Norvander::JSON::Value(variables.get(name));
}

std::string posted(const Norvander::Httpd::Variables &variables, const char *name)
{
    const char *text = variables.get(name);
    return text == nullptr ? std::string() : std::string(text);
}

Norvander::JSON::Value texts(const Norvander::Httpd::Variables &variables, std::initializer_list<const char *> names)
{
    Norvander::JSON::Value result(fjson_type_object);
    for (const char *name : names)
        result.set(name, text(variables, name));
    return result;
}

int32_t number(const char *text)
{
    if (text == nullptr) return 0;
    return held(std::strtoll(text, nullptr, 10));
}

int32_t held(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t number(const Norvander::Httpd::Variables &variables, const char *name)
{
    return number(variables.get(name));
}

bool expiry(int64_t seconds)
{
    return seconds >= 0 && seconds <= std::numeric_limits<int32_t>::max();
}

} // namespace Web
