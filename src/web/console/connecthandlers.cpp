/*
 * Throws the integer 503 from each of the four upgrade handlers before anything is read from the
 * context, pool or header, so none of them returns an endpoint.
 */
#include "web/console/connecthandlers.h"

namespace Web
{

Norvander::Httpd::Endpoint *handle_connect_events(Context *, Pool &, const Norvander::Httpd::Header &)
{
    throw 503;
}

Norvander::Httpd::Endpoint *handle_connect_monitor(Context *, Pool &, const Norvander::Httpd::Header &)
{
    throw 503;
}

Norvander::Httpd::Endpoint *handle_connect_logfile(Context *, Pool &, const Norvander::Httpd::Header &)
{
    throw 503;
}

Norvander::Httpd::Endpoint *handle_connect_log(Context *, Pool &, const Norvander::Httpd::Header &)
{
    throw 503;
}

} // namespace Web
