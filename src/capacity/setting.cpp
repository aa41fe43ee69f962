/*
 * Reads, overlays, merges, resets and compares sets of limits by looping over tables of member
 * pointers instead of naming each field. Columns turns column names into places in the order of
 * those tables, and the row constructors then read by index, so both orders have to stay the same.
 * Setting hands reading, overlay, merge and comparison on to its two Elements and its Connection,
 * handles maxqueue itself and keeps the list of contributing ids.
 */
#include "capacity/setting.h"

#include "sql/resultimpl.h"
#include "sql/row.h"

#include <cstdio>
#include <string>
#include <strings.h>

namespace Capacity
{

namespace
{

// Index i means the same limit here, in Element::names and in the places held by Columns, so an
// entry moved in one table has to move in the other, or values load into the wrong field.
constexpr Fallthrough<int> Element::*limits[] = {
    &Element::maxmessages,    &Element::maxbytes, &Element::maxconnects,
    &Element::maxconnections, &Element::maxidle,  &Element::maxconnecting,
};

/// The overlay of one value: a negative one (or a negative duration) is not configured.
template <typename T> void overlay(Fallthrough<T> &target, const Fallthrough<T> &other)
{
    // Read once, so the value tested is the value stored even if the source changes in between.
    // Zero counts as configured: over a target of 10, -1 leaves 10 while 0 gives 0.
    T value = other.value();
    if (!(value < 0)) target = value;
}

/// The merge of two durations: 0 gives way, else the shorter; on equality a.
Fallthrough<double> shorter(const Fallthrough<double> &a, const Fallthrough<double> &b)
{
    return merge(a, b);
}

/// The merge of two time-outs: the longer; equal or unordered gives a.
Fallthrough<double> longer(const Fallthrough<double> &a, const Fallthrough<double> &b)
{
    // Zero has no special meaning here and simply loses: 0 and 60 give 60, 60 and 300 give 300.
    return Fallthrough<double>(b.value() > a.value() ? b.value() : a.value());
}

} // namespace

const char *const Element::names[6] = {"maxmessages",    "maxbytes", "maxconnects",
                                       "maxconnections", "maxidle",  "maxconnecting"};

Columns::Columns(const Norvander::Sql::ResultImpl &result)
{
    locate(result);
}

Columns::Columns(const Norvander::Sql::Row &row)
{
    locate(row);
}

template <typename Source> void Columns::locate(const Source &source)
{
    for (size_t i = 0; i < std::size(Element::names); ++i)
    {
        domain[i] = source.index((std::string("domain_") + Element::names[i]).c_str());
        ip[i] = source.index((std::string("ip_") + Element::names[i]).c_str());
    }
    for (size_t i = 0; i < std::size(integers); ++i)
        integers[i] = source.index(Connection::integers[i].name);
    for (size_t i = 0; i < std::size(doubles); ++i)
        doubles[i] = source.index(Connection::doubles[i].name);
    security = source.index("security");
    flags = source.index("flags");
    meaningful = source.index("meaningful");
    maxqueue = source.index("maxqueue");
    id = source.index("id");
}

Element::Element(const Element &a, const Element &b)
{
    for (auto field : limits)
        this->*field = merge(a.*field, b.*field);
}

Element::Element(const Norvander::Sql::Row &row, const char *prefix)
{
    for (size_t i = 0; i < std::size(limits); ++i)
        this->*limits[i] = locate(row, prefix, names[i]);
}

// The places must come from the query that produced the row, as nothing here checks the names
// again.
Element::Element(const Norvander::Sql::Row &row, const int (&columns)[6])
{
    for (size_t i = 0; i < std::size(limits); ++i)
        this->*limits[i] = static_cast<int>(row[columns[i]]);
}

void Element::assign(const Element &other)
{
    for (auto field : limits)
        overlay(this->*field, other.*field);
}

void Element::reset(const Element &other)
{
    // Unlike assign, this copies negative limits too, so the target takes over every limit of
    // other.
    for (auto field : limits)
        this->*field = other.*field;
}

bool Element::operator==(const Element &other) const
{
    for (auto field : limits)
        if (this->*field != other.*field) return false;
    return true;
}

int Element::locate(const Norvander::Sql::Row &row, const char *prefix, const char *name)
{
    char column[64];
    // Prefix, underscore and name must fit in 63 characters, because snprintf cuts off the rest
    // and the lookup would use the shortened name.
    std::snprintf(column, sizeof column, "%s_%s", prefix, name);
    return static_cast<int>(row[column]);
}

Security::Security(const char *text) : _value(cascade)
{
    // The initialiser has already stored cascade, so null and unknown words just leave it.
    if (text == nullptr) return;
    static constexpr struct
    {
        const char *text;
        Policy policy;
    } words[] = {{"opportunistic", opportunistic}, {"never", never}, {"always", always}, {"verified", verified}};
    for (const auto &word : words)
        if (strcasecmp(text, word.text) == 0) _value = word.policy;
}

const char *Security::text() const
{
    switch (value())
    {
    case cascade:
        return "cascade";
    case never:
        return "never";
    case always:
        return "always";
    case verified:
        return "verified";
    // Opportunistic has no case of its own and shares this branch with out-of-range values.
    default:
        return "opportunistic";
    }
}

const Connection::Integer Connection::integers[3] = {
    {"connection_maxmessages", &Connection::connection_maxmessages},
    {"connection_maxbytes", &Connection::connection_maxbytes},
    {"connection_minmessages", &Connection::connection_minmessages},
};

// Position matters: the merge takes the shorter for entries 0 to 2 and the longer from entry 3 on,
// so a new duration or time-out has to go in the right part, and Columns::doubles needs as many
// places.
const Connection::Double Connection::doubles[20] = {
    {"connection_maxidletime", &Connection::connection_maxidletime},
    {"connection_offlinetime", &Connection::connection_offlinetime},
    {"connection_featurestime", &Connection::connection_featurestime},
    {"timeout_connect", &Connection::timeout_connect},
    {"timeout_intro", &Connection::timeout_intro},
    {"timeout_ehlo", &Connection::timeout_ehlo},
    {"timeout_helo", &Connection::timeout_helo},
    {"timeout_starttls", &Connection::timeout_starttls},
    {"timeout_authplain", &Connection::timeout_authplain},
    {"timeout_authlogin", &Connection::timeout_authlogin},
    {"timeout_authusername", &Connection::timeout_authusername},
    {"timeout_authpassword", &Connection::timeout_authpassword},
    {"timeout_authcram", &Connection::timeout_authcram},
    {"timeout_authresponse", &Connection::timeout_authresponse},
    {"timeout_mailfrom", &Connection::timeout_mailfrom},
    {"timeout_rcptto", &Connection::timeout_rcptto},
    {"timeout_data", &Connection::timeout_data},
    {"timeout_message", &Connection::timeout_message},
    {"timeout_rset", &Connection::timeout_rset},
    {"timeout_tls", &Connection::timeout_tls},
};

// Resolves the columns for this one row; a loop over many rows should build Columns once and use
// the constructor below.
Connection::Connection(const Norvander::Sql::Row &row) : Connection(row, Columns(row)) {}

// The mask of meaningful flags goes first and the flag values second, each cut to its low eight
// bits.
Connection::Connection(const Norvander::Sql::Row &row, const Columns &columns)
    : security(row[columns.security].str().c_str()),
      flags(static_cast<uint8_t>(static_cast<long>(row[columns.meaningful])),
            static_cast<uint8_t>(static_cast<long>(row[columns.flags])))
{
    for (size_t i = 0; i < std::size(integers); ++i)
        this->*integers[i].field = static_cast<int>(row[columns.integers[i]]);
    for (size_t i = 0; i < std::size(doubles); ++i)
        this->*doubles[i].field = row[columns.doubles[i]].toDouble();
}

// Policies compare by number, so cascade (0) gives way to any other known policy, and never (1)
// against always (3) yields always; on a tie a's is kept.
Connection::Connection(const Connection &a, const Connection &b)
    : security(b.security.value() > a.security.value() ? b.security : a.security), flags(a.flags, b.flags)
{
    for (const auto &entry : integers)
        this->*entry.field = merge(a.*entry.field, b.*entry.field);
    for (size_t i = 0; i < 3; ++i)
        this->*doubles[i].field = shorter(a.*doubles[i].field, b.*doubles[i].field);
    for (size_t i = 3; i < std::size(doubles); ++i)
        this->*doubles[i].field = longer(a.*doubles[i].field, b.*doubles[i].field);
}

void Connection::assign(const Connection &other)
{
    for (const auto &entry : integers)
        overlay(this->*entry.field, other.*entry.field);
    for (const auto &entry : doubles)
        overlay(this->*entry.field, other.*entry.field);
    // Cascade plays the part that a negative number plays for the other values: the target keeps
    // its own policy.
    if (other.security.value() != Security::cascade) security = other.security;
    flags.assign(other.flags);
}

void Connection::reset(const Connection &other)
{
    for (const auto &entry : integers)
        this->*entry.field = other.*entry.field;
    for (const auto &entry : doubles)
        this->*entry.field = other.*entry.field;
    security = other.security;
    flags.reset(other.flags);
}

bool Connection::operator==(const Connection &other) const
{
    for (const auto &entry : integers)
        if (this->*entry.field != other.*entry.field) return false;
    for (const auto &entry : doubles)
        if (this->*entry.field != other.*entry.field) return false;
    return security == other.security && flags == other.flags;
}

Setting::Setting(const Setting *from)
{
    // The fields start from their defaults, so a negative value in from leaves the default in
    // place: a maxqueue of -1 gives 50.
    assign(from, true);
}

Setting::Setting(const Norvander::Sql::Row &row) : Setting(row, Columns(row)) {}

Setting::Setting(const Norvander::Sql::Row &row, const Columns &columns)
    : domain(row, columns.domain), ip(row, columns.ip), connection(row, columns),
      maxqueue(static_cast<int>(row[columns.maxqueue])), sources{static_cast<uint32_t>(
                                                             static_cast<unsigned long>(row[columns.id]))}
{
}

Setting::Setting(const Setting &a, const Setting &b)
    : domain(a.domain, b.domain), ip(a.ip, b.ip), connection(a.connection, b.connection),
      maxqueue(merge(a.maxqueue, b.maxqueue))
{
    // Sources start out empty, so a's ids lead: {1, 2} with {2, 3} gives {1, 2, 3}.
    append(a.sources);
    append(b.sources);
}

void Setting::assign(const Setting *other, bool add)
{
    if (other == nullptr) return;
    domain.assign(other->domain);
    ip.assign(other->ip);
    connection.assign(other->connection);
    overlay(maxqueue, other->maxqueue);
    if (add) append(other->sources);
}

bool Setting::operator==(const Setting &other) const
{
    return domain == other.domain && ip == other.ip && connection == other.connection && maxqueue == other.maxqueue;
}

void Setting::append(const std::vector<uint32_t> &ids)
{
    // Only the last id is compared, so a repeat further back stays: {1, 2} followed by {1} gives
    // {1, 2, 1}.
    for (uint32_t id : ids)
        if (sources.empty() || sources.back() != id) sources.push_back(id);
}

} // namespace Capacity
