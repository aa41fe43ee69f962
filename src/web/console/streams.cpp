#include "web/console/streams.h"

#include "application/application.h"
#include "httpd/header.h"
#include "httpd/variables.h"
#include "log/attempts.h"
#include "log/monitor.h"
#include "web/console/context.h"
#include "web/console/eventmonitor.h"

namespace Web
{

namespace
{

Norvander::Httpd::Variables variables(const Norvander::Httpd::Header &header)
{
    const auto text = header.resource().variables();
    return Norvander::Httpd::Variables(text.data, text.size);
}

} // namespace

Norvander::Httpd::Endpoint *handle_connect_events(Context *context, Pool &pool, const Norvander::Httpd::Header &header)
{
    Monitor *monitor = nullptr;
    // The header outlives the task: this thread waits for it.
    auto task = context->application([&](Application *application)
                                     { monitor = new Monitor(application->root(), pool, variables(header)); });
    if (!task->wait() || monitor == nullptr) throw 503;
    return monitor;
}

Norvander::Httpd::Endpoint *handle_connect_logfile(Context *context, Pool &, const Norvander::Httpd::Header &header)
{
    if (context->attempts() == nullptr) throw 503;
    return context->attempts()->downloader(variables(header), context->snapshot());
}

Norvander::Httpd::Endpoint *handle_connect_log(Context *context, Pool &, const Norvander::Httpd::Header &header)
{
    if (context->attempts() == nullptr) throw 503;
    return context->attempts()->monitor(variables(header), context->snapshot());
}

} // namespace Web
