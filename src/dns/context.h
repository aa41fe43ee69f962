#pragma once
/*
 * Blocking lookups, for code that cannot wait for a callback (console pages,
 * message checks, the hosts of proxies and login servers).
 *
 * A `Context` holds the C library's resolver state, read once when it is made.
 * Every `query` builds its own private loop and resolver-library context (so
 * it reads /etc/resolv.conf and /etc/hosts anew), runs the lookup to its end on
 * the calling thread and tears everything down again. Any thread may use a
 * context, several at once; while a query runs, the caller's own loop does not.
 */
#include <arpa/nameser.h>
#include <resolv.h>

#include "dns/resolver/ip.h"

#include <vector>

namespace DNS
{
class Handler;
}

namespace Norvander::Dns
{

class Context
{
public:
    Context();
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
    virtual ~Context();

    /**
     * Runs one lookup to completion and reports it to the handler (onReceived or
     * onTimeout) before returning. True when a response arrived; false on a
     * timeout, or when no query can be built from the name (the handler is then
     * not called at all). Never throws for a DNS failure.
     */
    bool query(const char *name, ns_type type, DNS::Handler *handler) const;

    /// The IPv4 name servers of the resolver state, in order.
    std::vector<DNS::Ip> nameservers() const;

private:
    struct __res_state _state;
};

} // namespace Norvander::Dns
