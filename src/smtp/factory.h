#pragma once
#include "status/pipes/smtpsession.h"

namespace Smtp
{

/**
 * Makes the outgoing sessions of the delivery state's pipes: an `Smtp::Client`
 * that reads the connection counter, its worker's flood rules and its pipe's
 * pair of addresses and response rules. The application installs one before the
 * first pipe connects (`ClientFactory::install`, which installs one that lives
 * as long as the process); it holds no state of its own, so any thread may use it.
 */
class ClientFactory : public Session::Factory
{
public:
    /// Installs the one factory of the process; harmless when repeated. Any thread, before the first pipe connects.
    static void install();

    /// The worker contexts it is given must be the SMTP layer's own (`Smtp::Context`).
    std::unique_ptr<Session> create(Threads::Context *context, const Config::SMTP &config,
                                    Sender *sender) const override;
};

} // namespace Smtp
