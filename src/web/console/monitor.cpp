/*
 * Builds the endpoint of a live traffic stream on the application's main loop while the requesting
 * thread waits for it, and reports a refusal by throwing the HTTP status as an int.
 */
#include "web/console/monitor.h"

#include "application/application.h"
#include "config/web.h"
#include "web/console/context.h"
#include "web/sockets/pool.h"
#include "web/sockets/spy.h"

#include <exception>

namespace Web
{

Norvander::Httpd::Endpoint *handle_connect_monitor(Context *context, Pool &pool, const Norvander::Httpd::Header &header)
{
    // Checked before a task is posted, so a refused request never reaches the main loop.
    const Config::Web &config = context->web();
    if (!config.renderEnabled()) throw 403;
    Spy *spy = nullptr;
    // The header outlives the task: this thread waits for it.
    auto task = context->application(
        [&](Application *application)
        {
            // The task runs on the main loop, away from the caller's stack, so a failed
            // construction cannot simply be thrown to the caller. It is recorded as a null spy,
            // which becomes the 400 below.
            try
            {
                spy = new Spy(application->root(), config, &pool, header);
            }
            catch (const std::exception &)
            {
                spy = nullptr;
            }
        });
    // Must come before the null check: when the task has not run, spy is still null too and would
    // be reported as a bad request (400) instead of 503.
    if (!task->wait()) throw 503;
    if (spy == nullptr) throw 400;
    return spy;
}

} // namespace Web
