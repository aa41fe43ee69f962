#include "web/console/live.h"

#include "web/console/standin.h"

namespace Web
{

WEB_STANDIN_GET(handle_get_loggedon)
WEB_STANDIN_GET(handle_get_mtas)
WEB_STANDIN_GET(handle_get_mta)
WEB_STANDIN_GET(handle_get_domains)
WEB_STANDIN_GET(handle_get_tags)
WEB_STANDIN_GET(handle_get_cluster)
WEB_STANDIN_GET(handle_get_connections)
WEB_STANDIN_GET(handle_get_start)

} // namespace Web
