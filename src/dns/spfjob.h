#pragma once
#include "dns/handler.h"
#include "dns/spfstatus.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

namespace Norvander::Dns
{

/**
 * Turns the result of an asynchronous check into an SpfStatus for a handler:
 * exactly one onResolved(SpfStatus&&), then the job deletes itself. When no
 * check was started its idle watcher delivers the status unchanged ("none").
 */
class SpfJob : public Norvander::Event::IdleHandler, public Dns::Handler
{
public:
    SpfJob(const char *helo, const char *sender, Dns::Handler *handler) : _status(helo, sender), _handler(handler) {}
    SpfJob(const SpfJob &) = delete;
    SpfJob &operator=(const SpfJob &) = delete;
    virtual ~SpfJob() = default;

    /// Delivers the status at the loop's next idle pass.
    void defer(Norvander::Event::Loop *loop) { _watcher.start(loop->loop()); }

    void onIdle() override;
    void onResolved(const char *domain, const char *result) override;
    using Dns::Handler::onResolved;

private:
    SpfStatus _status;
    Norvander::Event::IdleWatcher _watcher{nullptr, this};
    Dns::Handler *_handler;
};

} // namespace Norvander::Dns
