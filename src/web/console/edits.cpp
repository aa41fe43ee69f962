#include "web/console/edits.h"

#include "web/console/standin.h"

namespace Web
{

WEB_STANDIN_FORM(handle_post_paused)
WEB_STANDIN_FORM(handle_post_rest_token)
WEB_STANDIN_FORM(handle_post_pool)
WEB_STANDIN_FORM(handle_post_pool_ip)
WEB_STANDIN_FORM(handle_post_suppression)
WEB_STANDIN_FORM(handle_post_external_mta)
WEB_STANDIN_FORM(handle_post_mta)
WEB_STANDIN_FORM(handle_post_error)
WEB_STANDIN_FORM(handle_delete_paused)
WEB_STANDIN_FORM(handle_delete_rest_token)
WEB_STANDIN_FORM(handle_delete_pool)
WEB_STANDIN_FORM(handle_delete_pool_ip)
WEB_STANDIN_FORM(handle_delete_suppression)
WEB_STANDIN_FORM(handle_delete_external_mta)
WEB_STANDIN_FORM(handle_delete_error)

} // namespace Web
