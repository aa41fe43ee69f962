#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace Tessarin::Internal
{

/**
 * Reads the date texts of the date_format modifier: a fixed, documented subset
 * of what people write, read without the process's time zone or locale, so a
 * text means the same instant on every host. Names are case-insensitive.
 *
 * Absolute forms, each with an optional time ("03:04", "03:04:05", with an
 * optional fraction of a second that is dropped) and, after the time, an
 * optional zone ("Z", "UTC", "GMT", "UT", or "+HH", "+HHMM", "+HH:MM" and the
 * same with "-"; a word zone may also follow a date alone):
 *   - ISO 8601 and SQL: "2024-01-02", "2024-01-02 03:04:05", "2024-01-02T03:04:05.123Z"
 *   - RFC 2822: "Tue, 02 Jan 2024 03:04:05 +0000" (the day name is optional)
 *   - RFC 850: "Tuesday, 02-Jan-24 03:04:05 GMT" (two-digit years: 69-99 are 19xx, 00-68 20xx)
 *   - asctime: "Tue Jan  2 03:04:05 2024"
 *   - month names: "Jan 2 2024", "January 2, 2024", "2 January 2024", "2-Jan-2024", "Jan 2"
 *   - "01/02/2024" (month first), "01/02/24", "01/02"
 *   - "@1700000000" (seconds since the epoch, alone)
 *   - a time alone: "03:04:05", which falls on today
 * Relative items, after an absolute form or alone (then from now): "+N unit",
 * "-N unit", "N unit", "N unit ago", with the units sec(s)/second(s),
 * min(s)/minute(s), hour(s), day(s), week(s), fortnight(s), month(s) and
 * year(s). Months and years move the calendar date; a day beyond the month's
 * end runs into the next month, as with mktime. A sign and a number before a
 * unit are always a relative item, also right after a time ("10:00 +1 day").
 * Keywords: "now"; "today" and "midnight" (00:00 today); "noon" (12:00 today);
 * "tomorrow" and "yesterday" (00:00 of that day). A time may follow them
 * ("tomorrow 13:00").
 *
 * Without a zone the text is in UTC; a date alone is at 00:00, a missing year
 * is this year (in UTC). A day name must agree with the date it comes with.
 * Anything else fails, and so does a field out of its range ("2024-02-30",
 * "24:00", a month 13) and a result beyond about a billion years.
 */
class DateParser
{
public:
    /// Seconds since 1970-01-01 UTC, or nothing; `now` is the clock (seconds since the epoch) that fills what the text
    /// leaves open.
    static std::optional<int64_t> parse(std::string_view text, int64_t now);
};

} // namespace Tessarin::Internal
