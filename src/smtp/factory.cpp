/*
 * Wires the SMTP client to the delivery state. The installed factory creates a Client for a pipe,
 * and that constructor wraps the worker's context and the sender in a Delivery, which answers for
 * addresses, flood rules and response patterns. Delivery shares ownership of the reverse name;
 * context and sender are plain pointers that must outlive it.
 */
#include "smtp/factory.h"

#include "capacity/settings.h"
#include "database/snapshot.h"
#include "responses/matches.h"
#include "smtp/client.h"
#include "smtp/context.h"
#include "smtp/master.h"
#include "status/domains/domaingroup.h"
#include "status/domains/patterns.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaip.h"
#include "status/pipes/smtpsender.h"
#include "status/pools/pool.h"

namespace Smtp
{

namespace
{
/// What a pipe's connection reads of the delivery state and of its worker.
class Delivery : public Environment
{
public:
    // The reverse name is taken once, as the connection is set up: the main loop may replace it meanwhile.
    Delivery(const Context *context, const Sender *sender)
        : _context(context), _sender(sender), _reverse(sender->mtaip()->reverse())
    {
    }

    Connections *connections() const override { return _context->master()->connections(); }
    const Capacity::ReducedSettings *floods() const override
    {
        // Read anew at each call, so a newly bound snapshot counts at once. The result points into
        // the current settings and is not owned; null means there are no flood rules.
        const auto &snapshot = _context->snapshot();
        if (snapshot == nullptr || snapshot->capacities() == nullptr) return nullptr;
        return &snapshot->capacities()->reduced;
    }
    const Norvander::Dns::IpAddress &local() const override { return _sender->mtaip()->from(); }
    const Norvander::Dns::IpAddress &remote() const override { return _sender->mtaip()->to(); }
    const Norvander::Dns::Hostname &reverse() const override { return *_reverse; }
    std::shared_ptr<Responses::Matches> patterns(const char *text) const override
    {
        const auto *pair = _sender->mtadomaingroup();
        const auto *pool = pair->pool();
        // A pair without a pool passes -1 in place of a pool id.
        return pair->domaingroup()->patterns().match(pair->from(), text,
                                                     pool != nullptr ? static_cast<int>(pool->id()) : -1);
    }

private:
    const Context *_context;
    const Sender *_sender;
    std::shared_ptr<const Norvander::Dns::Hostname> _reverse;
};
} // namespace

// The cast is unchecked, so the context must really be an Smtp::Context.
Client::Client(Threads::Context *context, const Config::SMTP &config, Sender *sender)
    : Client(context, config, sender, std::make_unique<Delivery>(static_cast<Context *>(context), sender))
{
}

void ClientFactory::install()
{
    // Initialised once even when threads race here; the installed pointer stays good after the
    // call.
    static const ClientFactory factory;
    Session::install(&factory);
}

std::unique_ptr<Session> ClientFactory::create(Threads::Context *context, const Config::SMTP &config,
                                               Sender *sender) const
{
    return std::make_unique<Client>(context, config, sender);
}

} // namespace Smtp
