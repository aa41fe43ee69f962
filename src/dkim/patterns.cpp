/*
 * Builds the matchers that tie signing keys to domains, and tests a domain against one of them.
 * The list starts with an exact pattern for each key's own domain and then takes the database
 * rows, so a caller walking it in order meets own domains first. Patterns hold plain pointers into
 * the Keys they were built from, so those Keys must outlive them and keep their entries.
 */
#include "dkim/patterns.h"

#include "dkim/key.h"
#include "sql/rows.h"

#include <cstring>
#include <fnmatch.h>
#include <stdexcept>
#include <strings.h>

namespace DKIM
{

namespace
{

const char *const q_select_dkim_patterns = "select  id,  key_id,  sign,  type from dkim_patterns";

const Key &lookup(const Keys &keys, const Norvander::Sql::Row &row)
{
    const Key *key = keys.find(static_cast<unsigned long>(row["key_id"]));
    if (key == nullptr) throw std::runtime_error("pattern does not refer to a valid key");
    return *key;
}

Pattern::Kind kind(const std::string &type)
{
    if (type == "regex") return Pattern::regex;
    if (type == "fnmatch") return Pattern::fnmatch;
    if (type == "substr") return Pattern::substr;
    if (type == "global") return Pattern::global;
    // The comparison above is case-sensitive, so "exact", an unknown word and even "Regex" all end
    // up as an exact match.
    return Pattern::exact;
}

} // namespace

Pattern::Pattern(const Key &key) : key(&key), kind(exact), text(key.domain().utf8() ? key.domain().utf8() : "") {}

Pattern::Pattern(const Keys &keys, const Norvander::Sql::Row &row)
    : key(&lookup(keys, row)), kind(DKIM::kind(row["type"].str())), text(row["sign"].str())
{
    // Compiled once here and shared by copies of the pattern; submatches are off because only the
    // yes or no of a whole match is used.
    if (kind == regex)
        _regex =
            std::make_shared<const boost::regex>(text, boost::regex::perl | boost::regex::icase | boost::regex::nosubs);
}

bool Pattern::match(const char *domain) const
{
    switch (kind)
    {
    case exact:
        return strcasecmp(domain, text.c_str()) == 0;
    case regex:
        try
        {
            // The whole domain has to match: "example\.com" accepts "EXAMPLE.com" but not
            // "mail.example.com".
            return boost::regex_match(domain, *_regex);
        }
        catch (const std::exception &)
        {
            // too complex for this domain: the key is not chosen by it
            return false;
        }
    case fnmatch:
        // Without FNM_PATHNAME or FNM_PERIOD a star also spans dots: "*.example.com" matches
        // "a.b.example.com", but not "example.com" itself.
        return ::fnmatch(text.c_str(), domain, FNM_CASEFOLD) == 0;
    case substr:
        return strcasestr(domain, text.c_str()) != nullptr;
    case global:
        return true;
    }
    return false;
}

Patterns::Patterns(const Keys &keys, Norvander::Sql::Connection *connection)
{
    for (const auto &[id, key] : keys.all())
        _patterns.emplace_back(*key);
    for (auto row : Norvander::Sql::Rows(connection, q_select_dkim_patterns))
    {
        try
        {
            _patterns.emplace_back(keys, row);
        }
        catch (const std::exception &)
        {
        }
    }
}

} // namespace DKIM
