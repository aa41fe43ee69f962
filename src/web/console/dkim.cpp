#include "web/console/dkim.h"

#include "web/console/standin.h"

namespace Web
{

WEB_STANDIN_GET(handle_get_dkimkeys)
WEB_STANDIN_GET(handle_get_dkimkey)
WEB_STANDIN_GET(handle_get_newkey)
WEB_STANDIN_GET(handle_get_publickey)
WEB_STANDIN_FORM(handle_post_dkimkey)
WEB_STANDIN_FORM(handle_post_dkimkey_toggle)
WEB_STANDIN_FORM(handle_post_dkimpattern)
WEB_STANDIN_FORM(handle_delete_dkimkey)
WEB_STANDIN_FORM(handle_delete_dkimpattern)

} // namespace Web
