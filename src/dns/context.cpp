/*
 * Turns the callback-driven resolver into a blocking call. The name servers come from the C
 * library state read at construction, while each query sets up its own loop and resolver context,
 * starts the operation and runs the loop until a wrapper around the caller's handler sees a
 * response or a timeout.
 */
#include "dns/context.h"

#include "dns/resolver/context.h"
#include "dns/resolver/handler.h"
#include "dns/resolver/libev.h"
#include "foundation/event/loop.h"

#include <ev.h>

#include <cstring>

namespace Norvander::Dns
{

namespace
{

/// Ends the private loop with the first report and passes it on.
class Blocking : public DNS::Handler
{
public:
    Blocking(struct ev_loop *loop, DNS::Handler *handler) : _loop(loop), _handler(handler) {}
    virtual ~Blocking() = default;

    void onReceived(const DNS::Operation *operation, const DNS::Response &response) override
    {
        // This only marks the loop to stop; the caller's handler still finishes before ev_run
        // returns.
        ev_break(_loop, EVBREAK_ONE);
        _received = true;
        _handler->onReceived(operation, response);
    }
    void onTimeout(const DNS::Operation *operation) override
    {
        ev_break(_loop, EVBREAK_ONE);
        _handler->onTimeout(operation);
    }

    bool received() const { return _received; }

private:
    struct ev_loop *_loop;
    DNS::Handler *_handler;
    bool _received = false;
};

} // namespace

Context::Context()
{
    memset(&_state, 0, sizeof _state);
    res_ninit(&_state);
}

Context::~Context()
{
    res_nclose(&_state);
}

std::vector<DNS::Ip> Context::nameservers() const
{
    std::vector<DNS::Ip> result;
    // Entries of another address family are passed over, so the result can be shorter than
    // nscount.
    for (int i = 0; i < _state.nscount; ++i)
        if (_state.nsaddr_list[i].sin_family == AF_INET) result.emplace_back(_state.nsaddr_list[i].sin_addr);
    return result;
}

bool Context::query(const char *name, ns_type type, DNS::Handler *handler) const
{
    // Declared first so that it is destroyed last, after the adapter and the context that work on
    // it.
    Norvander::Event::ThreadLoop loop;
    DNS::LibEv libev(loop.loop());
    DNS::Context context(&libev, true);
    for (int i = 0; i < _state.nscount; ++i)
    {
        if (_state.nsaddr_list[i].sin_family == AF_INET) context.nameserver(DNS::Ip(_state.nsaddr_list[i].sin_addr));
    }
    Blocking blocking(loop.loop(), handler);
    if (context.query(name, type, context.bits(), &blocking) == nullptr) return false;
    ev_run(loop.loop(), 0);
    // Still false after a timeout, because only onReceived sets the flag.
    return blocking.received();
}

} // namespace Norvander::Dns
