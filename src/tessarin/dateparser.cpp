/*
 * Turns a written date or time into seconds since the epoch, or nothing when the text is not
 * accepted. `run` reads the text item by item; each item is dispatched on its first character and
 * records what it found in the parser's fields, with `_last` telling the next item what came
 * before. The calendar arithmetic waits until the text is used up: the recorded date and clock
 * replace those of `now`, then months, days and seconds are added in that order. So relative
 * amounts may stand before or after the date they move.
 */
#include "tessarin/dateparser.h"

#include <array>
#include <string>

namespace Tessarin::Internal
{

namespace
{

// Days are fixed at 86400 seconds and counted in UTC; leap seconds do not exist here.
constexpr int64_t secondsPerDay = 86400;
// Bounds years on both sides of zero, so that a day count multiplied by 86400 stays far inside 64
// bits.
constexpr int64_t yearLimit = 1000000000;

bool digit(char c)
{
    return c >= '0' && c <= '9';
}
bool letter(char c)
{
    return c >= 'a' && c <= 'z';
}
bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Rounds towards minus infinity where C++ division rounds towards zero, which times before 1970
// need: -1 / 86400 is 0, but second -1 belongs to day -1. The divisor must not be zero.
int64_t floorDivide(int64_t a, int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

/// Days since 1970-01-01 of a proleptic Gregorian date; the month is 1 to 12.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // Years are counted from March, so a leap day is the last day of its year; January and
    // February belong to the year before. For 1970-01-01 that gives year 1969, era 4, year of era
    // 369, day of year 306 and day of era 135080; 4 * 146097 + 135080 - 719468 is 0.
    year -= month <= 2;
    const int64_t era = floorDivide(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of `daysFromCivil`, through the same March-based years and eras of 400 years, or
// 146097 days.
void civilFromDays(int64_t days, int64_t &year, int &month, int &day)
{
    days += 719468;
    const int64_t era = floorDivide(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this
    // gives (146096 - 100 + 4 - 1) / 365 = 399; a plain division would give 400, a year the era
    // does not have.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, so 10 and 11 are January and February, which the last line
    // puts back into the following calendar year.
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = int(shifted < 10 ? shifted + 3 : shifted - 9);
    year = yearOfEra + era * 400 + (month <= 2);
}

// `month` must be 1 to 12, since it indexes the table. 2000 is a leap year, 1900 is not.
int daysInMonth(int64_t year, int month)
{
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[size_t(month - 1)];
}

/// 1 to 12, or 0.
int monthNumber(std::string_view word)
{
    static constexpr std::array<std::string_view, 12> names{"january",   "february", "march",    "april",
                                                            "may",       "june",     "july",     "august",
                                                            "september", "october",  "november", "december"};
    for (size_t i = 0; i < names.size(); ++i)
        if (word == names[i] || word == names[i].substr(0, 3)) return int(i + 1);
    return word == "sept" ? 9 : 0;
}

/// 0 (Sunday) to 6, or -1.
int weekdayNumber(std::string_view word)
{
    static constexpr std::array<std::string_view, 7> names{"sunday",   "monday", "tuesday", "wednesday",
                                                           "thursday", "friday", "saturday"};
    for (size_t i = 0; i < names.size(); ++i)
        if (word == names[i] || word == names[i].substr(0, 3)) return int(i);
    if (word == "tues") return 2;
    if (word == "wednes") return 3;
    if (word == "thur" || word == "thurs") return 4;
    return -1;
}

// The count of digits includes leading zeros and tells forms apart that share a value: "0200" can
// be a zone, "200" cannot.
struct Number
{
    int64_t value = 0;
    size_t digits = 0;
};

/// The state of one parse: the text in lower case and what its items have set so far.
class Parser
{
public:
    // Works on a copy of its own, so the caller's text stays untouched and the views `word`
    // returns stay valid while the parser lives. Folding to lower case here lets `letter` and the
    // word tables ignore capitals.
    explicit Parser(std::string_view text) : _text(text)
    {
        for (char &c : _text)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }

    std::optional<int64_t> run(int64_t now);

private:
    // What the previous item was. "ago" needs a relative amount right before it; a numeric zone
    // and asctime's late year need a written time there.
    enum class Last
    {
        Nothing,
        Time,
        Relative,
        Other
    };

    bool end() const { return _position >= _text.size(); }
    // Past the end this gives NUL, which is no digit, letter or blank, so the reading loops stop
    // without a check of their own.
    char peek(size_t ahead = 0) const { return _position + ahead < _text.size() ? _text[_position + ahead] : '\0'; }
    void skipBlanks()
    {
        while (!end() && blank(peek()))
            ++_position;
    }
    bool take(char c)
    {
        if (peek() != c) return false;
        ++_position;
        return true;
    }

    /// At most 18 digits, so the value never overflows.
    bool number(Number &result)
    {
        result = Number();
        while (digit(peek()))
        {
            if (++result.digits > 18) return false;
            result.value = result.value * 10 + (peek() - '0');
            ++_position;
        }
        return result.digits > 0;
    }

    std::string_view word()
    {
        const size_t start = _position;
        while (letter(peek()))
            ++_position;
        return std::string_view(_text).substr(start, _position - start);
    }

    bool item();
    bool wordItem(std::string_view word);
    bool numberItem();
    bool signedItem();
    bool time(const Number &hour);
    /// Where a relative unit adds up, and how much one of it counts there.
    struct Unit
    {
        int64_t *target = nullptr;
        int64_t scale = 1;
    };
    /// No target when the word is no unit.
    Unit unit(std::string_view word);
    bool relative(int64_t amount, std::string_view unit);
    bool date(int64_t year, bool haveYear, int64_t month, int64_t day);
    bool timeOfDay(int hour, int minute, int second, bool keyword);
    bool zone(int64_t offset);
    static bool year(const Number &number, int64_t &year);

    std::string _text;
    size_t _position = 0;
    Last _last = Last::Nothing;

    // `_monthForm` is set by a date such as "Jan 2" that lacks a year, and lets a year follow the
    // time.
    bool _haveDate = false, _haveYear = false, _monthForm = false;
    int64_t _year = 0;
    int64_t _month = 0, _day = 0;
    bool _haveTime = false, _timeFromKeyword = false;
    int _hour = 0, _minute = 0, _second = 0;
    bool _haveZone = false;
    // Seconds east of UTC, subtracted at the end: 12:00 +0200 is 10:00 UTC.
    int64_t _offset = 0;
    int _weekday = -1;
    // Kept apart because a month has no fixed number of days; it has to be applied to the calendar
    // date before days and seconds are.
    int64_t _months = 0, _days = 0, _seconds = 0;
    // The item "ago" turns around.
    int64_t *_lastRelative = nullptr;
    int64_t _lastAmount = 0;
};

// Two digits pivot at 69: "69" is 1969 and "68" is 2068. Other lengths than two and four are
// refused.
bool Parser::year(const Number &number, int64_t &year)
{
    if (number.digits == 4)
        year = number.value;
    else if (number.digits == 2)
        year = number.value + (number.value >= 69 ? 1900 : 2000);
    else
        return false;
    return true;
}

// Takes one date per text. Month and day are not checked here: whether February 29 exists may
// depend on a year that is settled later, in `run`.
bool Parser::date(int64_t year, bool haveYear, int64_t month, int64_t day)
{
    if (_haveDate) return false;
    _haveDate = true;
    _haveYear = haveYear;
    _year = year;
    _month = month;
    _day = day;
    _last = Last::Other;
    return true;
}

bool Parser::timeOfDay(int hour, int minute, int second, bool keyword)
{
    // A keyword's time gives way to a later time ("tomorrow 13:00"); a written time never does.
    if (_haveTime && !_timeFromKeyword) return false;
    _haveTime = true;
    _timeFromKeyword = keyword;
    _hour = hour;
    _minute = minute;
    _second = second;
    // A keyword does not count as a written time, so "noon +0200" is refused while "12:00 +0200"
    // is accepted.
    _last = keyword ? Last::Other : Last::Time;
    return true;
}

bool Parser::zone(int64_t offset)
{
    if (_haveZone) return false;
    _haveZone = true;
    _offset = offset;
    _last = Last::Other;
    return true;
}

Parser::Unit Parser::unit(std::string_view word)
{
    // One plural "s" is dropped, so "days" and "day" are the same unit; an empty word matches
    // none.
    if (word.size() > 1 && word.back() == 's') word.remove_suffix(1);
    if (word == "sec" || word == "second") return {&_seconds, 1};
    if (word == "min" || word == "minute") return {&_seconds, 60};
    if (word == "hour") return {&_seconds, 3600};
    if (word == "day") return {&_days, 1};
    if (word == "week") return {&_days, 7};
    if (word == "fortnight") return {&_days, 14};
    if (word == "month") return {&_months, 1};
    if (word == "year") return {&_months, 12};
    return {};
}

bool Parser::relative(int64_t amount, std::string_view word)
{
    const Unit found = unit(word);
    int64_t *const target = found.target;
    // Both the scaling and the sum are checked, as amounts of 18 digits can overflow: 10^17 hours
    // times 3600 does not fit in 64 bits.
    if (target == nullptr || __builtin_mul_overflow(amount, found.scale, &amount) ||
        __builtin_add_overflow(*target, amount, target))
        return false;
    _lastRelative = target;
    // Stored after scaling, in the target's own unit, which is what "ago" has to subtract.
    _lastAmount = amount;
    _last = Last::Relative;
    return true;
}

bool Parser::time(const Number &hour)
{
    // The hour is read; the colon is next.
    Number minute, second;
    // Minutes and seconds need exactly two digits and the hour one or two: "3:04" is a time, "3:4"
    // is not. Seconds may be left out.
    if (hour.digits > 2 || !take(':') || !number(minute) || minute.digits != 2) return false;
    if (take(':') && (!number(second) || second.digits != 2)) return false;
    if (take('.'))
    {
        // A fraction of a second is dropped, so the time stays whole seconds.
        if (!digit(peek())) return false;
        while (digit(peek()))
            ++_position;
    }
    if (hour.value > 23 || minute.value > 59 || second.value > 59) return false;
    return timeOfDay(int(hour.value), int(minute.value), int(second.value), false);
}

bool Parser::wordItem(std::string_view word)
{
    if (const int weekday = weekdayNumber(word); weekday >= 0)
    {
        // The weekday must come before the date: "Tue, 02 Jan 2024" is accepted, "02 Jan 2024 Tue"
        // is not.
        if (_weekday >= 0 || _haveDate) return false;
        take('.');
        take(',');
        _weekday = weekday;
        _last = Last::Other;
        return true;
    }
    if (const int month = monthNumber(word); month > 0)
    {
        // "Jan 2", "Jan 2 2024", "January 2, 2024"; asctime's year comes after its time.
        take('.');
        skipBlanks();
        Number day, year;
        if (!number(day) || day.digits > 2) return false;
        take(',');
        const size_t before = _position;
        skipBlanks();
        int64_t value = 0;
        bool haveYear = false;
        // A number before a colon is the hour of a time, as in "Jan 2 03:04:05", so the position
        // goes back and the next item reads it again.
        if (number(year) && peek() != ':')
        {
            if (year.digits != 4 || !Parser::year(year, value)) return false;
            haveYear = true;
        }
        else
            _position = before;
        _monthForm = !haveYear;
        return date(value, haveYear, month, day.value);
    }
    if (word == "midnight") return timeOfDay(0, 0, 0, true);
    if (word == "noon") return timeOfDay(12, 0, 0, true);
    if (word == "now" || word == "today" || word == "tomorrow" || word == "yesterday")
    {
        // A day keyword puts 00:00 only where no time is given, so "noon tomorrow" is 12:00.
        if (word != "now" && !_haveTime) timeOfDay(0, 0, 0, true);
        // Day keywords move the day through the relative sum, so they combine with "+1 day" and
        // the like.
        _days += word == "tomorrow" ? 1 : word == "yesterday" ? -1 : 0;
        _last = Last::Other;
        return true;
    }
    if (word == "utc" || word == "gmt" || word == "ut" || word == "z") return zone(0);
    if (word == "ago")
    {
        if (_last != Last::Relative) return false;
        int64_t twice;
        // The amount is already in the sum, so taking it off twice reverses its sign: "2 weeks
        // ago" adds 14 days, then subtracts 28, leaving -14.
        if (__builtin_mul_overflow(_lastAmount, 2, &twice) ||
            __builtin_sub_overflow(*_lastRelative, twice, _lastRelative))
            return false;
        _last = Last::Other;
        return true;
    }
    return false;
}

// The character right after the first number selects the form; the checks go from the tightest
// punctuation to a following word, and a form once chosen is not retried as another.
bool Parser::numberItem()
{
    Number first;
    if (!number(first)) return false;
    if (peek() == ':') return time(first);
    if (peek() == '-' && first.digits == 4 && digit(peek(1)))
    {
        // ISO 8601 and SQL: 2024-01-02, then a time after a blank or a "T".
        ++_position;
        Number month, day;
        if (!number(month) || month.digits > 2 || !take('-') || !number(day) || day.digits > 2) return false;
        if (!date(first.value, true, month.value, day.value)) return false;
        // The "T" is lower case by now. It is consumed when a digit follows; a time after a blank
        // is left to the next item.
        if (peek() == 't' && digit(peek(1)))
        {
            ++_position;
            Number hour;
            return number(hour) && time(hour);
        }
        return true;
    }
    if (peek() == '-' && letter(peek(1)))
    {
        // RFC 850: 02-Jan-24, also 2-Jan-2024.
        ++_position;
        const int month = monthNumber(word());
        Number number;
        int64_t value;
        if (first.digits > 2 || month == 0 || !take('-') || !this->number(number) || !year(number, value)) return false;
        return date(value, true, month, first.value);
    }
    if (peek() == '/')
    {
        // Month first, as in the US.
        ++_position;
        Number day, number;
        int64_t value = 0;
        if (first.digits > 2 || !this->number(day) || day.digits > 2) return false;
        const bool haveYear = take('/');
        if (haveYear && (!this->number(number) || !year(number, value))) return false;
        return date(value, haveYear, first.value, day.value);
    }
    // Decimals are refused here, so "1.5 days" is not read as some other amount.
    if (digit(peek()) || peek() == '.' || peek() == ',') return false;
    const size_t before = _position;
    skipBlanks();
    const std::string_view following = word();
    if (!following.empty())
    {
        if (const int month = monthNumber(following); month > 0)
        {
            // RFC 2822: 02 Jan 2024, also 2 January.
            take('.');
            if (first.digits > 2) return false;
            const size_t afterMonth = _position;
            skipBlanks();
            Number number;
            int64_t value = 0;
            bool haveYear = false;
            if (this->number(number) && peek() != ':')
            {
                if (number.digits != 4 || !year(number, value)) return false;
                haveYear = true;
            }
            else
                _position = afterMonth;
            return date(value, haveYear, month, first.value);
        }
        // The blank before the unit is optional: "3days" and "3 days" are the same.
        if (unit(following).target != nullptr) return relative(first.value, following);
    }
    _position = before;
    // asctime: the year after the time of "Jan  2 03:04:05 2024".
    if (first.digits == 4 && _monthForm && !_haveYear && _last == Last::Time)
    {
        _year = first.value;
        _haveYear = true;
        _monthForm = false;
        _last = Last::Other;
        return true;
    }
    return false;
}

bool Parser::signedItem()
{
    const bool negative = peek() == '-';
    ++_position;
    Number amount;
    if (!number(amount)) return false;
    const size_t before = _position;
    skipBlanks();
    const std::string_view following = word();
    // Units are tried before zones, so "12:00 +02 hours" adds two hours and "12:00 +02" names a
    // zone. Negating cannot overflow, because `number` stops at 18 digits.
    if (unit(following).target != nullptr) return relative(negative ? -amount.value : amount.value, following);
    _position = before;
    // A numeric zone only directly after a time: "+0200", "+02:00", "+02".
    if (_last != Last::Time) return false;
    int64_t hours, minutes = 0;
    // "+0530" splits into 5 and 30, an offset of 5 * 3600 + 30 * 60 = 19800 seconds.
    if (amount.digits == 4)
        hours = amount.value / 100, minutes = amount.value % 100;
    else if (amount.digits == 2)
    {
        hours = amount.value;
        Number more;
        if (take(':') && (!number(more) || more.digits != 2)) return false;
        minutes = more.value;
    }
    else
        return false;
    if (hours > 24 || minutes > 59) return false;
    const int64_t offset = hours * 3600 + minutes * 60;
    return zone(negative ? -offset : offset);
}

// An accepted item has consumed at least one character, which is what ends the loop in `run`.
bool Parser::item()
{
    const char c = peek();
    if (letter(c)) return wordItem(word());
    if (digit(c)) return numberItem();
    if (c == '+' || c == '-') return signedItem();
    return false;
}

std::optional<int64_t> Parser::run(int64_t now)
{
    skipBlanks();
    if (take('@'))
    {
        // Seconds since the epoch, alone.
        const bool negative = take('-');
        if (!negative) take('+');
        Number seconds;
        if (!number(seconds)) return std::nullopt;
        skipBlanks();
        // Nothing may follow the number, and `now` plays no part in this form: "@-5" is -5.
        if (!end()) return std::nullopt;
        return negative ? -seconds.value : seconds.value;
    }
    if (end()) return std::nullopt;
    while (skipBlanks(), !end())
        if (!item()) return std::nullopt;

    // Rounding down keeps the time of day between 0 and 86399 before 1970 too: for -1 the day is
    // -1 and the clock 86399.
    const int64_t today = floorDivide(now, secondsPerDay);
    int64_t year;
    int month, day;
    civilFromDays(today, year, month, day);
    if (_haveDate)
    {
        if (_haveYear) year = _year;
        // A date without a year takes the current one, so "Feb 29" is accepted in leap years
        // alone. The month is checked first because `daysInMonth` indexes its table with it.
        if (_month < 1 || _month > 12 || _day < 1 || _day > daysInMonth(year, int(_month))) return std::nullopt;
        month = int(_month);
        day = int(_day);
    }
    if (_weekday >= 0)
    {
        const int64_t days = daysFromCivil(year, month, day);
        // 1970-01-01 was a Thursday.
        if (!_haveDate || days + 4 - floorDivide(days + 4, 7) * 7 != _weekday) return std::nullopt;
    }
    // The current time of day stays when neither a time nor a date was given, so "+1 day" is this
    // same time tomorrow; a bare date means 00:00.
    int64_t clock = now - today * secondsPerDay;
    if (_haveTime)
        clock = _hour * 3600 + _minute * 60 + _second;
    else if (_haveDate)
        clock = 0;

    // Months move the calendar date; the day then runs on into the next month where it must.
    int64_t monthIndex = year * 12 + (month - 1);
    if (year > yearLimit || year < -yearLimit || __builtin_add_overflow(monthIndex, _months, &monthIndex))
        return std::nullopt;
    const int64_t newYear = floorDivide(monthIndex, 12);
    if (newYear > yearLimit || newYear < -yearLimit) return std::nullopt;
    // Counts from the first of the new month, so the day need not exist in it: 2024-01-31 plus one
    // month is February 1 plus 30 days, March 2.
    int64_t days = daysFromCivil(newYear, monthIndex - newYear * 12 + 1, 1) + (day - 1);
    int64_t seconds;
    // The limit on `days` has to be tested before the multiplication, which it keeps from
    // overflowing; the sums around it are checked on their own.
    if (__builtin_add_overflow(days, _days, &days) || days > yearLimit * 366 || days < -yearLimit * 366 ||
        __builtin_add_overflow(days * secondsPerDay, clock - _offset, &seconds) ||
        __builtin_add_overflow(seconds, _seconds, &seconds))
        return std::nullopt;
    return seconds;
}

} // namespace

// Each call needs a new parser, since the fields are filled by the items and not reset.
std::optional<int64_t> DateParser::parse(std::string_view text, int64_t now)
{
    return Parser(text).run(now);
}

} // namespace Tessarin::Internal
