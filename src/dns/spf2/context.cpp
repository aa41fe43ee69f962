/*
 * Holds what the steps of one check share and moves their continuations onto the event loop. Each
 * deferred step is wrapped in a heap object that waits for the idle pass, so the caller returns
 * before the step runs. Whatever a continuation refers to must therefore still exist by then.
 */
#include "dns/spf2/context.h"

#include "dns/resolver/context.h"

#include <utility>

namespace Norvander::Dns::Spf2
{

const char *const pass = "pass";
const char *const fail = "fail";
const char *const softfail = "softfail";
const char *const neutral = "neutral";
const char *const none = "none";
const char *const temperror = "temperror";
const char *const permerror = "permerror";

const char *qualified(char qualifier)
{
    switch (qualifier)
    {
    case '-':
        return fail;
    case '~':
        return softfail;
    case '?':
        return neutral;
    default:
        return pass;
    }
}

namespace
{
std::string normalised(const std::string &sender, const std::string &helo)
{
    std::string result;
    if (sender.empty() || sender[0] == '@') result = "postmaster";
    if (sender.empty()) result += "@" + helo;
    result += sender;
    return result;
}
} // namespace

// `_sender` is built from the member `_helo` because the parameter has been moved from by then;
// this needs `_helo` declared before `_sender`.
Context::Context(DNS::Context *resolver, Norvander::Event::Loop *loop, std::string receiver, const DNS::Ip &client,
                 std::string helo, std::string sender)
    : _resolver(resolver), _loop(loop), _receiver(std::move(receiver)), _client(client), _helo(std::move(helo)),
      _sender(normalised(sender, _helo))
{
}

void Context::tick(std::function<void()> continuation)
{
    new Tick(_loop, std::move(continuation));
}

DNS::Operation *Context::query(const std::string &name, int type, DNS::Callbacks::Success success,
                               DNS::Callbacks::Failure failure)
{
    // Counted before the attempt, so a name that yields no query counts too.
    ++queries;
    std::string absolute = name.empty() || name.back() != '.' ? name + "." : name;
    return _resolver->query(absolute.c_str(), type, _resolver->bits(), std::move(success), std::move(failure));
}

void Context::report(Procedure &procedure, const char *result)
{
    tick([&procedure, result]() { procedure.report(result); });
}

void Context::domains(std::function<void(const ValidatedDomains &)> continuation)
{
    // The first caller creates the collection of names; later callers wait on the same one.
    if (!_validated) _validated.emplace(*this);
    _validated->wait([this, continuation = std::move(continuation)](const ValidatedDomains &domains)
                     { tick([continuation, &domains]() { continuation(domains); }); });
}

Tick::Tick(Norvander::Event::Loop *loop, std::function<void()> continuation)
    : _watcher(loop, this), _continuation(std::move(continuation))
{
}

void Tick::onIdle()
{
    // Moved to the stack first, since `delete this` destroys the member; nothing after that line
    // may touch the object.
    std::function<void()> continuation = std::move(_continuation);
    delete this;
    continuation();
}

} // namespace Norvander::Dns::Spf2
