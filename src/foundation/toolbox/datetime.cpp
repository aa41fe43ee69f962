#include "foundation/toolbox/datetime.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ev.h>

namespace Norvander::Toolbox
{

DateTime::DateTime() : _time(ev_time()) {}

namespace
{

bool whole(const char *rest)
{
    return rest != nullptr && *rest == '\0';
}

// The fraction after the database form: a point, at least one more character, and all of it a number.
bool fraction(const char *rest, double &value)
{
    if (rest == nullptr || rest[0] != '.' || rest[1] == '\0') return false;
    char *end = nullptr;
    value = std::strtod(rest, &end);
    return end != rest && *end == '\0';
}

} // namespace

DateTime::DateTime(const char *text)
{
    static const char *const http[] = {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT",
                                       "%a %b %e %H:%M:%S %Y"};
    struct tm broken = {};
    double extra = 0.0;
    bool accepted = false;
    if (text != nullptr)
    {
        const char *rest = strptime(text, "%Y-%m-%d %H:%M:%S", &broken);
        accepted = whole(rest) || fraction(rest, extra);
        for (size_t i = 0; !accepted && i < sizeof http / sizeof http[0]; ++i)
        {
            broken = {};
            extra = 0.0;
            accepted = whole(strptime(text, http[i], &broken));
        }
    }
    if (!accepted)
    {
        _time = static_cast<double>(::time(nullptr));
        return;
    }
    // timegm reads the fields as UTC whatever the process's zone and its
    // daylight rules are, which mktime corrected by the standard offset does not
    // for zones whose offset has changed over the years.
    broken.tm_isdst = 0;
    _time = static_cast<double>(timegm(&broken)) + extra;
}

const char *DateTime::sql(bool local)
{
    return format("%Y-%m-%d %H:%M:%S", local ? sqlLocal : sqlUtc, local, 0);
}

const char *DateTime::complete(int digits, bool local)
{
    return format("%Y-%m-%d %H:%M:%S", local ? completeLocal : completeUtc, local, digits);
}

const char *DateTime::iso8601(bool local)
{
    return format("%FT%T%z", local ? iso8601Local : iso8601Utc, local, 0);
}

const char *DateTime::rfc822(bool local)
{
    return format("%a, %d %b %y %H:%M:%S %z", local ? rfc822Local : rfc822Utc, local, 0);
}

const char *DateTime::ansi(bool local)
{
    return format("%c", local ? ansiLocal : ansiUtc, local, 0);
}

const char *DateTime::format(const char *pattern, state identifier, bool local, int digits)
{
    if (_state == identifier && _digits == digits) return _buffer;
    _state = none;
    _digits = -1;
    if (digits > 6) return nullptr;

    auto seconds = static_cast<time_t>(_time);
    unsigned int part = 0;
    if (digits > 0)
    {
        // Rounding may reach the next whole second (1.9996 at three digits); the
        // carry goes into the seconds so the fraction never grows a digit.
        const double scale = std::pow(10.0, digits);
        const double rounded = std::round((_time - static_cast<double>(seconds)) * scale);
        if (rounded >= scale)
            ++seconds;
        else if (rounded > 0)
            part = static_cast<unsigned int>(rounded);
    }

    struct tm broken = {};
    if ((local ? localtime_r(&seconds, &broken) : gmtime_r(&seconds, &broken)) == nullptr) return nullptr;
    size_t length = strftime(_buffer, 30, pattern, &broken);
    if (length == 0) return nullptr;
    if (digits > 0)
    {
        if (length + 1 + static_cast<size_t>(digits) + 1 > 30) return nullptr;
        std::snprintf(_buffer + length, sizeof _buffer - length, ".%0*u", digits, part);
    }
    _state = identifier;
    _digits = digits;
    return _buffer;
}

} // namespace Norvander::Toolbox
