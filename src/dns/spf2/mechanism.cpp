// The evaluation of the terms of one record.
#include "dns/spf2/mechanism.h"

#include "dns/resolver/extractor.h"
#include "dns/resolver/message.h"
#include "dns/resolver/operation.h"
#include "dns/resolver/record.h"
#include "dns/spf2/context.h"
#include "dns/spf2/modifier.h"
#include "dns/spf2/record.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Norvander::Dns::Spf2
{

namespace
{

/// Whether two addresses of one version agree in their first bits.
bool within(const DNS::Ip &one, const DNS::Ip &other, unsigned bits)
{
    // Addresses of different versions have different sizes, so this test must come before any
    // bytes are compared.
    if (one.version() != other.version()) return false;
    // The prefix is compared in two parts, first the whole bytes and then the bits left over: a
    // /20 gives 2 bytes and a rest of 4.
    size_t bytes = bits / 8;
    if (memcmp(one.data(), other.data(), bytes) != 0) return false;
    unsigned rest = bits % 8;
    // Returning here also keeps the code below inside the address: for a /32 on IPv4 the index
    // bytes would be 4, one past the last byte.
    if (rest == 0) return true;
    // The mask keeps the upper bits of the next byte. For a rest of 4 the shift gives 0xff0 and
    // the cast cuts it to 0xf0, so 0x1f and 0x10 agree while 0x2f and 0x10 differ.
    auto mask = static_cast<unsigned char>(0xff << (8 - rest));
    return (one.data()[bytes] & mask) == (other.data()[bytes] & mask);
}

/// Whether an answer address stands for the client, under the prefix written for the client's version.
bool matches(const DNS::Ip &address, const DNS::Ip &client, const std::optional<Cidr::Dual> &prefix)
{
    // Without a prefix, or with a negative length for the client's version, the whole address must
    // be equal. Length 0 is a different case: within then compares no bits, and any address of the
    // same version matches.
    int length = prefix ? prefix->length(client.version()) : -1;
    if (length < 0) return address == client;
    return within(address, client, static_cast<unsigned>(length));
}

int addressType(const DNS::Ip &client)
{
    return client.version() == 6 ? ns_t_aaaa : ns_t_a;
}

/// The addresses of one type in an answer; records that do not read are left out.
std::vector<DNS::Ip> addresses(const DNS::Response &response, int type)
{
    std::vector<DNS::Ip> result;
    for (size_t index = 0; index < response.records(ns_s_an); ++index)
    {
        // The try is inside the loop so that one bad record costs only itself and the others still
        // count.
        try
        {
            DNS::Answer answer(response, index);
            // An answer can also hold other types, such as the CNAME that led to the address; they
            // are dropped here.
            if (answer.type() == type) result.push_back(DNS::extract(answer));
        }
        catch (...)
        {
            // unreadable data matches nothing
        }
    }
    return result;
}

/// The target name of a term: its domain-spec expanded, or the current domain (in a later loop step either way).
void target(Context &context, const std::optional<Domain::Spec> &spec, const std::string &domain,
            Macro::Continuation continuation)
{
    if (spec) return spec->evaluate(context, domain, std::move(continuation));
    // The closure holds its own copy of domain because it runs after this call has returned, when
    // the caller's string may be gone.
    context.tick([domain, continuation = std::move(continuation)]() mutable { continuation(std::string(domain)); });
}

/// A lookup that found nothing: no match, unless it is one void lookup too many.
void nothing(Context &context, Procedure &procedure)
{
    if (context.tolerate())
        procedure.proceed();
    else
        procedure.report(permerror);
}

/// An a, mx or exists query that failed: NXDOMAIN is nothing found, anything else temperror.
void failed(Context &context, Procedure &procedure, int rcode)
{
    if (rcode == ns_r_nxdomain)
        nothing(context, procedure);
    else
        procedure.report(temperror);
}

} // namespace

namespace Mechanism
{

const char *Base::result() const
{
    return qualified(qualifier);
}

// Admission, target name, address query and comparison follow one another as callbacks, and each
// path ends in one report or proceed on procedure. The callbacks hold this, context and procedure
// by pointer or reference, so all three must live until then.
void A::evaluate(Context &context, const std::string &domain, Procedure &procedure) const
{
    // A refused term ends before its name is expanded, so it sends no query of its own.
    if (!context.admit()) return context.report(procedure, permerror);
    target(context, spec, domain,
           [this, &context, &procedure](std::string &&name)
           {
               int type = addressType(context.client());
               auto found = [this, &context, &procedure, type](const DNS::Operation *, const DNS::Response &response)
               {
                   std::vector<DNS::Ip> list = addresses(response, type);
                   // A successful answer without a usable address is treated like NXDOMAIN in
                   // failed: both go through nothing and its limit.
                   if (list.empty()) return nothing(context, procedure);
                   bool match =
                       std::any_of(list.begin(), list.end(),
                                   [&](const DNS::Ip &address) { return matches(address, context.client(), prefix); });
                   if (match)
                       procedure.report(result());
                   else
                       procedure.proceed();
               };
               auto lost = [&context, &procedure](const DNS::Operation *, int rcode)
               { failed(context, procedure, rcode); };
               // Null means there is no operation that could call found or lost, so the term has
               // to be ended here.
               if (context.query(name, type, found, lost) == nullptr) procedure.report(permerror);
           });
}

/**
 * The address queries of the exchangers of one mx term, all at once. The first
 * match ends it (and cancels the rest), as does the first failure other than
 * NXDOMAIN; otherwise the term proceeds when the last answer came.
 */
class Mx::Nested
{
public:
    Nested(Context &context, const Mx &mx, Procedure &procedure) : _context(context), _mx(mx), _procedure(procedure) {}
    Nested(const Nested &) = delete;
    Nested &operator=(const Nested &) = delete;
    virtual ~Nested()
    {
        // An operation left running would call back into a deleted object. The member is emptied
        // first, so the loop walks a list that nothing else can change.
        for (DNS::Operation *operation : std::exchange(_pending, {}))
            operation->cancel();
    }

    // The callbacks must not run inside query: an early one could find _pending empty and delete
    // the object while this loop still uses it.
    void start(const std::vector<std::string> &exchanges)
    {
        int type = addressType(_context.client());
        for (const std::string &exchange : exchanges)
        {
            DNS::Operation *operation = _context.query(
                exchange, type,
                [this, type](const DNS::Operation *operation, const DNS::Response &response)
                { onResolved(operation, addresses(response, type)); },
                [this](const DNS::Operation *operation, int rcode) { onFailure(operation, rcode); });
            // An exchanger whose query did not start is skipped; it neither matches nor fails the
            // term.
            if (operation != nullptr) _pending.push_back(operation);
        }
        // If no query started, no callback will come, so the term proceeds from here.
        if (_pending.empty()) finish(nullptr);
    }

private:
    void onResolved(const DNS::Operation *operation, const std::vector<DNS::Ip> &list)
    {
        // The finished operation leaves the list first; otherwise the destructor would cancel it
        // and the test for the last answer would not hold.
        std::erase(_pending, operation);
        // The limit is for one exchanger, not for their sum. Ten addresses are compared; eleven
        // give permerror even if the client is among them.
        if (list.size() > 10) return finish(permerror);
        // After finish the object is gone, so nothing may touch a member once it was called.
        for (const DNS::Ip &address : list)
            if (matches(address, _context.client(), _mx.prefix)) return finish(_mx.result());
        if (_pending.empty()) finish(nullptr);
    }

    void onFailure(const DNS::Operation *operation, int rcode)
    {
        std::erase(_pending, operation);
        if (rcode != ns_r_nxdomain) return finish(temperror);
        // An exchanger that does not exist is just one answer less to wait for; unlike in failed,
        // it does not go through tolerate.
        if (_pending.empty()) finish(nullptr);
    }

    /// Reports result, or proceeds when it is null, and deletes the object.
    void finish(const char *result)
    {
        // The reference is taken out before the delete because the member is gone afterwards.
        // Deleting first also cancels the remaining queries before procedure moves on.
        Procedure &procedure = _procedure;
        delete this;
        if (result == nullptr)
            procedure.proceed();
        else
            procedure.report(result);
    }

    Context &_context;
    const Mx &_mx;
    Procedure &_procedure;
    // Operations without an answer so far; when it runs empty without a match, the term proceeds.
    std::vector<DNS::Operation *> _pending;
};

// The work has two stages: one query for the exchangers of the target name, then a Nested object
// that looks up their addresses, decides the term and deletes itself.
void Mx::evaluate(Context &context, const std::string &domain, Procedure &procedure) const
{
    if (!context.admit()) return context.report(procedure, permerror);
    target(context, spec, domain,
           [this, &context, &procedure](std::string &&name)
           {
               auto found = [this, &context, &procedure](const DNS::Operation *, const DNS::Response &response)
               {
                   std::vector<std::string> exchanges;
                   for (size_t index = 0; index < response.records(ns_s_an); ++index)
                   {
                       try
                       {
                           DNS::Answer answer(response, index);
                           if (answer.type() == ns_t_mx) exchanges.emplace_back(DNS::MX(answer).hostname());
                       }
                       catch (...)
                       {
                           // an exchanger whose name does not read is none
                       }
                   }
                   // There is no fallback to the address of the name itself: without a readable
                   // exchanger the lookup counts as void.
                   if (exchanges.empty()) return nothing(context, procedure);
                   // the sender's own zone lists the exchangers: more than 10 is its error, not a reason to query them
                   // all
                   if (exchanges.size() > 10) return procedure.report(permerror);
                   (new Nested(context, *this, procedure))->start(exchanges);
               };
               auto lost = [&context, &procedure](const DNS::Operation *, int rcode)
               { failed(context, procedure, rcode); };
               if (context.query(name, ns_t_mx, found, lost) == nullptr) procedure.report(permerror);
           });
}

// The term matches when a validated name of the client is the target name or lies below it. The
// names come from the context, which calls back once they are known.
void Ptr::evaluate(Context &context, const std::string &domain, Procedure &procedure) const
{
    if (!context.admit()) return context.report(procedure, permerror);
    context.domains(
        [this, &context, &procedure, domain](const ValidatedDomains &domains)
        {
            // An empty set that is still tolerated goes on from here and ends in proceed, since
            // below finds no name.
            if (domains.empty() && !context.tolerate()) return procedure.report(permerror);
            // domains is held by reference and read in a later loop step, so the set must outlive
            // this callback.
            target(context, spec, domain,
                   [this, &procedure, &domains](std::string &&name)
                   {
                       if (domains.below(name))
                           procedure.report(result());
                       else
                           procedure.proceed();
                   });
        });
}

// text stands on the NUL or on the ":" behind the keyword, which is why the address is read from
// text + 1.
template <typename Prefix, unsigned Version> Ip<Prefix, Version>::Ip(char qualifier, const char *text) : Base(qualifier)
{
    if (*text == '\0')
        throw std::runtime_error(Version == 4 ? "mechanism ip4 with no value" : "mechanism ip6 with no value");
    const char *slash = strchr(text + 1, '/');
    std::string address(text + 1, slash == nullptr ? strlen(text + 1) : static_cast<size_t>(slash - text - 1));
    // inet_pton, not the looser parser of DNS::Ip: a shortened "1.2.3" is no address here
    unsigned char bytes[16];
    if (inet_pton(Version == 4 ? AF_INET : AF_INET6, address.c_str(), bytes) != 1)
    {
        DNS::Ip other(address.c_str()); // the text of the other version, or DNS::Ip's own error
        (void)other;
        throw std::runtime_error("syntax error in ip address");
    }
    // an IPv4-mapped ip6 network becomes IPv4 and so never matches: the client is compared as IPv4
    if constexpr (Version == 4)
        network = DNS::Ip(*reinterpret_cast<const in_addr *>(bytes));
    else
        network = DNS::Ip(*reinterpret_cast<const in6_addr *>(bytes));
    // prefix stays empty here, and evaluate then accepts only the exact address.
    if (slash == nullptr) return;
    prefix.emplace(slash);
    if (slash[prefix->consumed] != '\0') throw std::runtime_error("trailing characters behind ip4/ip6 mechanism");
}

// The network is in the record itself, so no query is sent and admit is not asked.
template <typename Prefix, unsigned Version>
void Ip<Prefix, Version>::evaluate(Context &context, const std::string &, Procedure &procedure) const
{
    const DNS::Ip &client = context.client();
    bool match =
        client.version() == Version && (client == network || (prefix && within(client, network, prefix->length)));
    if (match) return context.report(procedure, result());
    // Moving on in a later loop step keeps a long row of ip4 and ip6 terms from nesting one call
    // in the next.
    context.tick([&procedure]() { procedure.proceed(); });
}

// The template members are defined in this source file, so other sources can link only against the
// two combinations instantiated here.
template class Ip<Cidr::Ip4, 4>;
template class Ip<Cidr::Ip6, 6>;

void Exists::evaluate(Context &context, const std::string &domain, Procedure &procedure) const
{
    if (!context.admit()) return context.report(procedure, permerror);
    spec.evaluate(context, domain,
                  [this, &context, &procedure](std::string &&name)
                  {
                      // A even for an IPv6 client: the name's existence is the answer
                      auto found = [this, &context, &procedure](const DNS::Operation *, const DNS::Response &response)
                      {
                          // The addresses are not compared with the client; one readable A record
                          // is enough for a match.
                          if (addresses(response, ns_t_a).empty()) return nothing(context, procedure);
                          procedure.report(result());
                      };
                      auto lost = [&context, &procedure](const DNS::Operation *, int rcode)
                      { failed(context, procedure, rcode); };
                      if (context.query(name, ns_t_a, found, lost) == nullptr) procedure.report(permerror);
                  });
}

// The other domain's policy is run by procedure.lookup, and its outcome only decides whether this
// term matches. The result of a match comes from this term's own qualifier.
void Include::evaluate(Context &context, const std::string &domain, Procedure &procedure) const
{
    if (!context.admit()) return context.report(procedure, permerror);
    spec.evaluate(context, domain,
                  [this, &procedure](std::string &&name)
                  {
                      procedure.lookup(name, false,
                                       [this, &procedure](const std::string &, const char *included)
                                       {
                                           // The words are compared as pointers, so lookup has to
                                           // hand back the shared constants and not copies of
                                           // their text. A fail of the included policy is no match
                                           // here and does not end the evaluation with fail.
                                           if (included == pass)
                                               procedure.report(result());
                                           else if (included == fail || included == softfail || included == neutral)
                                               procedure.proceed();
                                           else if (included == temperror)
                                               procedure.report(temperror);
                                           else
                                               procedure.report(permerror);
                                       });
                  });
}

void All::evaluate(Context &context, const std::string &, Procedure &procedure) const
{
    context.report(procedure, result());
}

} // namespace Mechanism

namespace Modifier
{

// Unlike include, the result of the other policy is reported unchanged as the result of this one.
void Redirect::evaluate(Context &context, const std::string &domain, Procedure &procedure) const
{
    if (!context.admit()) return context.report(procedure, permerror);
    spec.evaluate(context, domain,
                  [&procedure](std::string &&name) {
                      procedure.lookup(name, true,
                                       [&procedure](const std::string &, const char *result)
                                       { procedure.report(result); });
                  });
}

} // namespace Modifier

namespace Record
{

void Term::evaluate(Context &context, const std::string &domain, Procedure &procedure) const
{
    std::visit(
        [&](const auto &term)
        {
            // The alternatives without an evaluate method (the empty one, exp and unknown
            // modifiers) take the else branch. They still have to proceed, or the evaluation would
            // stop at them.
            if constexpr (requires { term.evaluate(context, domain, procedure); })
                term.evaluate(context, domain, procedure);
            else
                context.tick([&procedure]() { procedure.proceed(); });
        },
        value);
}

} // namespace Record
} // namespace Norvander::Dns::Spf2
