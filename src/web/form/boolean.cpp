#include "web/form/boolean.h"

#include <cstdlib>
#include <strings.h>

namespace Web
{

namespace
{

bool word(const char *text)
{
    if (strcasecmp(text, "yes") == 0 || strcasecmp(text, "true") == 0 || strcasecmp(text, "on") == 0) return true;
    // strtoll and not atoi: a number beyond the int range is still not 0
    return std::strtoll(text, nullptr, 10) != 0;
}

} // namespace

Boolean::Boolean(const char *text, bool fallback) : _value(text == nullptr ? fallback : word(text)) {}

} // namespace Web
