/*
 * Finds the names of the client that are confirmed in both directions. The constructor asks for
 * the PTR names of the address, and each name is then looked up; it is kept if the client is among
 * its addresses. Lookups in progress are in _pending, and done passes the object to the callers
 * queued by wait once complete says so. After that, choose and below answer from the kept names.
 */
#include "dns/spf2/validateddomains.h"

#include "dns/resolver/context.h"
#include "dns/resolver/extractor.h"
#include "dns/resolver/message.h"
#include "dns/resolver/record.h"
#include "dns/spf2/context.h"

#include <arpa/nameser.h>
#include <strings.h>

#include "dns/resolver/operation.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace Norvander::Dns::Spf2
{

namespace
{
// Bounds both the names taken from the PTR answer and the records read from each address answer.
constexpr size_t limit = 10;

std::string_view bare(std::string_view name)
{
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    return name;
}

/// Whether name is domain or lies below it, ignoring case and a trailing dot.
bool samedomain(std::string_view name, std::string_view domain)
{
    name = bare(name);
    domain = bare(domain);
    // The bare form of "." is empty: the root, which has every name below it.
    if (domain.empty()) return true;
    if (name.size() < domain.size()) return false;
    size_t offset = name.size() - domain.size();
    if (strncasecmp(name.data() + offset, domain.data(), domain.size()) != 0) return false;
    // The match must start at a label. For "mail.example.org" and "example.org" the offset is 5
    // and index 4 is a dot; "badexample.org" has offset 3 and a "d" before it, so it is refused.
    return offset == 0 || name[offset - 1] == '.';
}

} // namespace

ValidatedDomains::ValidatedDomains(Context &context) : _context(context), _client(context.client())
{
    // This query goes straight to the resolver and not through _context.query, so it is counted
    // here.
    ++_context.queries;
    auto *resolver = _context.resolver();
    DNS::Operation *operation = resolver->query(
        _client, resolver->bits(),
        [this](const DNS::Operation *operation, const DNS::Response &response)
        {
            std::erase(_pending, operation);
            size_t count = response.records(ns_s_an);
            std::vector<std::string> names;
            // The limit counts names, not records, so other types and unreadable entries do not
            // use it up.
            for (size_t index = 0; index < count && names.size() < limit; ++index)
            {
                try
                {
                    DNS::Answer answer(response, index);
                    if (answer.type() != ns_t_ptr) continue;
                    DNS::PTR ptr(answer);
                    names.emplace_back(ptr.hostname());
                }
                catch (...)
                {
                    // a name that does not decompress validates nothing
                }
            }
            _empty = names.empty();
            for (const std::string &name : names)
                start(name, _client.version() == 6 ? ns_t_aaaa : ns_t_a);
            // The PTR operation has already been erased, hence null. The call is needed in case no
            // address lookup was started, as no later callback would then wake the waiting
            // callers.
            done(nullptr);
        },
        [this](const DNS::Operation *operation, int rcode)
        {
            // NXDOMAIN means that there are no names; other failures leave the set without names
            // but not marked as empty.
            _empty = rcode == ns_r_nxdomain;
            done(operation);
        });
    if (operation != nullptr) _pending.push_back(operation);
}

ValidatedDomains::~ValidatedDomains()
{
    // cancelled lookups call neither callback
    for (DNS::Operation *operation : std::exchange(_pending, {}))
        operation->cancel();
}

void ValidatedDomains::start(const std::string &name, int type)
{
    DNS::Operation *operation = _context.query(
        name, type,
        [this, name](const DNS::Operation *operation, const DNS::Response &response)
        { onResolved(operation, response, name); },
        [this](const DNS::Operation *operation, int) { done(operation); });
    if (operation != nullptr) _pending.push_back(operation);
}

void ValidatedDomains::onResolved(const DNS::Operation *operation, const DNS::Response &response,
                                  const std::string &name)
{
    size_t count = std::min(response.records(ns_s_an), limit);
    for (size_t index = 0; index < count; ++index)
    {
        try
        {
            DNS::Answer answer(response, index);
            if (answer.type() != (_client.version() == 6 ? ns_t_aaaa : ns_t_a)) continue;
            if (DNS::extract(answer) != _client) continue;
            _names.push_back(name.empty() ? "." : name);
            // One matching address is enough, and stopping here keeps the name from being added
            // twice.
            break;
        }
        catch (...)
        {
            // an unreadable record confirms nothing
        }
    }
    done(operation);
}

void ValidatedDomains::done(const DNS::Operation *operation)
{
    if (operation != nullptr) std::erase(_pending, operation);
    if (!complete()) return;
    // The list is moved out first, so a continuation that calls wait cannot change the vector
    // being walked.
    for (Waiting &waiting : std::exchange(_waiting, {}))
        waiting(*this);
}

void ValidatedDomains::wait(Waiting continuation)
{
    if (complete())
        continuation(*this);
    else
        _waiting.push_back(std::move(continuation));
}

// The preference is domain itself, then a name below it, then the first one confirmed; without
// names it is the word "unknown".
std::string ValidatedDomains::choose(const std::string &domain) const
{
    if (_names.empty()) return "unknown";
    for (const std::string &name : _names)
        if (strcasecmp(name.c_str(), domain.c_str()) == 0) return domain;
    for (const std::string &name : _names)
        if (samedomain(name, domain)) return name;
    return _names.front();
}

bool ValidatedDomains::below(const std::string &target) const
{
    return std::any_of(_names.begin(), _names.end(), [&](const std::string &name) { return samedomain(name, target); });
}

} // namespace Norvander::Dns::Spf2
