#include "web/console/monitor.h"

#include "web/console/standin.h"

namespace Web
{

WEB_STANDIN_CONNECT(handle_connect_monitor)

} // namespace Web
