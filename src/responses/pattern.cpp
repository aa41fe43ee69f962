/*
 * Turns a database row into a rule whose regex is compiled and whose actions are looked up once,
 * so matching needs no query. The scoped match checks the sending address or pool first, then
 * hands the text to the plain match, which compares by type. The recipient domain is stored, but
 * neither match tests it.
 */
#include "responses/pattern.h"

#include "dns/ipaddress.h"
#include "responses/settings.h"
#include "sql/row.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <cstring>
#include <fnmatch.h>
#include <stdexcept>
#include <string>
#include <strings.h>

namespace Responses
{

namespace
{

const char *const q_select_links =
    "select  id,  pattern_id,  action_id,  priority from response_patterns_actions where pattern_id = ? order by "
    "priority asc";

Pattern::Type type(const std::string &text)
{
    // Keywords are compared with case; any other text throws out of the constructor, and
    // `Settings` then drops that row.
    if (text == "exact") return Pattern::exact;
    if (text == "regex") return Pattern::regex;
    if (text == "fnmatch") return Pattern::fnmatch;
    if (text == "substr") return Pattern::substr;
    throw std::runtime_error("invalid pattern type");
}

} // namespace

Pattern::Pattern(const Settings &settings, Norvander::Sql::Connection *connection, const Norvander::Sql::Row &row)
    : _id(static_cast<uint32_t>(static_cast<unsigned long>(row["id"]))), _domain(row["domain"].str().c_str(), false),
      _source(row["pool_id"].str(), row["localip"].str()), _name(row["name"].str()),
      _type(Responses::type(row["type"].str())), _pattern(row["pattern"].str()),
      _priority(static_cast<int>(row["priority"])), _final(static_cast<bool>(row["final"]))
{
    // An invalid expression throws here, which also drops the row. Captures are switched off
    // because only a yes or no is needed.
    if (_type == regex) _regex.assign(_pattern, boost::regex::perl | boost::regex::icase | boost::regex::nosubs);

    Norvander::Sql::Statement statement(connection, q_select_links);
    statement.fillnext(std::to_string(_id));
    // A link to an action that the settings do not hold is skipped, so a pattern can end up with
    // no actions and still match.
    for (const auto &link : Norvander::Sql::Rows(statement))
        if (auto action = settings.action(static_cast<unsigned int>(static_cast<unsigned long>(link["action_id"]))))
            _actions.push_back(std::move(action));
}

bool Pattern::match(const char *text) const
{
    switch (_type)
    {
    // The one comparison that heeds case: "Mailbox full" does not match "mailbox full".
    case exact:
        return std::strcmp(text, _pattern.c_str()) == 0;
    case regex:
        try
        {
            // The whole text has to match: "full" fails on "mailbox full", while ".*full"
            // succeeds.
            return boost::regex_match(text, _regex);
        }
        catch (const std::exception &)
        {
            // the expression gave up on this text (too complex): no match
            return false;
        }
    case fnmatch:
        return ::fnmatch(_pattern.c_str(), text, FNM_CASEFOLD) == 0;
    case substr:
        // An empty pattern is found in every text.
        return strcasestr(text, _pattern.c_str()) != nullptr;
    case none:
        break;
    }
    return false;
}

bool Pattern::match(const Norvander::Dns::IpAddress &local, const char *text, int pool) const
{
    // An address takes precedence: when one is set, the pool is not compared. With neither set,
    // every sender passes.
    if (_source.hasAddress())
    {
        if (local != _source.ip) return false;
    }
    else if (_source.hasPool() && pool != _source.pool)
        return false;
    return match(text);
}

bool Pattern::operator<(const Pattern &other) const
{
    if (_priority != other._priority) return _priority < other._priority;
    // The id breaks ties, so the order does not depend on the sort: priority 10 with id 7 comes
    // before 10 with id 9, and both before 20 with id 1.
    return _id < other._id;
}

bool less(const std::shared_ptr<Pattern> &a, const std::shared_ptr<Pattern> &b)
{
    // Compares the patterns themselves; comparing the pointers would sort by memory address.
    return *a < *b;
}

} // namespace Responses
