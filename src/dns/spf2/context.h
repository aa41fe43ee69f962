#pragma once
/*
 * The state of one SPF check (namespace Norvander::Dns::Spf2): the client,
 * HELO name and sender, the resolver-library context every query goes
 * through, the loop on which deferred steps run, and the counters that bound
 * the work a policy can cause: at most 10 terms that query the DNS and at most
 * 2 of their lookups that find nothing, else permerror.
 *
 * A check runs on the loop's thread only. Lookups and mechanisms refer to the
 * context without owning it; whoever starts the check keeps it alive (through
 * the shared pointer the top-level continuation holds) until the result came.
 */
#include "dns/resolver/callbacks.h"
#include "dns/resolver/ip.h"
#include "dns/spf2/validateddomains.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace DNS
{
class Context;
}

namespace Norvander::Dns::Spf2
{

/// The seven result words; inside the evaluation they are compared by pointer.
extern const char *const pass;
extern const char *const fail;
extern const char *const softfail;
extern const char *const neutral;
extern const char *const none;
extern const char *const temperror;
extern const char *const permerror;

/// The final result of one record lookup: the domain evaluated and its result word.
using Continuation = std::function<void(const std::string &domain, const char *result)>;

/// How a term reports to the lookup of its record.
class Procedure
{
public:
    /// The record has a final result.
    virtual void report(const char *result) = 0;
    /// The term did not match: go on with the next.
    virtual void proceed() = 0;
    /// Evaluates the record of another domain within the same check.
    virtual void lookup(const std::string &domain, bool missingIsPermerror, Continuation continuation) = 0;

protected:
    virtual ~Procedure() = default;
};

class Resolver
{
public:
    virtual ~Resolver() = default;
};

class Context : public Resolver
{
public:
    /// An empty sender becomes "postmaster@" helo, one without local part gets "postmaster" in front of the "@".
    Context(DNS::Context *resolver, Norvander::Event::Loop *loop, std::string receiver, const DNS::Ip &client,
            std::string helo, std::string sender);
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
    virtual ~Context() = default;

    /// Runs continuation at the loop's next idle pass, never from inside this call.
    void tick(std::function<void()> continuation);
    void report(Procedure &procedure, const char *result);

    /**
     * Starts a query of name as an absolute name (no search list) and counts it;
     * null when no query can be built from the name. Cancelled lookups call
     * neither function.
     */
    DNS::Operation *query(const std::string &name, int type, DNS::Callbacks::Success success,
                          DNS::Callbacks::Failure failure);

    /// The forward-confirmed names of the client, once complete (a later loop step).
    void domains(std::function<void(const ValidatedDomains &)> continuation);

    /**
     * Counts a term that queries the DNS (a, mx, ptr, exists, include, redirect);
     * false when it is the eleventh, and the term must report permerror.
     */
    bool admit() { return ++_terms <= 10; }
    /// Counts a lookup of such a term that found nothing; false from the third one on.
    bool tolerate() { return ++_voids <= 2; }

    DNS::Context *resolver() const { return _resolver; }
    Norvander::Event::Loop *loop() const { return _loop; }
    const std::string &receiver() const { return _receiver; }
    const DNS::Ip &client() const { return _client; }
    const std::string &helo() const { return _helo; }
    const std::string &sender() const { return _sender; }

    /// Every DNS query the check has started.
    unsigned queries = 0;

private:
    DNS::Context *_resolver;
    Norvander::Event::Loop *_loop;
    std::string _receiver;
    DNS::Ip _client;
    std::string _helo;
    std::string _sender;
    unsigned _terms = 0;
    unsigned _voids = 0;
    std::optional<ValidatedDomains> _validated;
};

/// One deferred step: runs its continuation at the next idle pass and deletes itself.
class Tick : public Norvander::Event::IdleHandler
{
public:
    Tick(Norvander::Event::Loop *loop, std::function<void()> continuation);
    Tick(const Tick &) = delete;
    Tick &operator=(const Tick &) = delete;
    virtual ~Tick() = default;

    void onIdle() override;

private:
    Norvander::Event::IdleWatcher _watcher;
    std::function<void()> _continuation;
};

/// The result word of a qualifier: none or "+" pass, "-" fail, "~" softfail, "?" neutral.
const char *qualified(char qualifier);

} // namespace Norvander::Dns::Spf2
