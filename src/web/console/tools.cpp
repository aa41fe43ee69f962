#include "web/console/tools.h"

#include "web/console/standin.h"

namespace Web
{

WEB_STANDIN_GET(handle_get_logfiles)
WEB_STANDIN_GET(handle_get_dns)
WEB_STANDIN_GET(handle_get_validation)
WEB_STANDIN_GET(handle_get_config)
WEB_STANDIN_GET(handle_get_useragent)
WEB_STANDIN_GET(handle_get_navigation_options)

} // namespace Web
