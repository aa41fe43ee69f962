/*
 * Runs an SPF check to completion on the calling thread. run() sets up a private event loop with
 * its own resolver, starts an Spf2::Lookup on it and turns the loop until the callback has stored
 * a result word. It reads _helo and _sender, so both checking constructors fill those before
 * calling it.
 */
#include "dns/spfstatus.h"

#include "dns/context.h"
#include "dns/ipaddress.h"
#include "dns/resolver/context.h"
#include "dns/resolver/libev.h"
#include "dns/spf2/context.h"
#include "dns/spf2/lookup.h"
#include "foundation/event/loop.h"

#include <ev.h>

#include <memory>
#include <utility>

namespace Norvander::Dns
{

SpfStatus::SpfStatus(const char *helo, const char *sender)
    : _result(Spf2::none), _helo(helo == nullptr ? "" : helo), _sender(sender == nullptr ? "" : sender)
{
}

SpfStatus::SpfStatus(const Context &context, const char *receiver, const IpAddress &client, const char *helo,
                     const char *sender)
    : SpfStatus(helo, sender)
{
    run(context, receiver, client);
}

SpfStatus::SpfStatus(const Context &context, const char *receiver, const IpAddress &client, std::string &&helo,
                     std::string &&sender)
    : _result(Spf2::none), _helo(std::move(helo)), _sender(std::move(sender))
{
    run(context, receiver, client);
}

void SpfStatus::run(const Context &context, const char *receiver, const IpAddress &client)
{
    // Declared outside the inner block so that the resolver and its libev adapter, which use this
    // loop, are destroyed before it.
    Norvander::Event::ThreadLoop loop;
    {
        DNS::LibEv libev(loop.loop());
        DNS::Context resolver(&libev, false);
        for (const DNS::Ip &nameserver : context.nameservers())
            resolver.nameserver(nameserver);
        auto check = std::make_shared<Spf2::Context>(&resolver, &loop, receiver, client, _helo, _sender);
        size_t at = check->sender().find('@');
        std::string domain = at == std::string::npos ? _sender : check->sender().substr(at + 1);
        bool done = false;
        Spf2::Lookup::start(*check, domain, false,
                            [this, &done, &loop, check](const std::string &, const char *result)
                            {
                                _result = result;
                                done = true;
                                // Makes ev_run() return; done is already set, so the waiting loop
                                // below does not enter it again.
                                ev_break(loop.loop(), EVBREAK_ONE);
                            });
        // Gives up this function's reference; the callback holds its own, so the context lives on
        // with the callback.
        check.reset();
        // a loop that runs dry without a result has lost the check: a failure of our side, not the sender's
        while (!done)
            if (!ev_run(loop.loop(), 0)) break;
        if (!done) _result = Spf2::temperror;
    }
}

} // namespace Norvander::Dns
