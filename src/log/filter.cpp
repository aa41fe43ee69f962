/*
 * Turns the request's variables into tests once, then applies them to attempts one at a time. The
 * constructor splits, decodes and parses the values; nothing changes afterwards, so matching works
 * on constant state. An attempt must pass each test that was asked for, and the pool test falls
 * back on the addresses in the settings snapshot, which the filter shares ownership of. Words and
 * domains are compared without ASCII case, the other strings byte for byte.
 */
#include "log/filter.h"

#include "database/snapshot.h"
#include "dns/ipaddress.h"
#include "foundation/toolbox/datetime.h"
#include "httpd/variables.h"
#include "local/pools.h"
#include "log/attempt.h"

#include <cstring>
#include <exception>

namespace Log
{

namespace
{

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// ASCII only: the console's words and domains are compared the same way whatever the process's locale.
bool equalsIgnoringCase(const char *a, const std::string &b)
{
    const size_t length = std::strlen(a);
    // Equal lengths are settled first, so the loop may index b by a's length.
    if (length != b.size()) return false;
    for (size_t i = 0; i < length; ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The first place at or after `from` where `word` starts, or npos.
size_t find(const char *text, size_t length, size_t from, const std::string &word)
{
    if (word.size() > length) return std::string::npos;
    for (size_t at = from; at + word.size() <= length; ++at)
    {
        size_t i = 0;
        while (i < word.size() && lower(text[at + i]) == lower(word[i]))
            ++i;
        if (i == word.size()) return at;
    }
    return std::string::npos;
}

const char *variable(const Norvander::Httpd::Variables &variables, const char *name)
{
    const char *value = variables.get(name);
    return value != nullptr ? value : "";
}

// Pieces between commas, each kept as it is; an empty value gives none, a final comma adds nothing.
std::set<std::string> pieces(const char *text)
{
    std::set<std::string> result;
    const char *start = text;
    // An empty piece before a comma is kept: "a,,b" gives "a", "b" and the empty string, while
    // "a," gives only "a".
    for (const char *comma; (comma = std::strchr(start, ',')) != nullptr; start = comma + 1)
        result.emplace(start, comma);
    if (*start != '\0') result.emplace(start);
    return result;
}

int hex(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The console encodes the tags once more than the query string does. A "%" without two hex digits stays.
std::string decoded(const char *text)
{
    std::string result;
    for (const char *p = text; *p != '\0'; ++p)
    {
        // "%41" becomes 4 * 16 + 1 = 65, "A". The digits are tested left to right, so a "%" at the
        // end stops at the terminator and p[2] is not read. A decoded "+" stays a plus, because p
        // has already moved past it.
        if (*p == '+')
            result += ' ';
        else if (*p == '%' && hex(p[1]) >= 0 && hex(p[2]) >= 0)
        {
            result += static_cast<char>(hex(p[1]) * 16 + hex(p[2]));
            p += 2;
        }
        else
            result += *p;
    }
    return result;
}

// Present: a date in one of the known forms, anything else now. Absent: no bound.
double bound(const Norvander::Httpd::Variables &variables, const char *name)
{
    const char *value = variables.get(name);
    if (value == nullptr) return 0.0;
    return Norvander::Toolbox::DateTime(value).time();
}

} // namespace

FilterText::FilterText(const char *text)
{
    const char *start = text;
    for (const char *p = text;; ++p)
    {
        // The terminator also ends a word, so the last one is stored before the loop breaks. In "a
        // b" the second blank finds p equal to start and adds nothing.
        if (*p != ' ' && *p != '\0') continue;
        if (p > start) _words.emplace_back(start, p);
        if (*p == '\0') break;
        start = p + 1;
    }
}

bool FilterText::match(const char *description) const
{
    if (description == nullptr) return false;
    const size_t length = std::strlen(description);
    size_t position = 0;
    for (const auto &word : _words)
    {
        // Taking the earliest place leaves the most text for the words that follow, so no other
        // place has to be tried.
        const size_t found = find(description, length, position, word);
        if (found == std::string::npos) return false;
        // One character after the word is skipped whatever it is: for "mail box", the text
        // "mailbox" fails, since the search for "box" starts at 5, on "ox"; "mail-box" passes.
        position = std::min(length, found + word.size() + 1);
        while (position < length && blank(description[position]))
            ++position;
    }
    return true;
}

Filter::Filter(const Norvander::Httpd::Variables &variables, const std::shared_ptr<const Database::Snapshot> &snapshot)
    : _localip(variable(variables, "localip")), _remoteip(variable(variables, "remoteip")),
      _domain(variable(variables, "domain")),
      _tags(Norvander::JSON::parse(decoded(variable(variables, "tags")).c_str())), _pool(variable(variables, "pool")),
      _snapshot(snapshot), _results(pieces(variable(variables, "results"))),
      _states(pieces(variable(variables, "states"))), _text(variable(variables, "text")),
      _begin(bound(variables, "begin")), _until(bound(variables, "until"))
{
}

// Tests are joined by "and", while one hit is enough within results, states or tags. An attempt
// without the local address, remote address, domain, result or state that is asked for fails.
bool Filter::match(const Attempt &attempt) const
{
    if (!_localip.empty())
    {
        const char *from = attempt.from();
        if (from == nullptr || _localip != from) return false;
    }
    if (!_remoteip.empty())
    {
        const char *to = attempt.to();
        if (to == nullptr || _remoteip != to) return false;
    }
    if (!_domain.empty())
    {
        const char *domain = attempt.domain();
        if (domain == nullptr || !equalsIgnoringCase(domain, _domain)) return false;
    }
    if (!_pool.empty() && !sentThroughPool(attempt)) return false;
    if (!_results.empty())
    {
        const char *result = attempt.result();
        if (result == nullptr || _results.count(result) == 0) return false;
    }
    if (!_states.empty())
    {
        const char *state = attempt.state();
        if (state == nullptr || _states.count(state) == 0) return false;
    }
    if (!_text.empty() && !_text.match(attempt.message())) return false;
    // Anything but a non-empty array, such as tags that did not parse to one, switches this test
    // off.
    if (_tags.type() == fjson_type_array && _tags.size() > 0)
    {
        const Norvander::JSON::Value tags = attempt.tags();
        bool found = false;
        for (size_t i = 0, n = _tags.size(); i < n && !found; ++i)
            found = tags.contains(_tags.get(static_cast<int>(i)));
        if (!found) return false;
    }
    // Both bounds are inclusive: with begin 100 and until 200, times 100 and 200 pass and 201
    // fails.
    if (_begin > 0.0 || _until > 0.0)
    {
        const double time = attempt.time();
        if (_begin > 0.0 && time < _begin) return false;
        if (_until > 0.0 && time > _until) return false;
    }
    return true;
}

bool Filter::sentThroughPool(const Attempt &attempt) const
{
    // A pool named by the attempt decides alone; addresses are compared only when there is none.
    if (const char *pool = attempt.pool(); pool != nullptr) return _pool == pool;
    const char *from = attempt.from();
    if (from == nullptr || !_snapshot || !_snapshot->pools()) return false;
    const Local::Pool *pool = _snapshot->pools()->pool(_pool);
    if (pool == nullptr) return false;
    try
    {
        const Norvander::Dns::IpAddress address(from, false);
        // Versions are compared first, so that memcmp sees only addresses of one family and
        // therefore of one length.
        for (const auto &ip : pool->ips())
            if (ip.version() == address.version() && std::memcmp(ip.data(), address.data(), ip.size()) == 0)
                return true;
    }
    catch (const std::exception &)
    {
        // not a numeric address: not one of the pool's
    }
    return false;
}

} // namespace Log
