#include "dns/resolver/locallookup.h"

#include "dns/resolver/core.h"
#include "dns/resolver/handler.h"
#include "dns/resolver/message.h"
#include "dns/resolver/reverse.h"

namespace DNS
{

LocalLookup::LocalLookup(Core *core, const std::shared_ptr<Config> &config, Handler *handler, const char *name,
                         int type)
    : Lookup(core, config, handler, name, type, Bits(BIT_RD))
{
}

LocalLookup::LocalLookup(Core *core, const std::shared_ptr<Config> &config, Handler *handler, const Ip &ip)
    : Lookup(core, config, handler, Reverse(ip), TYPE_PTR, Bits(BIT_RD))
{
}

void LocalLookup::cancel()
{
    if (_handler == nullptr) return;
    _core->cancel(this);
    Handler *handler = _handler;
    _handler = nullptr;
    handler->onCancelled(this);
}

bool LocalLookup::execute(double)
{
    Handler *handler = _handler;
    _handler = nullptr;
    // The caller holds a share of this lookup, so its configuration (and the
    // hosts table answering) outlives a callback that destroys the core.
    _config->hosts().notify(Request(_query), handler, this);
    return true;
}

} // namespace DNS
