/*
 * Evaluates a domain's policy as a chain of callbacks on one heap object. The TXT answer is
 * reduced to a single parsed record, then each term either reports a final result or asks for the
 * next one. Includes and redirects start further objects on the same context and so share its
 * counters. Since reporting destroys the object, each path must return right after it.
 */
#include "dns/spf2/lookup.h"

#include "dns/record.h"
#include "dns/resolver/context.h"
#include "dns/resolver/message.h"
#include "dns/spfrecord.h"

#include <arpa/nameser.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Norvander::Dns::Spf2
{

Lookup::Lookup(Context &context, const std::string &domain, bool missingIsPermerror, Continuation continuation)
    : _context(context), _domain(domain), _missingIsPermerror(missingIsPermerror),
      _continuation(std::move(continuation))
{
}

void Lookup::start(Context &context, const std::string &domain, bool missingIsPermerror, Continuation continuation)
{
    auto *lookup = new Lookup(context, domain, missingIsPermerror, std::move(continuation));
    // Counted here because this query passes the object itself as handler and does not go through
    // `Context::query`.
    ++context.queries;
    std::string absolute = domain.empty() || domain.back() != '.' ? domain + "." : domain;
    DNS::Context *resolver = context.resolver();
    if (resolver->query(absolute.c_str(), ns_t_txt, resolver->bits(), lookup) == nullptr)
        context.report(*lookup, lookup->missing());
}

void Lookup::onResolved(const DNS::Operation *, const DNS::Response &response)
{
    std::vector<SpfRecord> records;
    for (size_t index = 0; index < response.records(ns_s_an); ++index)
    {
        try
        {
            records.emplace_back(response.handle(), static_cast<int>(index));
        }
        catch (...)
        {
            // another TXT text, a CNAME of the chain, or a record that does not parse
        }
    }
    if (records.empty()) return report(missing());
    if (records.size() > 1) return report(permerror);
    try
    {
        _terms.emplace(records.front().policy(), records.front().length());
    }
    catch (const std::runtime_error &)
    {
        return report(permerror);
    }
    proceed();
}

void Lookup::onFailure(const DNS::Operation *, int rcode)
{
    // A name that does not exist counts as having no record; other failure codes may pass, hence
    // temperror.
    report(rcode == ns_r_nxdomain ? missing() : temperror);
}

void Lookup::report(const char *result)
{
    // Frees the object when this function ends, also if the continuation throws; until then
    // `_domain`, passed by reference, stays valid.
    std::unique_ptr<Lookup> self(this);
    Continuation continuation = std::move(_continuation);
    continuation(_domain, result);
}

void Lookup::proceed()
{
    if (_next < _terms->mechanisms) return _terms->terms[_next++].evaluate(_context, _domain, *this);
    // With two mechanisms, calls at `_next` 0 and 1 run them and the call at 2 runs the redirect,
    // raising `_next` to 3, so a further call falls through to neutral.
    if (const Record::Term *redirect = _terms->redirect(); redirect != nullptr && _next++ == _terms->mechanisms)
        return redirect->evaluate(_context, _domain, *this);
    report(neutral);
}

void Lookup::lookup(const std::string &domain, bool missingIsPermerror, Continuation continuation)
{
    start(_context, domain, missingIsPermerror, std::move(continuation));
}

} // namespace Norvander::Dns::Spf2
