#include "mime/status.h"

namespace Norvander::Mime
{

const char *const Status::fail = "fail";
const char *const Status::temperror = "temperror";
const char *const Status::permerror = "permerror";
const char *const Status::pass = "pass";
const char *const Status::none = "none";

} // namespace Norvander::Mime
