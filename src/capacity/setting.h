#pragma once
/*
 * One complete set of delivery limits: a row of `capacity` or `flood_responses`, a
 * warm-up step, or an effective setting the delivery state computes for a pool, a
 * sending MTA, a domain group and their pairs. Settings fall through from general
 * to specific by overlay (`assign`: negative, "cascade" and unset flags leave the
 * target alone) and independent constraints meet by merge (the two-argument
 * constructors: 0 gives way, else the stricter). Settings read from the database
 * are immutable once published; one inside the delivery state changes only on the
 * main loop, field by field with atomic stores, while SMTP workers read it.
 */
#include "capacity/fallthrough.h"
#include "capacity/flags.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Norvander::Sql
{
class ResultImpl;
class Row;
} // namespace Norvander::Sql

namespace Capacity
{

/**
 * Where the columns of a setting lie in one query's result, so that a load looks
 * their names up once per query rather than once per row. A column the result lacks
 * is -1, which reads as the empty text.
 */
class Columns
{
public:
    explicit Columns(const Norvander::Sql::ResultImpl &result);
    explicit Columns(const Norvander::Sql::Row &row);

    int domain[6];
    int ip[6];
    /// In the order of `Connection::integers` and `Connection::doubles`.
    int integers[3];
    int doubles[20];
    int security, flags, meaningful, maxqueue, id;

private:
    template <typename Source> void locate(const Source &source);
};

/// Six limits towards a destination or from a local IP; 0 means no limit.
class Element
{
public:
    Element() = default;
    /// The merge of two elements, limit by limit.
    Element(const Element &a, const Element &b);
    /// Reads the six columns prefix + "_" + name.
    Element(const Norvander::Sql::Row &row, const char *prefix);
    /// Reads the six columns at these places, in field order.
    Element(const Norvander::Sql::Row &row, const int (&columns)[6]);
    Element(const Element &) = default;
    Element &operator=(const Element &) = default;
    virtual ~Element() = default;

    /// The overlay: every limit of other that is not negative.
    void assign(const Element &other);
    void reset(const Element &other);
    bool operator==(const Element &other) const;

    static int locate(const Norvander::Sql::Row &row, const char *prefix, const char *name);

    /// The limits' names after the prefix, in field order.
    static const char *const names[6];

    Fallthrough<int> maxmessages{0};
    Fallthrough<int> maxbytes{0};
    Fallthrough<int> maxconnects{0};
    Fallthrough<int> maxconnections{10};
    Fallthrough<int> maxidle{10};
    Fallthrough<int> maxconnecting{1};
};

/// The TLS policy, in the order of strictness: 0 "cascade" (not set) to 4 "verified".
class Security
{
public:
    enum Policy : int32_t
    {
        cascade = 0,
        never = 1,
        opportunistic = 2,
        always = 3,
        verified = 4,
    };

    Security(int32_t value = opportunistic) : _value(value) {}
    /// A word without regard to case; any other text, and null, is "cascade".
    explicit Security(const char *text);
    Security(const Security &other) : _value(other.value()) {}
    Security &operator=(const Security &other)
    {
        _value.store(other.value());
        return *this;
    }
    virtual ~Security() = default;

    int32_t value() const { return _value.load(); }
    /// "opportunistic" for a value outside 0..4.
    const char *text() const;
    bool operator==(const Security &other) const { return value() == other.value(); }

private:
    std::atomic<int32_t> _value;
};

/// How one SMTP connection behaves.
class Connection
{
public:
    Connection() = default;
    explicit Connection(const Norvander::Sql::Row &row);
    Connection(const Norvander::Sql::Row &row, const Columns &columns);
    /// The merge: limits by the 0-gives-way rule, the stricter policy, the longer time-outs.
    Connection(const Connection &a, const Connection &b);
    Connection(const Connection &) = default;
    Connection &operator=(const Connection &) = default;
    virtual ~Connection() = default;

    void assign(const Connection &other);
    /// Every value, the policy and the flags' value bits (not their mask).
    void reset(const Connection &other);
    bool operator==(const Connection &other) const;

    Fallthrough<int> connection_maxmessages{50};
    Fallthrough<int> connection_maxbytes{0};
    Fallthrough<double> connection_maxidletime{2};
    Fallthrough<int> connection_minmessages{1};
    Fallthrough<double> connection_offlinetime{300};
    Fallthrough<double> connection_featurestime{600};
    Security security{Security::opportunistic};
    Fallthrough<double> timeout_connect{10};
    Fallthrough<double> timeout_intro{60};
    Fallthrough<double> timeout_ehlo{60};
    Fallthrough<double> timeout_helo{60};
    Fallthrough<double> timeout_starttls{60};
    Fallthrough<double> timeout_authplain{60};
    Fallthrough<double> timeout_authlogin{60};
    Fallthrough<double> timeout_authusername{60};
    Fallthrough<double> timeout_authpassword{60};
    Fallthrough<double> timeout_authcram{60};
    Fallthrough<double> timeout_authresponse{60};
    Fallthrough<double> timeout_mailfrom{60};
    Fallthrough<double> timeout_rcptto{60};
    Fallthrough<double> timeout_data{60};
    Fallthrough<double> timeout_message{300};
    Fallthrough<double> timeout_rset{60};
    Fallthrough<double> timeout_tls{5};
    /// Every flag set: both greylisting switches on, the others off, intro_error "respect".
    Flags flags{0xff, 0x60};

    /// The fields in declaration order, with their column names, for the loops over them.
    struct Integer
    {
        const char *name;
        Fallthrough<int> Connection::*field;
    };
    struct Double
    {
        const char *name;
        Fallthrough<double> Connection::*field;
    };
    static const Integer integers[3];
    /// The three durations first, then the time-outs.
    static const Double doubles[20];
};

class Setting
{
public:
    /// A fresh setting overlaid with from (and its sources) when from is not null.
    explicit Setting(const Setting *from = nullptr);
    /// A row of `capacity` or `flood_responses`; its "id" is the one source.
    explicit Setting(const Norvander::Sql::Row &row);
    Setting(const Norvander::Sql::Row &row, const Columns &columns);
    /// The merge of two settings; sources are a's followed by b's.
    Setting(const Setting &a, const Setting &b);
    Setting(const Setting &) = default;
    Setting &operator=(const Setting &) = default;
    virtual ~Setting() = default;

    /// The overlay of other (nothing when null); with addsources its ids follow these.
    void assign(const Setting *other, bool addsources);
    /// The limits of both sides equal (sources are not compared).
    bool operator==(const Setting &other) const;

    Element domain;
    Element ip;
    Connection connection;
    Fallthrough<int> maxqueue{50};
    /// The stored capacities that made this setting, in order, without two equal neighbours.
    std::vector<uint32_t> sources;

private:
    void append(const std::vector<uint32_t> &ids);
};

} // namespace Capacity
