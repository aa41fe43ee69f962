/*
 * Formats a time as a UTC mail date once, in the constructor; encode then only passes on the
 * finished bytes.
 */
#include "mime/datetime.h"

#include <cstdio>

namespace Norvander::Mime
{

// Indexed by tm_wday, where Sunday is 0. Fixed English names keep the date independent of the
// locale.
const char *const DateTime::days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const DateTime::months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

DateTime::DateTime(time_t time)
{
    struct tm broken
    {
    };
    // A year that does not fit struct tm fails here; the text stays empty and encode appends zero
    // bytes.
    if (gmtime_r(&time, &broken) == nullptr)
    {
        _buffer[0] = '\0';
        return;
    }
    int written =
        snprintf(_buffer, sizeof _buffer, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[broken.tm_wday], broken.tm_mday,
                 months[broken.tm_mon], broken.tm_year + 1900, broken.tm_hour, broken.tm_min, broken.tm_sec);
    // Even an eleven-character year gives only 38 bytes, so nothing is cut off and the return
    // value is the stored length.
    _length = written < 0 ? 0 : static_cast<size_t>(written);
}

uint64_t DateTime::encode(const Capabilities &, Filter::Result *result, bool persistent) const
{
    return result->append(_buffer, _length, persistent);
}

} // namespace Norvander::Mime
