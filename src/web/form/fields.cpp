#include "web/form/fields.h"

#include "httpd/variables.h"

#include <cerrno>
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

int64_t wide(const char *text, const char *name)
{
    if (text == nullptr || *text == '\0') return 0;
    const char *digits = text + (*text == '-' || *text == '+' ? 1 : 0);
    bool only = *digits != '\0';
    for (const char *c = digits; *c != '\0'; ++c)
        only = only && *c >= '0' && *c <= '9';
    if (!only) throw Refused{std::string(name) + " must be a whole number"};
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE) throw Refused{std::string(name) + " is out of range"};
    return value;
}

int32_t number(const char *text, const char *name)
{
    return narrow(wide(text, name), name);
}

int32_t narrow(int64_t value, const char *name)
{
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        throw Refused{std::string(name) + " is out of range"};
    return static_cast<int32_t>(value);
}

int32_t number(const Norvander::Httpd::Variables &variables, const char *name)
{
    return number(variables.get(name), name);
}

int32_t stored(const char *text)
{
    if (text == nullptr) return 0;
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t looked(const Norvander::Httpd::Variables &variables, const char *name)
{
    return stored(variables.get(name));
}

bool expiry(int64_t seconds)
{
    return seconds >= 0 && seconds <= std::numeric_limits<int32_t>::max();
}

} // namespace Web
