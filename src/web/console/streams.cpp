#include "web/console/streams.h"

#include "web/console/standin.h"

namespace Web
{

WEB_STANDIN_CONNECT(handle_connect_events)
WEB_STANDIN_CONNECT(handle_connect_logfile)
WEB_STANDIN_CONNECT(handle_connect_log)

} // namespace Web
