/*
 * Turns flood-response rows into ready matchers and picks one for a reply. The type text becomes a
 * number once, at load, and a regex is compiled then too, so matching only reads the object.
 * Responses are tried in load order, which makes that order a priority.
 */
#include "capacity/reduced.h"

#include "sql/row.h"

#include <fnmatch.h>

#include <cstring>
#include <stdexcept>

namespace Capacity
{

namespace
{

int type(const std::string &text)
{
    if (text == "regex") return Reduced::regex_type;
    if (text == "fnmatch") return Reduced::fnmatch_type;
    if (text == "substr") return Reduced::substr_type;
    throw std::runtime_error("invalid pattern type");
}

} // namespace

Reduced::Reduced(const Norvander::Sql::Row &row, const Columns &columns)
    : Setting(row, columns), id(sources.front()), type(0), pattern(row["pattern"].str()),
      pause(static_cast<long>(row["pause"])), duration(static_cast<long>(row["duration"])), name(row["name"].str())
{
    // Qualified because the member type hides the helper function of the same name.
    type = Capacity::type(row["type"].str());
    if (type == regex_type) regex.emplace(pattern, boost::regex::perl | boost::regex::icase);
}

bool Reduced::matches(const char *text) const
{
    switch (type)
    {
    case regex_type:
        // A pattern that backtracks without end makes the library give up by throwing;
        // on an SMTP worker that must read as "no match", not end the connection.
        try
        {
            return boost::regex_match(text, *regex);
        }
        catch (const std::runtime_error &)
        {
            return false;
        }
    case fnmatch_type:
        // Without FNM_PATHNAME, a * also spans slashes; the pattern must cover the whole text.
        return fnmatch(pattern.c_str(), text, FNM_CASEFOLD) == 0;
    case substr_type:
        // An empty pattern is found in every text.
        return strcasestr(text, pattern.c_str()) != nullptr;
    default:
        return false;
    }
}

const Reduced *ReducedSettings::match(const char *text) const
{
    for (const auto &response : responses)
        if (response->matches(text)) return response.get();
    return nullptr;
}

const Reduced *ReducedSettings::find(uint32_t id) const
{
    for (const auto &response : responses)
        if (response->id == id) return response.get();
    return nullptr;
}

Match::Match(uint32_t id, const char *reply) : id(id)
{
    size_t length = std::strlen(reply);
    // Stops at the first non-digit: "421 slow" gives 4, 42, 421 and the text "slow", while "4x"
    // gives 4 and an empty text.
    for (size_t i = 0; i < 3 && i < length && reply[i] >= '0' && reply[i] <= '9'; ++i)
        code = code * 10 + (reply[i] - '0');
    text = Norvander::JSON::Value(length > 4 ? reply + 4 : "");
}

} // namespace Capacity
