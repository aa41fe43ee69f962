#include "web/console/login.h"

#include "web/console/standin.h"

namespace Web
{

WEB_STANDIN_FORM(handle_post_login)
WEB_STANDIN_FORM(handle_post_logout)

} // namespace Web
