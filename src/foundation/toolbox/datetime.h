#pragma once

namespace Norvander::Toolbox
{

/**
 * A point in time, seconds since the epoch with a fraction, that formats itself
 * for logs, SQL, JSON and mail headers. The text of the last format is cached in
 * the object: a returned pointer stays valid until the next formatting call with
 * another format or width, so one object belongs to one thread at a time.
 * Formatters return null when the text cannot be made.
 */
class DateTime
{
public:
    enum state
    {
        none = 0,
        sqlUtc,
        completeUtc,
        iso8601Utc,
        rfc822Utc,
        ansiUtc,
        sqlLocal,
        completeLocal,
        iso8601Local,
        rfc822Local,
        ansiLocal,
    };

    /// Now, the wall clock with fraction.
    DateTime();
    explicit DateTime(double seconds) : _time(seconds) {}
    /**
     * Reads "YYYY-MM-DD HH:MM:SS" with an optional fraction and the three HTTP
     * date forms, all as UTC. A text in none of them is the current time.
     */
    explicit DateTime(const char *text);
    virtual ~DateTime() = default;

    double time() const { return _time; }

    /// "%Y-%m-%d %H:%M:%S".
    const char *sql(bool local = false);
    /// sql followed by a point and exactly digits fraction digits (at most 6); 0 digits gives sql's text.
    const char *complete(int digits, bool local = false);
    /// "%FT%T%z".
    const char *iso8601(bool local = false);
    /// "%a, %d %b %y %H:%M:%S %z".
    const char *rfc822(bool local = false);
    /// "%c".
    const char *ansi(bool local = false);

private:
    const char *format(const char *pattern, state identifier, bool local, int digits);

    char _buffer[32] = {};
    int _state = none;
    int _digits = -1;
    double _time;
};

} // namespace Norvander::Toolbox
