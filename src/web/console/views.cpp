#include "web/console/views.h"

#include "web/console/standin.h"

namespace Web
{

WEB_STANDIN_GET(handle_get_paused)
WEB_STANDIN_GET(handle_get_rest_tokens)
WEB_STANDIN_GET(handle_get_vapid)
WEB_STANDIN_GET(handle_get_subscriptions)
WEB_STANDIN_GET(handle_get_pools)
WEB_STANDIN_GET(handle_get_pool)
WEB_STANDIN_GET(handle_get_pool_ips)
WEB_STANDIN_GET(handle_get_suppressions)
WEB_STANDIN_GET(handle_get_external_mtas)
WEB_STANDIN_GET(handle_get_errors)
WEB_STANDIN_GET(handle_get_error)

} // namespace Web
